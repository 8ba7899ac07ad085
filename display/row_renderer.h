// Turns scan lines into grey screen rows on demand, straight from the mapped file through the
// line index, into a block of 32-bit pixels used as a ring of rows.
#pragma once

#include <cstdint>

// The colour of every pixel outside the scan.
constexpr std::uint32_t FILL_GREY = 0x808080;

enum class RunKind : std::uint8_t { Off, On };

// The largest zoom the renderer draws: it has a grey ramp and a row reduction for 1 to this.
constexpr std::uint32_t MAX_RENDER_ZOOM = 4;

// Grey pixel (0x00RRGGBB) for each count of on pixels in a zoom x zoom block, per zoom.
extern const std::uint32_t* const GREY_RAMPS[MAX_RENDER_ZOOM + 1];

// Where decoding of one line stands: the next run word, the end of the line's run words,
// the accumulators and the next accumulator column.
struct LineCursor {
    const std::uint8_t* run;
    const std::uint8_t* runEnd;
    std::uint8_t* accumulators;
    std::uint32_t column;
    std::uint32_t lineLength;
};

// Consumes runs from the cursor until limit pixels are taken, the line's own runs end or the
// line's length is reached; on pixels are counted into the accumulators.
void decodeRuns(LineCursor& cursor, RunKind startKind, std::uint32_t limit);
// Adds one source line's on pixels into the accumulators (reads viewerState's view, file size,
// index and flags). lineCount is the number of lines on show: a line's run words end where the
// next line's start, less its line-end word, and the last line's at the end of the file.
// accumulators must hold MAX_LINE_PIXELS counts, each up to 255; renderRows adds at most 4 lines
// between clears.
void decodeLine(std::uint32_t line, std::uint8_t* accumulators, std::uint32_t lineLength,
                std::uint32_t lineCount);

// Writes screen rows into the ring; see the ring rule: screen row r lives in row r % ringHeight.
void renderRows(std::uint32_t verticalPosition, std::uint32_t top, std::uint32_t count,
                std::uint32_t ringWidth, std::uint32_t ringHeight, std::uint32_t imageWidth,
                std::uint32_t imageHeight, std::uint32_t zoom, std::uint32_t* pixels);
