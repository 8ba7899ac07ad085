// The pictures velm draws from a scan: a grey PNG written row by row, to a file (safely, as every
// output) or to standard output, with nothing kept when the scan changes while it is drawn.
#pragma once

#include "tools/velm/png_writer.h"
#include "tools/velm/tool_scan.h"

#include <cstdint>
#include <string>
#include <vector>

struct PictureJob {
    const char* command;
    const char* path;    // the scan being drawn
    ToolScan* scan;      // open and valid
    const char* outPath; // "-": standard output
    bool force;
    std::uint32_t width;
    std::uint32_t height;
};

// Hands every row of the picture to png; false when writing failed. Stops early when the scan
// changes (writePicture then says so).
using DrawPicture = bool (*)(const void* request, PngWriter& png, const PictureJob& job);

// Writes the picture that draw makes from request. Returns the exit code. An output name not
// ending in .png (any case) nor "-" is refused: x.jpg would hold a PNG unseen.
int writePicture(const PictureJob& job, DrawPicture draw, const void* request);

// Several scans drawn into one folder (--output-dir): each picture named after its scan, the .velm
// suffix (any case) replaced by .png, and "-2", "-3", ... before it where a scan before it in the
// list took that name (in any case), so that no two pictures of one run are the same file. Empty,
// having said why, when folder is not a folder.
std::vector<std::string> pictureNamesInFolder(const char* command, const char* folder,
                                              const std::vector<std::string>& scans);

// The worst of two exit codes: trouble over an invalid scan over success.
int worseStatus(int a, int b);
