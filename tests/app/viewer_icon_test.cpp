// The icon: the Windows .ico and the Linux window pixels, both rendered from the one drawing, must
// show the same picture, with alpha, and that picture is a roll's paper with holes in it.
#include "app/icon_pixels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>
#include <vector>

namespace {

std::uint32_t little(const std::vector<std::uint8_t>& bytes, std::size_t at, int width) {
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) {
        value = value << 8 | bytes.at(at + static_cast<std::size_t>(i));
    }
    return value;
}

std::vector<std::uint8_t> readIco() {
    std::ifstream file(ICON_FILE, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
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

std::uint8_t alpha(std::uint32_t pixel) {
    return static_cast<std::uint8_t>(pixel >> 24);
}

std::uint32_t pixelAt(int x, int y) {
    return ICON_PIXELS[y * ICON_SIZE + x];
}

TEST(ViewerIcon, TheWindowsIconHoldsEverySizeWithAlpha) {
    const std::vector<std::uint8_t> ico = readIco();
    ASSERT_GT(ico.size(), 6u) << ICON_FILE;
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

TEST(ViewerIcon, TheWindowsIconShowsTheSamePixelsAsTheLinuxOne) {
    const std::vector<std::uint8_t> ico = readIco();
    std::size_t at = 0;
    for (const IcoImage& image : directory(ico)) {
        at = image.size == 32 ? image.offset : at;
    }
    ASSERT_NE(at, 0u) << "no 32 pixel image";
    const std::size_t rows = at + 40;
    const std::size_t mask = rows + ICON_SIZE * ICON_SIZE * 4;
    for (int y = 0; y < ICON_SIZE; ++y) {
        for (int x = 0; x < ICON_SIZE; ++x) {
            // Rows are stored bottom-up as B, G, R, A bytes; mask rows are 32 bits, high bit left.
            const std::size_t row = static_cast<std::size_t>(ICON_SIZE - 1 - y);
            const std::uint32_t stored =
                little(ico, rows + (row * ICON_SIZE + std::size_t(x)) * 4, 4);
            ASSERT_EQ(stored, pixelAt(x, y)) << "pixel (" << x << ", " << y << ")";
            const bool masked = (ico.at(mask + row * 4 + std::size_t(x / 8)) >> (7 - x % 8)) & 1;
            if (alpha(stored) == 0 || alpha(stored) == 255) {
                ASSERT_EQ(masked, alpha(stored) == 0) << "mask at (" << x << ", " << y << ")";
            }
        }
    }
}

TEST(ViewerIcon, IsBlackHolesWithGreyEdgesOnWhitePaperAroundWhichAllIsTransparent) {
    constexpr std::uint32_t WHITE = 0xFFFFFFFF;
    constexpr std::uint32_t BLACK = 0xFF000000;
    const std::set<std::uint32_t> colours(ICON_PIXELS, ICON_PIXELS + ICON_SIZE * ICON_SIZE);
    EXPECT_TRUE(colours.count(WHITE)) << "white";
    EXPECT_TRUE(colours.count(BLACK)) << "black";
    EXPECT_TRUE(colours.count(0xFF808080)) << "grey";
    for (const auto& [x, y] : {std::pair{0, 0}, {31, 0}, {0, 31}, {31, 31}, {0, 16}, {16, 0}}) {
        EXPECT_EQ(alpha(pixelAt(x, y)), 0) << "(" << x << ", " << y << ") is not transparent";
    }
    for (int y = 0; y < ICON_SIZE; ++y) {
        for (int x = 0; x < ICON_SIZE; ++x) {
            // The paper is whole: nothing shows through inside its edge.
            if (x >= 3 && x < 29 && y >= 2 && y < 30) {
                EXPECT_EQ(alpha(pixelAt(x, y)), 255) << "(" << x << ", " << y << ") shows through";
            }
            if (pixelAt(x, y) != BLACK) {
                continue;
            }
            // Every hole is edged: no black pixel touches white.
            for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                const int nx = x + dx;
                const int ny = y + dy;
                if (nx >= 0 && ny >= 0 && nx < ICON_SIZE && ny < ICON_SIZE) {
                    EXPECT_NE(pixelAt(nx, ny), WHITE)
                        << "black at (" << x << ", " << y << ") meets white";
                }
            }
        }
    }
}

} // namespace
