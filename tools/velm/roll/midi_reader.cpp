// Reading MIDI files with libsmf. Only velm-from-midi links it (and GLib behind it), so that
// the other commands start without them.
#include "tools/velm/roll/midi_file.h"

#include <smf.h>

#include <algorithm>

namespace {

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
