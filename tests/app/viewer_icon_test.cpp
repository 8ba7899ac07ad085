// The icons. The program's own, both forms made from the one text pixel map, must show the same
// picture, a roll's paper with holes in it; the desktop's .ico, rendered from the drawing, must
// hold every size with alpha.
#include "app/icon_pixels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

std::uint32_t little(const std::vector<std::uint8_t>& bytes, std::size_t at, int width) {
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) {
        value = value << 8 | bytes[at + static_cast<std::size_t>(i)];
    }
    return value;
}

struct IcoImage {
    unsigned size;
    std::size_t offset;
    std::size_t length;
};

// The directory: six bytes of header, then sixteen per image (a width byte of 0 means 256).
std::vector<IcoImage> directory(const std::vector<std::uint8_t>& ico) {
    std::vector<IcoImage> images;
    for (std::uint32_t i = 0; i < little(ico, 4, 2); ++i) {
        const std::size_t entry = 6 + 16 * std::size_t{i};
        const unsigned size = ico.at(entry) == 0 ? 256 : ico.at(entry);
        images.push_back({size, little(ico, entry + 12, 4), little(ico, entry + 8, 4)});
    }
    return images;
}

std::vector<std::uint8_t> readFile(const char* path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> makeIco() {
    char path[] = "/tmp/dulcivane-icon-XXXXXX";
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    close(fd);
    const std::string command =
        std::string(MAKE_ICON_PROGRAM) + " " + ICON_MAP_FILE + " --ico " + path;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::vector<std::uint8_t> bytes;
    if (FILE* file = std::fopen(path, "rb")) {
        int c = 0;
        while ((c = std::fgetc(file)) != EOF) {
            bytes.push_back(static_cast<std::uint8_t>(c));
        }
        std::fclose(file);
    }
    unlink(path);
    return bytes;
}

TEST(ViewerIcon, TheWindowsIconShowsTheSamePixelsAsTheLinuxOne) {
    const std::vector<std::uint8_t> ico = makeIco();
    // One 32 x 32 image of 16 colours: directory, bitmap header, palette, 4-bit rows, mask.
    ASSERT_EQ(ico.size(), 6u + 16 + 40 + 64 + 512 + 128);
    EXPECT_EQ(little(ico, 2, 2), 1u) << "an icon";
    EXPECT_EQ(little(ico, 4, 2), 1u) << "one image";
    EXPECT_EQ(ico[6], 32);
    EXPECT_EQ(ico[7], 32);
    EXPECT_EQ(ico[8], 16);
    EXPECT_EQ(little(ico, 12, 2), 4u) << "bits per pixel";
    EXPECT_EQ(little(ico, 14, 4), 744u);
    EXPECT_EQ(little(ico, 18, 4), 22u);
    EXPECT_EQ(little(ico, 22 + 8, 4), 64u) << "height covers colour rows and mask";

    const std::size_t palette = 22 + 40;
    const std::size_t rows = palette + 64;
    for (int y = 0; y < ICON_SIZE; ++y) {
        for (int x = 0; x < ICON_SIZE; ++x) {
            // Rows are stored bottom-up, two pixels a byte, the left one in the high half.
            const std::uint8_t pair = ico[rows + static_cast<std::size_t>(ICON_SIZE - 1 - y) * 16 +
                                          static_cast<std::size_t>(x / 2)];
            const unsigned index = x % 2 == 0 ? pair >> 4 : pair & 0x0F;
            const std::uint32_t colour = little(ico, palette + index * 4, 3);
            ASSERT_EQ(0xFF000000u | colour, ICON_PIXELS[y * ICON_SIZE + x])
                << "pixel (" << x << ", " << y << ")";
        }
    }
    for (std::size_t i = rows + 512; i < ico.size(); ++i) {
        ASSERT_EQ(ico[i], 0) << "the mask leaves every pixel opaque";
    }
}

TEST(ViewerIcon, IsBlackHolesWithGreyEdgesOnWhitePaper) {
    std::set<std::uint32_t> colours(ICON_PIXELS, ICON_PIXELS + ICON_SIZE * ICON_SIZE);
    EXPECT_LE(colours.size(), 16u);
    EXPECT_TRUE(colours.count(0xFFFFFFFF)) << "white";
    EXPECT_TRUE(colours.count(0xFF000000)) << "black";
    EXPECT_TRUE(colours.count(0xFF808080)) << "grey";
    EXPECT_EQ(ICON_PIXELS[0], 0xFFFFFFFFu) << "the paper reaches the corner";
    // Every hole is edged: no black pixel touches white.
    for (int y = 0; y < ICON_SIZE; ++y) {
        for (int x = 0; x < ICON_SIZE; ++x) {
            if (ICON_PIXELS[y * ICON_SIZE + x] != 0xFF000000) {
                continue;
            }
            for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                const int nx = x + dx;
                const int ny = y + dy;
                if (nx >= 0 && ny >= 0 && nx < ICON_SIZE && ny < ICON_SIZE) {
                    EXPECT_NE(ICON_PIXELS[ny * ICON_SIZE + nx], 0xFFFFFFFFu)
                        << "black at (" << x << ", " << y << ") meets white";
                }
            }
        }
    }
}

TEST(ViewerIcon, TheDesktopIconHoldsEverySizeWithAlpha) {
    const std::vector<std::uint8_t> ico = readFile(DESKTOP_ICON_FILE);
    ASSERT_GT(ico.size(), 6u) << DESKTOP_ICON_FILE;
    EXPECT_EQ(little(ico, 2, 2), 1u) << "an icon";
    std::set<unsigned> sizes;
    for (const IcoImage& image : directory(ico)) {
        sizes.insert(image.size);
        ASSERT_LE(image.offset + image.length, ico.size()) << image.size;
        if (image.size == 256) {
            EXPECT_EQ(little(ico, image.offset, 4), 0x474E5089u) << "the largest is stored as PNG";
            continue;
        }
        // A bitmap: its header says 32 bits a pixel, twice the height for colour rows and mask.
        EXPECT_EQ(little(ico, image.offset, 4), 40u) << image.size;
        EXPECT_EQ(little(ico, image.offset + 8, 4), 2 * image.size);
        EXPECT_EQ(little(ico, image.offset + 14, 2), 32u) << image.size;
    }
    EXPECT_EQ(sizes, (std::set<unsigned>{16, 32, 48, 64, 128, 256}));
}

} // namespace
