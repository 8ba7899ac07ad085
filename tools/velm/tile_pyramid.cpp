// The roll as a libvips source image: each region libvips asks for is drawn by a band source of its
// own, so any number of threads can compute strips at once and memory stays a few bands per
// thread whatever the roll's length.
#include "tools/velm/tile_pyramid.h"

#include "tools/velm/band_source.h"

#include <cstdlib>

namespace {

// Rows drawn at once into a region's ring; a strip is never taller than a tile.
constexpr std::uint32_t BAND_ROWS = 64;

void* startRegion(VipsImage* out, void* a, void* b) {
    (void)out, (void)b;
    const auto* picture = static_cast<const RollPicture*>(a);
    auto* source = static_cast<BandSource*>(std::malloc(sizeof(BandSource)));
    if (source == nullptr) {
        return nullptr;
    }
    *source = BandSource{picture->zoom,  picture->imageWidth, picture->imageHeight,
                         picture->width, BAND_ROWS,           nullptr};
    if (!openBandSource(*source)) {
        std::free(source);
        return nullptr;
    }
    return source;
}

int stopRegion(void* seq, void* a, void* b) {
    (void)a, (void)b;
    auto* source = static_cast<BandSource*>(seq);
    closeBandSource(*source);
    std::free(source);
    return 0;
}

// Draws whole rows (the renderer always starts at column 0) and keeps the region's columns.
int generateRegion(VipsRegion* region, void* seq, void* a, void* b, gboolean* stop) {
    (void)b, (void)stop;
    auto* picture = static_cast<RollPicture*>(a);
    const VipsRect& rect = region->valid;
    const auto width = static_cast<std::uint32_t>(rect.width);
    const auto height = static_cast<std::uint32_t>(rect.height);
    drawGreyRows(*static_cast<BandSource*>(seq), static_cast<std::uint32_t>(rect.top), height,
                 static_cast<std::uint32_t>(rect.left), width,
                 reinterpret_cast<std::uint8_t*>(VIPS_REGION_ADDR(region, rect.left, rect.top)),
                 static_cast<std::size_t>(VIPS_REGION_LSKIP(region)));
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

bool savePyramid(VipsImage* image, const char* base, PyramidFormat format, int tileSize,
                 const char* iiifId) {
    const VipsForeignDzLayout layout =
        format == PyramidFormat::Dzi ? VIPS_FOREIGN_DZ_LAYOUT_DZ : VIPS_FOREIGN_DZ_LAYOUT_IIIF;
    if (iiifId != nullptr) {
        return vips_dzsave(image, base, "layout", layout, "suffix", ".png", "tile_size", tileSize,
                           "overlap", pyramidOverlap(format), "id", iiifId, nullptr) == 0;
    }
    return vips_dzsave(image, base, "layout", layout, "suffix", ".png", "tile_size", tileSize,
                       "overlap", pyramidOverlap(format), nullptr) == 0;
}
