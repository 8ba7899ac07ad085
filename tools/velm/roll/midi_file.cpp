// Writing a roll's notes as a MIDI file. It is written here rather than through libsmf: freeing
// a libsmf track removes its events one by one, each a search of the whole track, so a long
// roll's 100,000 events took seconds. The events go straight into the file's bytes, merged from
// four lists each put in order of its ticks.
#include "tools/velm/roll/midi_file.h"

#include "tools/velm/roll/line_sort.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int TICKS_PER_QUARTER = 480;
constexpr unsigned char VELOCITY = 80;
// The most bytes an event takes: a delta of up to five bytes, then three.
constexpr std::size_t MOST_EVENT_BYTES = 8;

char* putNumber(char* at, std::uint32_t value, int width) {
    for (int shift = 8 * (width - 1); shift >= 0; shift -= 8) {
        *at++ = static_cast<char>((value >> shift) & 0xFF);
    }
    return at;
}

// A MIDI variable-length quantity: 7 bits a byte, the high bit set on all but the last.
char* putDelta(char* at, std::uint32_t value) {
    if (value < 0x80) {
        *at++ = static_cast<char>(value);
        return at;
    }
    char groups[5];
    int count = 0;
    do {
        groups[count++] = static_cast<char>(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (count > 1) {
        *at++ = static_cast<char>(groups[--count] | 0x80);
    }
    *at++ = groups[0];
    return at;
}

char* putBytes(char* at, const void* bytes, std::size_t count) {
    std::memcpy(at, bytes, count);
    return at + count;
}

struct Event {
    std::uint32_t tick;
    unsigned char bytes[3];
};

// A list's starts or its ends in order, those at one tick in the order of the list.
template <typename T, typename Number>
std::vector<Event> eventsOf(const std::vector<T>& items, Number number, bool ends,
                            unsigned char status, unsigned char value) {
    std::vector<Event> events(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const T& item = items[i];
        events[i] = {ends ? item.end : item.start, {status, number(item), value}};
    }
    sortByLine(events, [](const Event& event) { return event.tick; });
    return events;
}

// Two lists in order of their ticks as one, the first list's events first at one tick.
std::vector<Event> merged(const std::vector<Event>& first, const std::vector<Event>& second) {
    std::vector<Event> events(first.size() + second.size());
    std::merge(first.begin(), first.end(), second.begin(), second.end(), events.begin(),
               [](const Event& a, const Event& b) { return a.tick < b.tick; });
    return events;
}

// The music track's events from four lists, each in order of its ticks. At one tick the offs
// come before the ons, so that a repeated note sounds again, and the notes before the pedals.
char* putEvents(char* at, const std::vector<Event>& offs, const std::vector<Event>& ons) {
    std::uint32_t now = 0;
    const auto put = [&](const Event& event) {
        at = putDelta(at, event.tick - now);
        now = event.tick;
        at = putBytes(at, event.bytes, 3);
    };
    std::size_t on = 0;
    for (const Event& off : offs) {
        while (on < ons.size() && ons[on].tick < off.tick) {
            put(ons[on++]);
        }
        put(off);
    }
    while (on < ons.size()) {
        put(ons[on++]);
    }
    return at;
}

constexpr char END_OF_TRACK[] = "\x00\xFF\x2F\x00";

char* putTrackStart(char* at, std::uint32_t length) {
    at = putBytes(at, "MTrk", 4);
    return putNumber(at, length, 4);
}

} // namespace

bool midiFileBytes(const std::vector<LineNote>& notes, const std::vector<LinePedal>& pedals,
                   double linesPerSecond, const char* title, std::string& bytes) {
    // One tick a line: a quarter note lasts TICKS_PER_QUARTER lines.
    const auto microseconds =
        static_cast<std::uint32_t>(std::lround(TICKS_PER_QUARTER * 1e6 / linesPerSecond));
    if (microseconds == 0 || microseconds > 0xFFFFFF) {
        return false;
    }
    const auto note = [](const LineNote& item) { return item.note; };
    const auto controller = [](const LinePedal& item) { return item.controller; };
    const std::vector<Event> offs =
        merged(eventsOf(notes, note, true, 0x80, 0), eventsOf(pedals, controller, true, 0xB0, 0));
    const std::vector<Event> ons = merged(eventsOf(notes, note, false, 0x90, VELOCITY),
                                          eventsOf(pedals, controller, false, 0xB0, 127));
    const std::size_t titleLength = std::strlen(title);
    const std::size_t events = 2 * (notes.size() + pedals.size());
    bytes.resize(64 + titleLength + MOST_EVENT_BYTES * events);
    char* at = bytes.data();
    at = putBytes(at, "MThd", 4);
    at = putNumber(at, 6, 4);
    at = putNumber(at, 1, 2); // format 1: a tempo track, then the music
    at = putNumber(at, 2, 2);
    at = putNumber(at, TICKS_PER_QUARTER, 2);
    at = putTrackStart(at, 11);
    at = putBytes(at, "\x00\xFF\x51\x03", 4);
    at = putNumber(at, microseconds, 3);
    at = putBytes(at, END_OF_TRACK, 4);
    char* music = at;
    at = putTrackStart(at, 0); // its length is known once the events are in
    at = putBytes(at, "\x00\xFF\x03", 3);
    at = putDelta(at, static_cast<std::uint32_t>(titleLength));
    at = putBytes(at, title, titleLength);
    at = putEvents(at, offs, ons);
    at = putBytes(at, END_OF_TRACK, 4);
    putTrackStart(music, static_cast<std::uint32_t>(at - music - 8));
    bytes.resize(static_cast<std::size_t>(at - bytes.data()));
    return true;
}
