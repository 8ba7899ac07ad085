// A picture's rows drawn and packed into PNG pieces on several threads at once and written in
// the picture's order. The pieces are cut at rows set by the picture's size alone, so the file is
// the same byte for byte however many jobs make it.
#pragma once

#include "tools/velm/png_writer.h"

#include <cstdint>

constexpr std::uint32_t MAX_JOBS = 256;

// The machine's cores, within 1 .. MAX_JOBS: what --jobs means when it is not given.
std::uint32_t defaultJobs();

struct PieceDrawer {
    void* context;
    // Fills count rows of width bytes, picture rows first .. first + count - 1, on the thread of
    // worker (below the jobs pngJobsFor gives). A worker draws one piece at a time, with the row
    // above it, which the PNG filters look at.
    void (*draw)(void* context, std::uint32_t worker, std::uint32_t first, std::uint32_t count,
                 std::uint8_t* rows);
    // After each piece is written, with the picture's rows written so far; false stops the
    // picture there (the scan changed).
    bool (*written)(void* context, std::uint32_t rowsDone);
};

// Rows in a piece: about 512 KiB of pixels, and few enough that a small picture still has pieces
// for many jobs.
std::uint32_t pngPieceRows(std::uint32_t width, std::uint32_t height);
// The workers a width x height picture keeps busy out of jobs: no more than it has pieces.
std::uint32_t pngJobsFor(std::uint32_t width, std::uint32_t height, std::uint32_t jobs);
// Draws and writes every row of the picture png was begun for with pngJobsFor workers. False
// when a piece could not be made or written, or when written stopped it.
bool writePngInPieces(PngWriter& png, std::uint32_t width, std::uint32_t height, std::uint32_t jobs,
                      const PieceDrawer& drawer);
