// Build tool: turns the 32 pixel rendering of the icon into a C++ source holding its pixels, for
// the Linux platform, which takes the program's icon as words rather than as a resource.
//
//   make_icon_pixels ICON-32.png OUT.cpp
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr unsigned SIZE = 32;

bool readPixels(const char* path, std::vector<std::uint32_t>* pixels) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path) == 0) {
        std::fprintf(stderr, "make_icon_pixels: %s: %s\n", path, image.message);
        return false;
    }
    if (image.width != SIZE || image.height != SIZE) {
        std::fprintf(stderr, "make_icon_pixels: %s is not 32 x 32\n", path);
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_RGBA; // straight alpha, not premultiplied
    std::vector<std::uint8_t> rgba(SIZE * SIZE * 4);
    if (png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr) == 0) {
        std::fprintf(stderr, "make_icon_pixels: %s: %s\n", path, image.message);
        return false;
    }
    pixels->clear();
    for (std::size_t at = 0; at < rgba.size(); at += 4) {
        pixels->push_back(std::uint32_t{rgba[at + 3]} << 24 | std::uint32_t{rgba[at]} << 16 |
                          std::uint32_t{rgba[at + 1]} << 8 | rgba[at + 2]);
    }
    return true;
}

bool writeSource(const std::vector<std::uint32_t>& pixels, const char* path) {
    FILE* file = std::fopen(path, "w");
    if (file == nullptr) {
        std::fprintf(stderr, "make_icon_pixels: cannot write %s\n", path);
        return false;
    }
    std::fprintf(file, "// Made by make_icon_pixels from resources/dulcivane.svg; do not edit.\n");
    std::fprintf(file, "#include \"app/icon_pixels.h\"\n\n");
    std::fprintf(file, "const std::uint32_t ICON_PIXELS[ICON_SIZE * ICON_SIZE] = {\n");
    for (unsigned y = 0; y < SIZE; ++y) {
        std::fprintf(file, "   ");
        for (unsigned x = 0; x < SIZE; ++x) {
            std::fprintf(file, " 0x%08X,", pixels[y * SIZE + x]);
        }
        std::fprintf(file, "\n");
    }
    std::fprintf(file, "};\n");
    return std::fclose(file) == 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_icon_pixels ICON-32.png OUT.cpp\n");
        return 2;
    }
    std::vector<std::uint32_t> pixels;
    return readPixels(argv[1], &pixels) && writeSource(pixels, argv[2]) ? 0 : 1;
}
