// A made-up but realistic piano-roll scan, produced line by line: bright strips beyond the paper's
// edges, margins, a leader with no holes, then perforations of many lengths in a few dozen tracks.
// The same settings always give the same bytes.
#pragma once

#include "platform/win32_api.h"
#include "scan/scan_format.h"

#include <cstddef>
#include <cstdint>

// The roll tempo every demo scan's header gives: 8 feet a minute.
constexpr std::uint16_t DEMO_ROLL_TEMPO = 80;

enum class DemoLayout : std::uint8_t { Single, TwinArray, BiColour };

struct DemoSettings {
    std::uint32_t lines; // 1 .. MAX_SCAN_LINES
    std::uint32_t width; // scanWidth: pixels per line, or per half in the paired layouts
    DemoLayout layout;
    std::uint32_t seed;
};

constexpr std::uint32_t DEMO_MAX_TRACKS = 56;
// The most run words one half can take: an edge strip at each side and one hole per track, each
// an off and an on run, then a closing run and a possible empty first run.
constexpr std::uint32_t DEMO_MAX_HALF_WORDS = (DEMO_MAX_TRACKS + 2) * 2 + 2;
// The most bytes of one line record: two halves of words and the line-end word.
constexpr std::uint32_t DEMO_MAX_LINE_BYTES = 2 * DEMO_MAX_HALF_WORDS * 2 + 2;

struct DemoTrack {
    std::uint32_t left;      // first column of the track's holes
    std::uint32_t holeStart; // first line of the current or next hole
    std::uint32_t holeEnd;   // the line after it
};

// One half of a line (the whole line in the single layout): its own holes and random stream.
struct DemoHalf {
    std::uint64_t random;
    bool startsOn;           // the first run of this half is an on run
    std::uint32_t edge;      // width of the bright strips beyond the paper, before wobble
    std::uint32_t edgePhase; // where each strip's slow wobble starts
    std::uint32_t trackCount;
    std::uint32_t holeWidth;
    DemoTrack tracks[DEMO_MAX_TRACKS];
    std::uint8_t roundedWidth[64]; // a hole's width t lines from its nearer end, while rounding
    std::uint32_t roundedLines;    // how many lines each end is rounded over
};

struct DemoScan {
    DemoSettings settings;
    std::uint32_t nextLine;
    std::uint32_t halves; // 1 or 2
    DemoHalf half[2];
};

// The demos' random numbers, splitmix64: small, fast and the same on every platform.
std::uint64_t nextRandom(std::uint64_t& state);
// A number in 0 .. bound - 1 (bound > 0).
std::uint32_t randomBelow(std::uint64_t& state, std::uint32_t bound);

void beginDemo(DemoScan& scan, const DemoSettings& settings);
// The 52 header bytes of the scan.
void demoHeader(const DemoSettings& settings, BYTE* header);
// Writes the next line record (runs and line-end word) and returns its size in bytes, at most
// DEMO_MAX_LINE_BYTES.
std::uint32_t nextDemoLine(DemoScan& scan, BYTE* out);

// Where writeDemoScan sends the bytes: false when they could not be written.
using DemoSink = bool (*)(void* sink, const BYTE* bytes, std::size_t size);
// The whole scan, header first, handed to write in large blocks so that even the largest legal
// scan takes seconds. False when a block could not be allocated or write failed (nothing more
// is written then).
bool writeDemoScan(const DemoSettings& settings, DemoSink write, void* sink);
