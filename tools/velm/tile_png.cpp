// Tiles to PNG through libpng, written into a growing buffer rather than a stream.
#include "tools/velm/tile_png.h"

#include <png.h>

namespace {

void onPngError(png_structp png, png_const_charp message) {
    (void)message;
    png_longjmp(png, 1);
}

void onPngWarning(png_structp png, png_const_charp message) {
    (void)png, (void)message;
}

void appendBytes(png_structp png, png_bytep data, png_size_t size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

void flushNothing(png_structp png) {
    (void)png;
}

// Everything that can jump in one function that holds no object needing destruction.
bool writeRows(png_structp png, png_infop info, const std::uint8_t* const* rows,
               std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t>& out) {
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    png_set_write_fn(png, &out, appendBytes, flushNothing);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_write_info(png, info);
    for (std::uint32_t y = 0; y < height; ++y) {
        png_write_row(png, rows[y]);
    }
    png_write_end(png, nullptr);
    return true;
}

} // namespace

bool encodeGreyPng(const std::uint8_t* const* rows, std::uint32_t width, std::uint32_t height,
                   std::vector<std::uint8_t>& png) {
    png.clear();
    png_structp writer =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, onPngError, onPngWarning);
    if (writer == nullptr) {
        return false;
    }
    png_infop info = png_create_info_struct(writer);
    const bool written = info != nullptr && writeRows(writer, info, rows, width, height, png);
    png_destroy_write_struct(&writer, info != nullptr ? &info : nullptr);
    return written;
}
