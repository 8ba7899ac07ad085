// 8-bit greyscale PNG files written one row at a time, so a picture never has to be in memory
// whole. libpng reports errors by jumping; these calls turn that into a false result.
#pragma once

#include <cstdint>
#include <cstdio>

struct PngWriter {
    void* png; // libpng's write and info records
    void* info;
};

bool beginPng(PngWriter& writer, std::FILE* stream, std::uint32_t width, std::uint32_t height);
bool writePngRow(PngWriter& writer, const std::uint8_t* row);
bool endPng(PngWriter& writer);
// Releases libpng's records; harmless after a failure or twice.
void releasePng(PngWriter& writer);
