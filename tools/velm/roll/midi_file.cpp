// Reading and writing MIDI files with libsmf. libsmf writes only to a named file, so the bytes
// are written to a scratch file of our own and read back for velm's usual safe output.
#include "tools/velm/roll/midi_file.h"

#include <smf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <unistd.h>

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

    smf_t* smf = smf_new();
    if (smf == nullptr || smf_set_ppqn(smf, TICKS_PER_QUARTER) != 0) {
        smf_delete(smf);
        return false;
    }
    smf_track_t* tempo = smf_track_new();
    smf_track_t* music = smf_track_new();
    smf_add_track(smf, tempo);
    smf_add_track(smf, music);
    // One tick a line: a quarter note lasts TICKS_PER_QUARTER lines.
    const auto microseconds =
        static_cast<std::uint32_t>(std::lround(TICKS_PER_QUARTER * 1e6 / linesPerSecond));
    unsigned char tempoBytes[6] = {0xFF,
                                   0x51,
                                   0x03,
                                   static_cast<unsigned char>(microseconds >> 16),
                                   static_cast<unsigned char>(microseconds >> 8),
                                   static_cast<unsigned char>(microseconds)};
    smf_track_add_event_pulses(tempo, smf_event_new_from_pointer(tempoBytes, 6), 0);
    smf_track_add_event_pulses(music, smf_event_new_textual(0x03, title), 0);
    for (const Event& event : events) {
        smf_track_add_event_pulses(
            music, smf_event_new_from_bytes(event.bytes[0], event.bytes[1], event.bytes[2]),
            static_cast<int>(event.tick));
    }
    bool ok = smf_set_format(smf, 1) == 0;

    const char* folder = std::getenv("TMPDIR");
    std::string scratch =
        std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/velm-midi-XXXXXX";
    const int descriptor = mkstemp(scratch.data());
    ok = ok && descriptor >= 0;
    if (descriptor >= 0) {
        (void)close(descriptor); // libsmf opens the name itself
        ok = ok && smf_save(smf, scratch.c_str()) == 0;
        std::ifstream stream(scratch, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
        (void)std::remove(scratch.c_str());
    }
    smf_delete(smf);
    return ok && !bytes.empty();
}
