// A roll's grey picture cut into a pyramid of PNG tiles, Deep Zoom or IIIF, by as many threads as
// asked: each draws a chunk of the picture's rows with the viewer's renderer, shrinks it through
// the finer levels and writes their tiles; the coarsest levels grow from the chunks in order.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

enum class PyramidFormat : std::uint8_t { Dzi, Iiif };

// The picture at one zoom of the scan held (openScanFile), and a count of the pixels rendered
// so far that a progress line may read from another thread.
struct RollPicture {
    std::uint32_t zoom;
    std::uint32_t imageWidth; // the scan's line length and line count
    std::uint32_t imageHeight;
    std::uint32_t width; // the picture: imageWidth / zoom by ceil(imageHeight / zoom)
    std::uint32_t height;
    const std::uint8_t* fileBytes;  // the scan's mapping and its line index, whose pages go back
    const std::uint32_t* lineIndex; // to the system once drawn; null to keep them
    std::atomic<std::uint64_t> pixelsDone;
};

// Where a pyramid goes and how its tiles are cut.
struct PyramidLayout {
    std::string folder; // roll.dzi and roll_files/ for Deep Zoom, roll/ with info.json for IIIF
    PyramidFormat format;
    std::uint32_t tileSize;
    std::string iiifId; // info.json's id less "/roll"; empty for a placeholder address
};

// The picture's width and height at its zoom; width 0 when the scan is narrower than one pixel.
void sizeRollPicture(RollPicture& picture);
// The tiles' overlap: Deep Zoom tiles share a pixel with each neighbour, IIIF tiles none.
int pyramidOverlap(PyramidFormat format);
// Writes every tile and the descriptor, with up to jobs threads; the files are the same however
// many. Each level is the one above shrunk 2x2 (rounded means, an odd last row or column
// doubled), down to one pixel for Deep Zoom and to one tile for IIIF. On failure error says
// what, as "could not ...", and the folder may hold part of the pyramid.
bool writeRollPyramid(RollPicture& picture, const PyramidLayout& layout, std::uint32_t jobs,
                      std::string& error);
// Whether every file writeRollPyramid was to write for a picture of width by height stands
// complete in the layout's folder: each tile a whole PNG, the descriptor whole, asked again before
// the folder is published. Otherwise missing names the first file that is not, relative to it.
bool pyramidComplete(const PyramidLayout& layout, std::uint32_t width, std::uint32_t height,
                     std::string& missing);
