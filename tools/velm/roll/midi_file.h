// Standard MIDI Files: the notes and pedal changes of a file, read through libsmf, and a roll's
// notes written as a format 1 file whose ticks are the scan's lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TimedNote {
    std::uint8_t note; // MIDI note number
    double start;      // seconds
    double end;
};

struct PedalSpan {
    std::uint8_t controller; // 64 sustain, 67 soft
    double start;            // pedal down, seconds
    double end;              // pedal up
};

struct MidiMusic {
    std::vector<TimedNote> notes;  // sorted by start
    std::vector<PedalSpan> pedals; // sorted by start
};

// Reads every channel's notes and sustain and soft pedal spans; false (error says why) when
// the file cannot be read or is not a Standard MIDI File.
bool readMidiFile(const char* path, MidiMusic& music, std::string& error);

// A roll's notes and pedals in lines of the scan (start inclusive, end exclusive).
struct LineNote {
    std::uint8_t note;
    std::uint32_t start;
    std::uint32_t end;
};
struct LinePedal {
    std::uint8_t controller;
    std::uint32_t start;
    std::uint32_t end;
};

// The bytes of a format 1 file: a tempo track, then one track of notes (channel 1) and pedal
// controllers, one tick a line at linesPerSecond. False when that tempo cannot be written.
bool midiFileBytes(const std::vector<LineNote>& notes, const std::vector<LinePedal>& pedals,
                   double linesPerSecond, const char* title, std::string& bytes);
