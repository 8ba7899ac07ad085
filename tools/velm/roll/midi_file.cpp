// Reading MIDI files with libsmf, and writing a roll's notes as a MIDI file.
#include "tools/velm/roll/midi_file.h"

#include <smf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int TICKS_PER_QUARTER = 480;
constexpr int VELOCITY = 80;

// libsmf reports a broken file through glib's log as well as its result; the result is enough.
void quietLog(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

struct Sounding {
    bool on = false;
    double start = 0;
};

void noteChange(MidiMusic& music, Sounding (&sounding)[16][128], const unsigned char* m,
                double time) {
    const int status = m[0] & 0xF0;
    const int channel = m[0] & 0x0F;
    Sounding& note = sounding[channel][m[1] & 0x7F];
    const bool on = status == 0x90 && m[2] > 0;
    if (note.on && (status == 0x80 || status == 0x90)) {
        music.notes.push_back({static_cast<std::uint8_t>(m[1] & 0x7F), note.start, time});
        note.on = false;
    }
    if (on) {
        note = {true, time};
    }
}

void pedalChange(MidiMusic& music, Sounding (&pedals)[16][2], const unsigned char* m, double time) {
    const int which = m[1] == 64 ? 0 : 1;
    Sounding& pedal = pedals[m[0] & 0x0F][which];
    const bool down = m[2] >= 64;
    if (pedal.on && !down) {
        music.pedals.push_back({m[1], pedal.start, time});
        pedal.on = false;
    } else if (!pedal.on && down) {
        pedal = {true, time};
    }
}

struct Event {
    std::uint32_t tick;
    int order; // at one tick: offs before ons, so a repeated note sounds again
    unsigned char bytes[3];
};

} // namespace

bool readMidiFile(const char* path, MidiMusic& music, std::string& error) {
    g_log_set_default_handler(quietLog, nullptr);
    smf_t* smf = smf_load(path);
    if (smf == nullptr) {
        error = "is not a Standard MIDI File";
        return false;
    }
    static Sounding sounding[16][128];
    static Sounding pedals[16][2];
    std::fill(&sounding[0][0], &sounding[0][0] + 16 * 128, Sounding{});
    std::fill(&pedals[0][0], &pedals[0][0] + 16 * 2, Sounding{});
    double last = 0;
    for (smf_event_t* event = smf_get_next_event(smf); event != nullptr;
         event = smf_get_next_event(smf)) {
        const unsigned char* m = event->midi_buffer;
        last = std::max(last, event->time_seconds);
        if (event->midi_buffer_length < 3 || smf_event_is_metadata(event)) {
            continue;
        }
        const int status = m[0] & 0xF0;
        if (status == 0x80 || status == 0x90) {
            noteChange(music, sounding, m, event->time_seconds);
        } else if (status == 0xB0 && (m[1] == 64 || m[1] == 67)) {
            pedalChange(music, pedals, m, event->time_seconds);
        }
    }
    smf_delete(smf);
    // What is still down at the end stops there.
    for (int channel = 0; channel < 16; ++channel) {
        for (int note = 0; note < 128; ++note) {
            if (sounding[channel][note].on) {
                music.notes.push_back(
                    {static_cast<std::uint8_t>(note), sounding[channel][note].start, last});
            }
        }
        for (int which = 0; which < 2; ++which) {
            if (pedals[channel][which].on) {
                music.pedals.push_back({static_cast<std::uint8_t>(which == 0 ? 64 : 67),
                                        pedals[channel][which].start, last});
            }
        }
    }
    std::sort(music.notes.begin(), music.notes.end(), [](const TimedNote& a, const TimedNote& b) {
        return a.start != b.start ? a.start < b.start : a.note < b.note;
    });
    std::sort(music.pedals.begin(), music.pedals.end(),
              [](const PedalSpan& a, const PedalSpan& b) { return a.start < b.start; });
    return true;
}

// The file is written here rather than through libsmf: freeing a libsmf track removes its events
// one by one, each a search of the whole track, so a long roll's 100,000 events took seconds.
namespace {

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
