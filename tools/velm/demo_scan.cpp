// The demonstration scan. Each half of a line is a list of bright intervals in column order (the
// strips beyond the paper's edges and the holes under the line), encoded as alternating runs.
#include "tools/velm/demo_scan.h"

#include "scan/scan_format.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::uint16_t DEMO_QUALIFIER = 300;
constexpr std::uint32_t LEADER_LINES = 400;
constexpr std::uint32_t EDGE_WOBBLE_PERIOD = 6000; // lines for the paper edge to drift and back

std::uint32_t leaderOf(const DemoSettings& settings) {
    return std::min(LEADER_LINES, settings.lines / 5);
}

// Hole lengths in lines: round dots, short and long notes, as a roll's music has them.
std::uint32_t holeLength(DemoHalf& half) {
    const std::uint32_t w = half.holeWidth;
    const std::uint32_t choice = randomBelow(half.random, 10);
    if (choice < 4) {
        return w + randomBelow(half.random, w + 1);
    }
    if (choice < 8) {
        return 3 * w + randomBelow(half.random, 17 * w + 1);
    }
    return 20 * w + randomBelow(half.random, 130 * w + 1);
}

// Gaps between a track's holes: mostly short, now and then a long rest.
std::uint32_t gapLength(DemoHalf& half) {
    const std::uint32_t w = half.holeWidth;
    if (randomBelow(half.random, 10) == 0) {
        return 100 * w + randomBelow(half.random, 300 * w + 1);
    }
    return w + randomBelow(half.random, 40 * w + 1);
}

void beginHalf(DemoHalf& half, const DemoSettings& settings, std::uint32_t index, bool startsOn) {
    half = DemoHalf{};
    half.random = (static_cast<std::uint64_t>(settings.seed) << 1 | index) * 0xD1B54A32D192ED03u;
    half.startsOn = startsOn;
    const std::uint32_t width = settings.width;
    // Narrow scans have no room for edge strips; the paper then fills the line.
    half.edge = width >= 200 ? width / 100 + 2 : 0;
    half.edgePhase = randomBelow(half.random, EDGE_WOBBLE_PERIOD);
    const std::uint32_t margin = width / 25;
    const std::uint32_t areaStart = half.edge + margin;
    const std::uint32_t areaEnd = width > areaStart ? width - areaStart : 0;
    const std::uint32_t area = areaEnd > areaStart ? areaEnd - areaStart : 0;
    half.trackCount = std::min(DEMO_MAX_TRACKS, area / 8);
    if (half.trackCount == 0) {
        return;
    }
    const std::uint32_t pitch = area / half.trackCount;
    half.holeWidth = std::max(1u, pitch * 11 / 20);

    // Holes are punched round: near each end a hole is narrower, like a circle's chord.
    const double radius = half.holeWidth / 2.0;
    half.roundedLines = std::min<std::uint32_t>(half.holeWidth / 2, sizeof half.roundedWidth);
    for (std::uint32_t t = 0; t < half.roundedLines; ++t) {
        const double d = radius - (t + 0.5);
        const double chord = 2.0 * std::sqrt(std::max(0.0, radius * radius - d * d));
        half.roundedWidth[t] = static_cast<std::uint8_t>(
            std::clamp(static_cast<std::uint32_t>(chord + 0.5), 1u, half.holeWidth));
    }

    const std::uint32_t leader = leaderOf(settings);
    for (std::uint32_t i = 0; i < half.trackCount; ++i) {
        DemoTrack& track = half.tracks[i];
        track.left = areaStart + i * pitch + (pitch - half.holeWidth) / 2;
        track.holeStart = leader + randomBelow(half.random, 60 * half.holeWidth + 1);
        track.holeEnd = track.holeStart + holeLength(half);
    }
}

// The bright strip's width at one edge: the paper wanders slowly by a few pixels.
std::uint32_t edgeWidth(const DemoHalf& half, std::uint32_t line, std::uint32_t shift) {
    if (half.edge == 0) {
        return 0;
    }
    const std::uint32_t phase = (line + half.edgePhase + shift) % EDGE_WOBBLE_PERIOD;
    const std::uint32_t rise = phase < EDGE_WOBBLE_PERIOD / 2 ? phase : EDGE_WOBBLE_PERIOD - phase;
    return half.edge - 2 + rise * 4 / (EDGE_WOBBLE_PERIOD / 2 + 1);
}

// Runs alternate starting with the half's first kind; a pixel of the other kind first costs one
// empty run, and runs of one kind that meet are merged.
struct RunWriter {
    BYTE* out;
    bool on;
    std::uint32_t length;
};

void putWord(BYTE*& out, std::uint32_t value) {
    out[0] = static_cast<BYTE>(value & 0xFF);
    out[1] = static_cast<BYTE>(value >> 8);
    out += 2;
}

