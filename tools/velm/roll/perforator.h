// Punching a roll from music, as a perforator does: each note a hole in its tracker column, long
// notes as chains where the roll type does so, pedal holes, on paper that wanders sideways,
// written line by line as a VELM scan in any layout (a paired roll's music spans both halves).
// Options add what real scans have: dust specks, ragged and torn edges, holes a pixel off.
#pragma once

#include "platform/win32_api.h"
#include "tools/velm/demo_scan.h"
#include "tools/velm/roll/midi_file.h"
#include "tools/velm/roll/roll_types.h"

#include <cstdint>
#include <string>
#include <vector>

struct PerforatorSettings {
    const RollType* type;
    std::uint32_t dpi;
    DemoLayout layout;
    std::uint32_t seed;
    std::uint32_t dust;  // specks
    std::uint32_t tears; // notches torn into the edges
    bool ragged;         // edges that vary by a pixel or two from line to line
    bool offset;         // each hole up to a pixel left or right of its column
};

struct Punch {
    std::uint32_t hole;  // tracker hole, 1-based
    std::uint32_t start; // first line
    std::uint32_t end;   // the line after the last
    std::int32_t shift;  // columns off its place
};

struct Speck {
    std::uint32_t line;
    std::uint32_t column;
    std::uint32_t size;
};

struct Tear {
    std::uint32_t start;
    std::uint32_t end;
    bool right;
    std::uint32_t depth;
};

struct Perforation {
    PerforatorSettings settings;
    DemoSettings scan;     // lines, width (per half) and layout of the scan
    double linesPerSecond; // at the demo's roll tempo and the settings' dpi
    std::uint32_t leader;  // lines of paper before the music
    double spacing;        // pixels between tracker holes
    std::uint32_t holeWidth;
    std::uint32_t paperWidth;
    std::vector<Punch> punches; // by first line
    std::vector<Speck> specks;  // by line
    std::vector<Tear> tears;
    std::uint32_t droppedPedals; // pedal changes the roll type has no hole for
    // While writing:
    std::size_t nextPunch;
    std::vector<std::uint32_t> active;
    std::uint64_t random;
};

// Plans the roll; false (error says why) for a note outside the roll type's range or a roll too
// wide or too long for a scan.
bool planPerforation(const MidiMusic& music, const PerforatorSettings& settings, Perforation& roll,
                     std::string& error);
// The most bytes nextRollLine writes.
std::uint32_t rollLineBytesMost(const Perforation& roll);
// Writes line (asked for in order from 0) and returns its size in bytes.
std::uint32_t nextRollLine(Perforation& roll, std::uint32_t line, BYTE* out);

// The scan's lines a second at the roll tempo the demo writes and dpi lines to the inch: the
// tempo is in tenths of a foot a minute.
double linesPerSecondAt(std::uint32_t rollTempo, double dpi);
