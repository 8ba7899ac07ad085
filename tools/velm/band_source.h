// Screen rows of a scan as the viewer draws them, in grey levels: the one source of every picture
// velm makes. renderRows fills a small ring a band of rows at a time, and each pixel's grey level
// (its low byte; all three colour bytes are equal) is copied out, so memory stays one band
// whatever the scan's length.
#pragma once

#include <cstddef>
#include <cstdint>

struct BandSource {
    std::uint32_t zoom;
    std::uint32_t imageWidth; // the scan's line length and line count
    std::uint32_t imageHeight;
    std::uint32_t width;    // screen columns drawn, from column 0
    std::uint32_t bandRows; // rows drawn at once
    std::uint32_t* ring;    // bandRows rows of width pixels, from openBandSource
};

// Rows per band that keep a ring of width pixels within a few megabytes, from 1 to maxRows.
std::uint32_t bandRowsFor(std::uint32_t width, std::uint32_t maxRows);
// Allocates the ring for the source's width and bandRows; false when that fails.
bool openBandSource(BandSource& source);
// Frees the ring; harmless on a source never opened or already closed.
void closeBandSource(BandSource& source);
// The grey levels of screen rows first .. first + count - 1 over columns left .. left + columns
// - 1 (within width), row r at out + (r - first) * stride.
void drawGreyRows(BandSource& source, std::uint32_t first, std::uint32_t count, std::uint32_t left,
                  std::uint32_t columns, std::uint8_t* out, std::size_t stride);
