// velm demo --from-midi: a roll punched from a MIDI file, written as a VELM scan.
#pragma once

#include "tools/velm/demo_scan.h"

#include <cstdint>

constexpr std::uint32_t DEFAULT_DPI = 300;
constexpr std::uint32_t MIN_DPI = 50;
constexpr std::uint32_t MAX_DPI = 4800;

struct DemoFromMidi {
    const char* path; // IN.mid; null when not asked for
    const char* typeName;
    std::uint32_t dpi;
    std::uint32_t dust;
    std::uint32_t tears;
    bool ragged;
    bool jitter;
    int argc; // the demo command's arguments as given, which velm hands to velm-from-midi
    char** argv;
};

// Reads the music, plans the roll and writes it to outPath; returns the exit code. The layout
// and seed come from settings. In velm itself it runs velm-from-midi to do so.
int demoFromMidi(const DemoFromMidi& request, const DemoSettings& settings, const char* outPath,
                 bool force);
