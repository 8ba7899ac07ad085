// PNG files read back in the tests, as 8-bit grey pictures.
#pragma once

#include "tests/support/files.h"

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <vector>

struct Picture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> grey;
};

// Any PNG as 8-bit grey (a colour one is converted); an unreadable file gives an empty picture.
inline Picture readPng(const fs::path& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Picture picture;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        return picture;
    }
    image.format = PNG_FORMAT_GRAY;
    picture.grey.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, picture.grey.data(), 0, nullptr) == 0) {
        png_image_free(&image);
        return Picture{};
    }
    picture.width = image.width;
    picture.height = image.height;
    return picture;
}

inline void ignorePngWarning(png_structp png, png_const_charp message) {
    (void)png, (void)message;
}

// libpng jumps here on an error; picture lives in the caller, so the jump leaves it intact.
inline bool readPngRows(png_structp png, png_infop info, FILE* stream, Picture& picture) {
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    png_init_io(png, stream);
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_read_info(png, info);
    if (png_get_color_type(png, info) != PNG_COLOR_TYPE_GRAY || png_get_bit_depth(png, info) != 8) {
        return false;
    }
    picture.width = png_get_image_width(png, info);
    picture.height = png_get_image_height(png, info);
    picture.grey.resize(std::size_t{picture.width} * picture.height);
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        png_read_row(png, picture.grey.data() + std::size_t{y} * picture.width, nullptr);
    }
    png_read_end(png, nullptr);
    return true;
}

// Reads an 8-bit grey PNG of any height PNG allows (libpng's own limit is a million rows);
// anything else, or an unreadable file, gives an empty picture.
inline Picture readGreyPng(const fs::path& path) {
    Picture picture;
    FILE* const stream = std::fopen(path.c_str(), "rb");
    if (stream == nullptr) {
        return picture;
    }
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, ignorePngWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr || !readPngRows(png, info, stream, picture)) {
        picture = Picture{};
    }
    png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
    std::fclose(stream);
    return picture;
}
