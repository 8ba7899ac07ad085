// The PNG writer over libpng. Each call that can fail sets its own jump target and holds no
// object that needs destroying, so the jump skips nothing.
#include "tools/velm/png_writer.h"

#include <png.h>

namespace {

// libpng's own handlers print and then jump; velm prints one sentence of its own instead.
void onPngError(png_structp png, png_const_charp message) {
    (void)message;
    png_longjmp(png, 1);
}

void onPngWarning(png_structp png, png_const_charp message) {
    (void)png, (void)message;
}

png_structp pngOf(PngWriter& writer) {
    return static_cast<png_structp>(writer.png);
}

png_infop infoOf(PngWriter& writer) {
    return static_cast<png_infop>(writer.info);
}

} // namespace

bool beginPng(PngWriter& writer, std::FILE* stream, std::uint32_t width, std::uint32_t height) {
    writer = PngWriter{};
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, onPngError, onPngWarning);
    if (png == nullptr) {
        return false;
    }
    writer.png = png;
    writer.info = png_create_info_struct(png);
    if (writer.info == nullptr) {
        return false;
    }
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    png_init_io(png, stream);
    // libpng's default limits (a million rows) are below a whole roll at zoom 1; PNG holds 2^31
    // - 1.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_set_IHDR(png, infoOf(writer), width, height, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, infoOf(writer));
    return true;
}

bool writePngRow(PngWriter& writer, const std::uint8_t* row) {
    png_structp png = pngOf(writer);
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    png_write_row(png, row);
    return true;
}

bool endPng(PngWriter& writer) {
    png_structp png = pngOf(writer);
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    png_write_end(png, nullptr);
    return true;
}

void releasePng(PngWriter& writer) {
    if (writer.png == nullptr) {
        return;
    }
    png_structp png = pngOf(writer);
    png_infop info = infoOf(writer);
    writer.png = nullptr;
    writer.info = nullptr;
    png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
}