void addRun(RunWriter& writer, bool on, std::uint32_t length) {
    if (length == 0) {
        return;
    }
    if (on != writer.on) {
        putWord(writer.out, writer.length);
        writer.on = on;
        writer.length = 0;
    }
    writer.length += length;
}

BYTE* writeHalf(DemoHalf& half, std::uint32_t width, std::uint32_t line, BYTE* out) {
    RunWriter writer{out, half.startsOn, 0};
    std::uint32_t column = 0;
    const auto bright = [&](std::uint32_t from, std::uint32_t to) {
        addRun(writer, false, from - column);
        addRun(writer, true, to - from);
        column = to;
    };

    const std::uint32_t leftEdge = edgeWidth(half, line, 0);
    bright(0, leftEdge);
    for (std::uint32_t i = 0; i < half.trackCount; ++i) {
        DemoTrack& track = half.tracks[i];
        if (line >= track.holeEnd) {
            track.holeStart = track.holeEnd + gapLength(half);
            track.holeEnd = track.holeStart + holeLength(half);
        }
        if (line < track.holeStart) {
            continue;
        }
        const std::uint32_t fromEnd = std::min(line - track.holeStart, track.holeEnd - 1 - line);
        const std::uint32_t w =
            fromEnd < half.roundedLines ? half.roundedWidth[fromEnd] : half.holeWidth;
        const std::uint32_t left = track.left + (half.holeWidth - w) / 2;
        bright(left, left + w);
    }
    const std::uint32_t rightEdge = edgeWidth(half, line, EDGE_WOBBLE_PERIOD / 3);
    bright(width - rightEdge, width);
    addRun(writer, false, width - column);
    putWord(writer.out, writer.length);
    return writer.out;
}

} // namespace

std::uint64_t nextRandom(std::uint64_t& state) {
    state += 0x9E3779B97F4A7C15u;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

std::uint32_t randomBelow(std::uint64_t& state, std::uint32_t bound) {
    return static_cast<std::uint32_t>(((nextRandom(state) >> 32) * bound) >> 32);
}

void beginDemo(DemoScan& scan, const DemoSettings& settings) {
    scan.settings = settings;
    scan.nextLine = 0;
    scan.halves = settings.layout == DemoLayout::Single ? 1 : 2;
    beginHalf(scan.half[0], settings, 0, false);
    // A twin-array line's second half opens with an on run; a bi-colour one's with an off run.
    beginHalf(scan.half[1], settings, 1, settings.layout == DemoLayout::TwinArray);
}

void demoHeader(const DemoSettings& settings, BYTE* header) {
    std::memset(header, 0, HEADER_SIZE);
    std::uint32_t flags = KIND_STANDARD;
    std::uint32_t crossover = 0;
    if (settings.layout == DemoLayout::TwinArray) {
        flags |= FLAG_TWIN_ARRAY;
        crossover = settings.width / 2;
    } else if (settings.layout == DemoLayout::BiColour) {
        flags |= FLAG_BI_COLOUR;
    }
    const auto put16 = [header](std::uint32_t offset, std::uint32_t value) {
        BYTE* at = header + offset;
        putWord(at, value);
    };
    put16(OFFSET_FORMAT_FLAGS, flags);
    put16(OFFSET_QUALIFIER, DEMO_QUALIFIER);
    put16(OFFSET_SCAN_WIDTH, settings.width);
    put16(OFFSET_CROSSOVER, crossover);
    put16(OFFSET_ROLL_TEMPO, DEMO_ROLL_TEMPO);
    put16(OFFSET_LINE_COUNT, settings.lines & 0xFFFF);
    put16(OFFSET_LINE_COUNT + 2, settings.lines >> 16);
}

std::uint32_t nextDemoLine(DemoScan& scan, BYTE* out) {
    BYTE* end = out;
    for (std::uint32_t h = 0; h < scan.halves; ++h) {
        end = writeHalf(scan.half[h], scan.settings.width, scan.nextLine, end);
    }
    putWord(end, 0); // the line-end word, never read
    ++scan.nextLine;
    return static_cast<std::uint32_t>(end - out);
}

bool writeDemoScan(const DemoSettings& settings, DemoSink write, void* sink) {
    constexpr std::size_t BLOCK_BYTES = std::size_t{8} << 20;
    BYTE* const block = static_cast<BYTE*>(std::malloc(BLOCK_BYTES));
    if (block == nullptr) {
        return false;
    }
    static DemoScan scan; // large: not on the stack
    beginDemo(scan, settings);
    demoHeader(settings, block);
    std::size_t used = HEADER_SIZE;
    bool written = true;
    for (std::uint32_t line = 0; written && line < settings.lines; ++line) {
        if (BLOCK_BYTES - used < DEMO_MAX_LINE_BYTES) {
            written = write(sink, block, used);
            used = 0;
        }
        used += nextDemoLine(scan, block + used);
    }
    written = written && write(sink, block, used);
    std::free(block);
    return written;
}
