// Decoding scan lines from the mapping into per-column counts of on pixels, and reducing each
// zoom x zoom block of them to one grey pixel of a ring of screen rows. Nothing decoded is kept.
#include "display/row_renderer.h"

#include "app/viewer_state.h"
#include "scan/scan_format.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr std::uint32_t grey(std::uint32_t level) {
    return level * 0x010101u;
}

// Indexed by the number of on pixels in a block; roughly 256 x sqrt(fraction on), capped at 255.
// clang-format off
constexpr std::uint32_t RAMP_1[2] = {grey(0), grey(255)};
constexpr std::uint32_t RAMP_2[5] = {grey(0), grey(128), grey(181), grey(221), grey(255)};
constexpr std::uint32_t RAMP_3[10] = {
    grey(0),   grey(84),  grey(119), grey(147), grey(170),
    grey(190), grey(208), grey(225), grey(241), grey(255)};
constexpr std::uint32_t RAMP_4[17] = {
    grey(0),   grey(64),  grey(90),  grey(111), grey(128), grey(143), grey(156), grey(169),
    grey(181), grey(192), grey(202), grey(212), grey(221), grey(230), grey(239), grey(247),
    grey(255)};
// clang-format on

// Counts are at most 4, so the bytes of a 2- or 4-byte load can be added with one
// multiplication: the top byte of the product gathers all of them, carry-free.
constexpr std::uint32_t sumOfBytes(std::uint32_t value) {
    return (value * 0x01010101u) >> 24;
}

// The sum of ZOOM adjacent counts.
template <std::uint32_t ZOOM> std::uint32_t blockSum(const std::uint8_t* accumulators) {
    if constexpr (ZOOM == 1) {
        return accumulators[0];
    } else if constexpr (ZOOM == 3) {
        return blockSum<2>(accumulators) + accumulators[2];
    } else {
        std::uint32_t value = 0;
        std::memcpy(&value, accumulators, ZOOM);
        return sumOfBytes(value);
    }
}

// The pixels of the blocks in one 8-byte load, written out one by one rather than looped.
template <std::uint32_t ZOOM, std::uint32_t... K>
void reduceLoad(std::uint64_t eight, const std::uint32_t* ramp, std::uint32_t* pixels,
                std::integer_sequence<std::uint32_t, K...>) {
    constexpr std::uint64_t BLOCK = (std::uint64_t{1} << 8 * ZOOM) - 1;
    ((pixels[K] = ramp[sumOfBytes(static_cast<std::uint32_t>(eight >> 8 * ZOOM * K & BLOCK))]),
     ...);
}

// One screen row from the accumulators: each pixel sums ZOOM adjacent counts (at most ZOOM each,
// one per line taken) and looks the sum up in its own ramp. Above zoom 1 one 8-byte load serves
// 8 / ZOOM pixels, the first block in its low bytes; what it takes of the next block is masked
// off, and it never reaches past the accumulators.
template <std::uint32_t ZOOM>
void reduceRow(const std::uint8_t* accumulators, std::uint32_t* row, std::uint32_t columns) {
    const std::uint32_t* const ramp = GREY_RAMPS[ZOOM];
    std::uint32_t c = 0;
    if constexpr (ZOOM > 1 && std::endian::native == std::endian::little) {
        constexpr std::uint32_t PER_LOAD = 8 / ZOOM;
        // Every load that ends inside both the row and the accumulators, counted beforehand.
        constexpr std::uint32_t MOST_LOADS = ((MAX_LINE_PIXELS - 8) / ZOOM) / PER_LOAD + 1;
        const std::uint32_t loads = std::min(columns / PER_LOAD, MOST_LOADS);
        for (; c < loads * PER_LOAD; c += PER_LOAD) {
            std::uint64_t eight;
            std::memcpy(&eight, accumulators + c * ZOOM, sizeof eight);
            reduceLoad<ZOOM>(eight, ramp, row + c,
                             std::make_integer_sequence<std::uint32_t, PER_LOAD>{});
        }
    }
    for (; c < columns; ++c) {
        row[c] = ramp[blockSum<ZOOM>(accumulators + c * ZOOM)];
    }
}

// Adds 1 to count accumulators from first on. A count never exceeds the 4 lines of a block, so a
// whole word of counts is added at once without a carry between bytes. Each step adds a word of
// ones cut to the run's end, so a short run costs one step; a step touches bytes past the run
// (adding 0) but never past the MAX_LINE_PIXELS accumulators.
#if defined(__SSE2__)
constexpr std::uint8_t ONES_THEN_ZEROS[32] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
#endif

void countOn(std::uint8_t* accumulators, std::uint32_t first, std::uint32_t count) {
    std::uint8_t* at = accumulators + first;
#if defined(__SSE2__)
    while (count > 0 && first + 16 <= MAX_LINE_PIXELS) {
        const std::uint32_t n = std::min(count, 16u);
        const __m128i ones =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(ONES_THEN_ZEROS + 16 - n));
        auto* const sixteen = reinterpret_cast<__m128i*>(at);
        _mm_storeu_si128(sixteen, _mm_add_epi8(_mm_loadu_si128(sixteen), ones));
        at += n;
        first += n;
        count -= n;
    }
