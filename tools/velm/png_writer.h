// 8-bit greyscale PNG files written a piece of rows at a time, so a picture never has to be in
// memory whole. Built over libpng and zlib (png_writer.cpp) or, on Windows, the Windows Imaging
// Component (png_writer_wic.cpp); either way a failure is a false result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

struct PngWriter {
    void* png;           // libpng's write record, or the WIC writer's own record
    void* info;          // libpng's info record
    std::uint32_t adler; // Adler-32 of the filtered rows written so far
    bool streamStarted;  // the zlib header is written
};

// A run of the picture's rows made ready for the file on any thread, then written in the
// picture's order. Over libpng each piece is filtered and compressed on its own, ending on a
// byte boundary, so the pieces join into the one stream the file holds; over WIC the rows are
// only kept, for the encoder to take in order.
struct PngPiece {
    std::vector<std::uint8_t> bytes;
    std::uint32_t rows;
    std::uint32_t adler;  // Adler-32 of the filtered rows
    std::size_t filtered; // their length
};

bool beginPng(PngWriter& writer, std::FILE* stream, std::uint32_t width, std::uint32_t height);
// Makes count rows of width bytes (row r at rows + r * width) into piece; above is the picture's
// row before them, which the filters look at (null before the picture's first row). Any number
// of threads may pack at once, each into a piece of its own. False when memory runs out.
bool packPngPiece(const std::uint8_t* above, const std::uint8_t* rows, std::uint32_t count,
                  std::uint32_t width, PngPiece& piece);
// Writes the next piece of the picture, on the thread that began it.
bool writePngPiece(PngWriter& writer, const PngPiece& piece);
bool endPng(PngWriter& writer);
// Releases libpng's records; harmless after a failure or twice.
void releasePng(PngWriter& writer);
