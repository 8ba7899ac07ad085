// The roll as a libvips source image: each region libvips asks for is drawn by a band source of its
// own, so any number of threads can compute strips at once and memory stays a few bands per
// thread whatever the roll's length.
#include "tools/velm/tile_pyramid.h"

#include "tools/velm/band_source.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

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

namespace {

// The last bytes of every PNG: its IEND chunk, empty, with its checksum.
constexpr unsigned char PNG_END[] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};

bool endsWith(const std::string& path, const void* end, std::size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    unsigned char last[sizeof PNG_END];
    const bool read = size <= sizeof last &&
                      std::fseek(file, -static_cast<long>(size), SEEK_END) == 0 &&
                      std::fread(last, 1, size, file) == size;
    std::fclose(file);
    return read && std::memcmp(last, end, size) == 0;
}

// One level of the pyramid: its size, and how much of the full picture one of its pixels covers.
struct Level {
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t scale;
    int number; // Deep Zoom's: 0 for the single pixel
};

// Every level, the full picture first, each half the one above (rounded up), down to one pixel
// for Deep Zoom and to one tile for IIIF, as libvips builds them.
std::vector<Level> pyramidLevels(PyramidFormat format, std::uint32_t width, std::uint32_t height,
                                 std::uint32_t tileSize) {
    std::vector<Level> levels;
    const std::uint32_t limit = format == PyramidFormat::Dzi ? 1 : tileSize;
    for (std::uint32_t w = width, h = height, scale = 1;; w = (w + 1) / 2, h = (h + 1) / 2) {
        levels.push_back(Level{w, h, scale, 0});
        if (w <= limit && h <= limit) {
            break;
        }
        scale *= 2;
    }
    for (std::size_t i = 0; i < levels.size(); ++i) {
        levels[i].number = static_cast<int>(levels.size() - 1 - i);
    }
    return levels;
}

// Tile (i, j) of a level: "roll_files/N/I_J.png", or IIIF's region and size,
// "roll/X,Y,W,H/SW,/0/default.png" (two levels may name one region and size: one file).
std::string tilePath(PyramidFormat format, const Level& level, std::uint32_t i, std::uint32_t j,
                     std::uint32_t tileSize, std::uint32_t width, std::uint32_t height) {
    if (format == PyramidFormat::Dzi) {
        return "roll_files/" + std::to_string(level.number) + "/" + std::to_string(i) + "_" +
               std::to_string(j) + ".png";
    }
    const std::uint64_t span = std::uint64_t{tileSize} * level.scale;
    const std::uint64_t x = i * span;
    const std::uint64_t y = j * span;
    const std::uint64_t w = std::min<std::uint64_t>(span, width - x);
    const std::uint64_t h = std::min<std::uint64_t>(span, height - y);
    const std::uint32_t shown = std::min(tileSize, level.width - i * tileSize);
    return "roll/" + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(w) + "," +
           std::to_string(h) + "/" + std::to_string(shown) + ",/0/default.png";
}

} // namespace

bool pyramidComplete(const std::string& base, PyramidFormat format, std::uint32_t width,
                     std::uint32_t height, int tileSize, std::string& missing) {
    const std::string folder = base.substr(0, base.find_last_of('/') + 1);
    const auto size = static_cast<std::uint32_t>(tileSize);
    const char* const descriptor = format == PyramidFormat::Dzi ? "roll.dzi" : "roll/info.json";
    const char* const descriptorEnd = format == PyramidFormat::Dzi ? "</Image>\n" : "}\n";
    if (!endsWith(folder + descriptor, descriptorEnd, std::strlen(descriptorEnd))) {
        missing = descriptor;
        return false;
    }
    for (const Level& level : pyramidLevels(format, width, height, size)) {
        for (std::uint32_t j = 0; j * size < level.height; ++j) {
            for (std::uint32_t i = 0; i * size < level.width; ++i) {
                const std::string tile = tilePath(format, level, i, j, size, width, height);
                if (!endsWith(folder + tile, PNG_END, sizeof PNG_END)) {
                    missing = tile;
                    return false;
                }
            }
        }
    }
    return true;
}
