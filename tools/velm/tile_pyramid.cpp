// The roll as a libvips source image: each region libvips asks for is rendered by renderRows into
// a ring of its own, a band of rows at a time, so any number of threads can compute strips at
// once and memory stays a few bands per thread whatever the roll's length.
#include "tools/velm/tile_pyramid.h"

#include "display/row_renderer.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Rows rendered at once into a region's ring; a strip is never taller than a tile.
constexpr std::uint32_t BAND_ROWS = 64;

struct RegionRing {
    std::uint32_t* pixels; // BAND_ROWS rows of the picture's width
};

void* startRegion(VipsImage* out, void* a, void* b) {
    (void)out, (void)b;
    const auto* picture = static_cast<const RollPicture*>(a);
    auto* ring = static_cast<RegionRing*>(std::malloc(sizeof(RegionRing)));
    if (ring == nullptr) {
        return nullptr;
    }
    ring->pixels = static_cast<std::uint32_t*>(
        std::malloc(std::size_t{picture->width} * BAND_ROWS * sizeof(std::uint32_t)));
    if (ring->pixels == nullptr) {
        std::free(ring);
        return nullptr;
    }
    return ring;
}

int stopRegion(void* seq, void* a, void* b) {
    (void)a, (void)b;
    auto* ring = static_cast<RegionRing*>(seq);
    std::free(ring->pixels);
    std::free(ring);
    return 0;
}

// Renders whole rows (the renderer always starts at column 0) and keeps the region's columns;
// the grey level is the low byte of each pixel, as all three colour bytes are equal.
int generateRegion(VipsRegion* region, void* seq, void* a, void* b, gboolean* stop) {
    (void)b, (void)stop;
    auto* picture = static_cast<RollPicture*>(a);
    std::uint32_t* const ring = static_cast<RegionRing*>(seq)->pixels;
    const VipsRect& rect = region->valid;
    const auto left = static_cast<std::uint32_t>(rect.left);
    const auto top = static_cast<std::uint32_t>(rect.top);
    const auto height = static_cast<std::uint32_t>(rect.height);
    const auto width = static_cast<std::uint32_t>(rect.width);
    for (std::uint32_t done = 0; done < height; done += BAND_ROWS) {
        const std::uint32_t first = top + done;
        const std::uint32_t count = std::min(BAND_ROWS, height - done);
        renderRows(0, first, count, picture->width, BAND_ROWS, picture->imageWidth,
                   picture->imageHeight, picture->zoom, ring);
        for (std::uint32_t row = first; row < first + count; ++row) {
            const std::uint32_t* from =
                ring + std::size_t{picture->width} * (row % BAND_ROWS) + left;
            auto* to = reinterpret_cast<std::uint8_t*>(
                VIPS_REGION_ADDR(region, rect.left, static_cast<int>(row)));
            for (std::uint32_t x = 0; x < width; ++x) {
                to[x] = static_cast<std::uint8_t>(from[x] & 0xFF);
            }
        }
    }
    picture->pixelsDone += std::uint64_t{width} * height;
    return 0;
}

} // namespace

void sizeRollPicture(RollPicture& picture) {
    picture.width = picture.imageWidth / picture.zoom;
    picture.height = (picture.imageHeight + picture.zoom - 1) / picture.zoom;
    picture.pixelsDone = 0;
}

VipsImage* newRollImage(RollPicture& picture) {
    VipsImage* image = vips_image_new();
    vips_image_init_fields(image, static_cast<int>(picture.width), static_cast<int>(picture.height),
                           1, VIPS_FORMAT_UCHAR, VIPS_CODING_NONE, VIPS_INTERPRETATION_B_W, 1.0,
                           1.0);
    // Full-width strips: the renderer draws whole rows, so narrower regions would redo them.
    if (vips_image_pipelinev(image, VIPS_DEMAND_STYLE_THINSTRIP, nullptr) != 0 ||
        vips_image_generate(image, startRegion, generateRegion, stopRegion, &picture, nullptr) !=
            0) {
        g_object_unref(image);
        return nullptr;
    }
    return image;
}

int pyramidOverlap(PyramidFormat format) {
    return format == PyramidFormat::Dzi ? 1 : 0;
}

bool savePyramid(VipsImage* image, const char* base, PyramidFormat format, int tileSize) {
    const VipsForeignDzLayout layout =
        format == PyramidFormat::Dzi ? VIPS_FOREIGN_DZ_LAYOUT_DZ : VIPS_FOREIGN_DZ_LAYOUT_IIIF;
    return vips_dzsave(image, base, "layout", layout, "suffix", ".png", "tile_size", tileSize,
                       "overlap", pyramidOverlap(format), nullptr) == 0;
}
