// A roll's grey picture as a libvips image whose pixels are rendered on demand by the viewer's
// renderer, and the pyramid writer that turns an image into Deep Zoom or IIIF tiles.
#pragma once

#include <vips/vips.h>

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
    std::atomic<std::uint64_t> pixelsDone;
};

// The picture's width and height at its zoom; width 0 when the scan is narrower than one pixel.
void sizeRollPicture(RollPicture& picture);
// An 8-bit one-band image computed a strip at a time from the line index; picture must outlive
// it. Null (with libvips' error set) on failure. The caller unrefs it.
VipsImage* newRollImage(RollPicture& picture);
// The tiles' overlap: Deep Zoom tiles share a pixel with each neighbour, IIIF tiles none.
int pyramidOverlap(PyramidFormat format);
// Writes image as PNG tiles tileSize square: base + ".dzi" and base + "_files/" for Deep Zoom,
// or the folder base with info.json for IIIF, whose id is iiifId + "/" + base's name (libvips'
// placeholder address when iiifId is null). False (libvips' error set) on failure.
bool savePyramid(VipsImage* image, const char* base, PyramidFormat format, int tileSize,
                 const char* iiifId = nullptr);
// Whether every file savePyramid was to write for a picture of width by height stands complete
// under base: each tile a whole PNG, the descriptor whole. libvips does not see every failed write
// (a full disk at a tile's close goes unnoticed), so this is asked after it says it succeeded.
// Otherwise missing names the first file that is not, relative to base's folder.
bool pyramidComplete(const std::string& base, PyramidFormat format, std::uint32_t width,
                     std::uint32_t height, int tileSize, std::string& missing);