#endif
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t ONE_EACH = 0x0101010101010101u;
        while (count > 0 && first + 8 <= MAX_LINE_PIXELS) {
            const std::uint32_t n = std::min(count, 8u);
            std::uint64_t eight;
            std::memcpy(&eight, at, sizeof eight);
            eight += ONE_EACH >> (64 - 8 * n); // the first n bytes, in the low ones
            std::memcpy(at, &eight, sizeof eight);
            at += n;
            first += n;
            count -= n;
        }
    }
    for (; count > 0; --count, ++at) {
        ++*at;
    }
}

using ReduceRow = void (*)(const std::uint8_t*, std::uint32_t*, std::uint32_t);
constexpr ReduceRow REDUCE_ROW[MAX_RENDER_ZOOM + 1] = {nullptr, reduceRow<1>, reduceRow<2>,
                                                       reduceRow<3>, reduceRow<4>};

} // namespace

const std::uint32_t* const GREY_RAMPS[MAX_RENDER_ZOOM + 1] = {nullptr, RAMP_1, RAMP_2, RAMP_3,
                                                              RAMP_4};

void decodeRuns(LineCursor& cursor, RunKind startKind, std::uint32_t limit) {
    const std::uint32_t lineLength = cursor.lineLength;
    std::uint8_t* const accumulators = cursor.accumulators;
    const std::uint8_t* run = cursor.run;
    std::uint32_t column = cursor.column;
    bool on = startKind == RunKind::On;
    std::uint32_t pixels = 0;
    // The word bound keeps a line whose bytes changed after validation inside its own runs; every
    // run, zero ones too, takes a word, so the loop always ends.
    while (pixels < limit && column < lineLength && cursor.runEnd - run >= 2) {
        const std::uint32_t n = readWord(run, 0);
        run += 2;
        pixels += n; // below limit <= 8000 before each addition: never wraps
        if (on) {
            // On pixels past the line's end are dropped.
            countOn(accumulators, column, std::min(n, lineLength - column));
        }
        column += n;
        on = !on;
    }
    cursor.run = run;
    cursor.column = column;
}

void decodeLine(std::uint32_t line, std::uint8_t* accumulators, std::uint32_t lineLength,
                std::uint32_t lineCount) {
    const BYTE* const view = viewerState.view;
    const std::uint32_t* const lineIndex = viewerState.lineIndex;
    const std::uint32_t start = lineIndex[line];
    std::uint32_t end = viewerState.fileSize;
    if (line + 1 < lineCount) {
        end = std::min(end, lineIndex[line + 1] - 2); // less the line-end word
    }
    end = std::max(end, start);
    LineCursor cursor{view + start, view + end, accumulators, 0, lineLength};

    const std::uint32_t flags = viewerState.formatFlags;
    if (!isPairedLayout(flags)) {
        decodeRuns(cursor, RunKind::Off, lineLength);
        return;
    }
    // The second half carries on from wherever the first stopped, with its own first kind.
    const std::uint32_t half = lineLength / 2;
    decodeRuns(cursor, RunKind::Off, half);
    decodeRuns(cursor, (flags & FLAG_TWIN_ARRAY) != 0 ? RunKind::On : RunKind::Off, half);
}

void renderRows(std::uint32_t verticalPosition, std::uint32_t top, std::uint32_t count,
                std::uint32_t ringWidth, std::uint32_t ringHeight, std::uint32_t imageWidth,
                std::uint32_t imageHeight, std::uint32_t zoom, std::uint32_t* pixels) {
    if (count == 0 || ringWidth == 0 || ringHeight == 0) {
        return;
    }
    if (zoom < 1 || zoom > MAX_RENDER_ZOOM) {
        return; // callers pass the state's zoom, which never leaves 1..4 once set
    }
    imageWidth = std::min(imageWidth, MAX_LINE_PIXELS); // the accumulators' capacity
    const std::uint32_t shown = imageWidth / zoom;
    // A ring narrower than the image on screen gets only what fits.
    const std::uint32_t written = std::min(shown, ringWidth);
    const ReduceRow reduce = REDUCE_ROW[zoom];

    std::uint8_t accumulators[MAX_LINE_PIXELS];
    std::uint32_t screenRow = verticalPosition / zoom + top;
    std::uint32_t sourceLine = screenRow * zoom;
    for (std::uint32_t i = 0; i < count; ++i, ++screenRow) {
        std::memset(accumulators, 0, sizeof accumulators);
        std::uint32_t taken = 0;
        while (taken < zoom && sourceLine < imageHeight) {
            decodeLine(sourceLine, accumulators, imageWidth, imageHeight);
            ++taken;
            ++sourceLine;
        }
        std::uint32_t* const row = pixels + std::size_t{ringWidth} * (screenRow % ringHeight);
        std::uint32_t filled = 0;
        if (shown > 0 && taken > 0) {
            reduce(accumulators, row, written);
            filled = written;
        }
        std::fill(row + filled, row + ringWidth, FILL_GREY);
    }
}
