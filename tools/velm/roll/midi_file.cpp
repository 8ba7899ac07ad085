// Writing a roll's notes as a MIDI file. It is written here rather than through libsmf: freeing
// a libsmf track removes its events one by one, each a search of the whole track, so a long
// roll's 100,000 events took seconds.
#include "tools/velm/roll/midi_file.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int TICKS_PER_QUARTER = 480;
constexpr int VELOCITY = 80;

struct Event {
    std::uint32_t tick;
    int order; // at one tick: offs before ons, so a repeated note sounds again
    unsigned char bytes[3];
};

void putNumber(std::string& bytes, std::uint32_t value, int width) {
    for (int shift = 8 * (width - 1); shift >= 0; shift -= 8) {
        bytes += static_cast<char>((value >> shift) & 0xFF);
    }
}

// A MIDI variable-length quantity: 7 bits a byte, the high bit set on all but the last.
void putDelta(std::string& bytes, std::uint32_t value) {
    char groups[5];
    int count = 0;
    do {
        groups[count++] = static_cast<char>(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (count > 1) {
        bytes += static_cast<char>(groups[--count] | 0x80);
    }
    bytes += groups[0];
}

void putTrack(std::string& bytes, const std::string& events) {
    bytes += "MTrk";
    putNumber(bytes, static_cast<std::uint32_t>(events.size() + 4), 4);
    bytes += events;
    bytes += std::string("\x00\xFF\x2F\x00", 4); // end of track
}

} // namespace

bool midiFileBytes(const std::vector<LineNote>& notes, const std::vector<LinePedal>& pedals,
                   double linesPerSecond, const char* title, std::string& bytes) {
    std::vector<Event> events;
    for (const LineNote& note : notes) {
        events.push_back({note.start, 1, {0x90, note.note, VELOCITY}});
        events.push_back({note.end, 0, {0x80, note.note, 0}});
    }
    for (const LinePedal& pedal : pedals) {
        events.push_back({pedal.start, 1, {0xB0, pedal.controller, 127}});
        events.push_back({pedal.end, 0, {0xB0, pedal.controller, 0}});
    }
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });
    // One tick a line: a quarter note lasts TICKS_PER_QUARTER lines.
    const auto microseconds =
        static_cast<std::uint32_t>(std::lround(TICKS_PER_QUARTER * 1e6 / linesPerSecond));
    if (microseconds == 0 || microseconds > 0xFFFFFF) {
        return false;
    }
    bytes = "MThd";
    putNumber(bytes, 6, 4);
    putNumber(bytes, 1, 2); // format 1: a tempo track, then the music
    putNumber(bytes, 2, 2);
    putNumber(bytes, TICKS_PER_QUARTER, 2);
    std::string tempo = std::string("\x00\xFF\x51\x03", 4);
    putNumber(tempo, microseconds, 3);
    putTrack(bytes, tempo);
    std::string music = std::string("\x00\xFF\x03", 3);
    const std::string name = title;
    putDelta(music, static_cast<std::uint32_t>(name.size()));
    music += name;
    std::uint32_t now = 0;
    for (const Event& event : events) {
        putDelta(music, event.tick - now);
        now = event.tick;
        music.append(reinterpret_cast<const char*>(event.bytes), 3);
    }
    putTrack(bytes, music);
    return true;
}
