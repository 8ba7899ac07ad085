// 8-bit greyscale PNG files written one row at a time, so a picture never has to be in memory
// whole. Built over libpng (png_writer.cpp) or, on Windows, the Windows Imaging Component
// (png_writer_wic.cpp); either way a failure is a false result.
#pragma once

#include <cstdint>
#include <cstdio>

struct PngWriter {
    void* png;  // libpng's write record, or the WIC writer's own record
    void* info; // libpng's info record
};

bool beginPng(PngWriter& writer, std::FILE* stream, std::uint32_t width, std::uint32_t height);
bool writePngRow(PngWriter& writer, const std::uint8_t* row);
bool endPng(PngWriter& writer);
// Releases libpng's records; harmless after a failure or twice.
void releasePng(PngWriter& writer);
