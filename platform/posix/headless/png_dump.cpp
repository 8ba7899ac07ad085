// Saving the window area as a PNG, so a failing test leaves a picture of what it saw.
#include "platform/posix/headless/headless.h"

#include <cstdio>
#include <png.h>

namespace {

// libpng reports errors by jumping back to the setjmp here, so this function holds nothing
// that needs unwinding and changes no variable that lives across the jump.
bool writeImage(png_structp png, png_infop info, std::FILE* file,
                const std::vector<std::uint32_t>& pixels, int width, int height, png_byte* row) {
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t value =
                pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                       static_cast<std::size_t>(x)];
            png_byte* out = row + static_cast<std::size_t>(x) * 3;
            out[0] = static_cast<png_byte>(value >> 16);
            out[1] = static_cast<png_byte>(value >> 8);
            out[2] = static_cast<png_byte>(value);
        }
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    return true;
}

} // namespace

namespace headless {

bool savePng(const std::string& path) {
    const int width = areaWidth();
    const int height = areaHeight();
    const std::vector<std::uint32_t> pixels = areaPixels();
    if (width <= 0 || height <= 0) {
        return false;
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    std::vector<png_byte> row(static_cast<std::size_t>(width) * 3);
    const bool written =
        info != nullptr && writeImage(png, info, file, pixels, width, height, row.data());
    png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
    return std::fclose(file) == 0 && written;
}

} // namespace headless
