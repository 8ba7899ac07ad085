// The pictures velm draws from a scan: the scan opened for drawing, and a grey PNG written row by
// row, to a file (safely, as every output) or to standard output, with nothing kept when the
// scan changes while it is drawn.
#pragma once

#include "tools/velm/png_writer.h"
#include "tools/velm/tool_scan.h"

#include <cstdint>

// Opens path for drawing. True when the scan is valid and unchanged; otherwise says why ("velm
// COMMAND: ...") and sets status: 1 for an invalid scan, 2 when it cannot be opened or changed.
// The caller closes the scan either way.
bool openScanForPicture(const char* command, const char* path, ToolScan& scan, int& status);

struct PictureJob {
    const char* command;
    const char* path; // the scan being drawn
    const ToolScan* scan;
    const char* outPath; // "-": standard output
    bool force;
    std::uint32_t width;
    std::uint32_t height;
};

// Hands every row of the picture to png; false when writing failed. Stops early when the scan
// changes (writePicture then says so).
using DrawPicture = bool (*)(const void* request, PngWriter& png, const PictureJob& job);

// Writes the picture that draw makes from request. Returns the exit code.
int writePicture(const PictureJob& job, DrawPicture draw, const void* request);
