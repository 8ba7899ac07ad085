// Build tool: turns the icon's text pixel map into the Windows .ico (32 x 32, 16 colours) and
// into a C++ source with the same pixels for the Linux platform, so that nothing binary is kept
// in the repository.
//
//   make_icon ICON.txt --ico OUT.ico
//   make_icon ICON.txt --pixels OUT.cpp
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int SIZE = 32;
constexpr int COLOURS = 16;

struct IconMap {
    char symbols[COLOURS];
    std::uint32_t colours[COLOURS];  // 0xRRGGBB
    std::uint8_t pixels[SIZE][SIZE]; // palette indices, top row first
};

bool fail(const char* what, int lineNumber) {
    std::fprintf(stderr, "make_icon: line %d: %s\n", lineNumber, what);
    return false;
}

std::string trimmed(std::string line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.pop_back();
    }
    return line;
}

int paletteIndex(const IconMap& map, int count, char symbol) {
    for (int i = 0; i < count; ++i) {
        if (map.symbols[i] == symbol) {
            return i;
        }
    }
    return -1;
}

// Lines starting with '#' are comments. The 16 palette lines ("c RRGGBB label") come first,
// then a blank line, then 32 rows of 32 palette characters.
bool readMap(const char* path, IconMap* map) {
    FILE* file = std::fopen(path, "r");
    if (file == nullptr) {
        std::fprintf(stderr, "make_icon: cannot open %s\n", path);
        return false;
    }
    std::vector<std::string> lines;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, file) != nullptr) {
        lines.push_back(trimmed(buffer));
    }
    std::fclose(file);

    int colours = 0;
    int rows = 0;
    bool inPixels = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const int number = static_cast<int>(i) + 1;
        if (!line.empty() && line[0] == '#') {
            continue;
        }
        if (!inPixels) {
            if (line.empty()) {
                if (colours != COLOURS) {
                    return fail("the palette must have 16 colours", number);
                }
                inPixels = true;
                continue;
            }
            unsigned rgb = 0;
            char symbol = 0;
            if (colours == COLOURS || std::sscanf(line.c_str(), "%c %6x", &symbol, &rgb) != 2 ||
                symbol == ' ' || paletteIndex(*map, colours, symbol) >= 0) {
                return fail("expected a new palette character and RRGGBB", number);
            }
            map->symbols[colours] = symbol;
            map->colours[colours] = rgb;
            ++colours;
            continue;
        }
        if (rows == SIZE) {
            if (!line.empty()) {
                return fail("more than 32 rows", number);
            }
            continue;
        }
        if (line.size() != SIZE) {
            return fail("a row must have 32 pixels", number);
        }
        for (int x = 0; x < SIZE; ++x) {
            const int index = paletteIndex(*map, COLOURS, line[static_cast<std::size_t>(x)]);
            if (index < 0) {
                return fail("a pixel names no palette colour", number);
            }
            map->pixels[rows][x] = static_cast<std::uint8_t>(index);
        }
        ++rows;
    }
    if (rows != SIZE) {
        return fail("fewer than 32 rows", static_cast<int>(lines.size()));
    }
    return true;
}

void putLittle(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

// One 4-bit image: its bitmap header (twice the height, for the colour and mask halves), the
// palette, the colour rows bottom-up and an all-opaque mask.
std::vector<std::uint8_t> icoBytes(const IconMap& map) {
    constexpr std::uint32_t HEADER = 40;
    constexpr std::uint32_t PALETTE = COLOURS * 4;
    constexpr std::uint32_t COLOUR_ROWS = SIZE * SIZE / 2;
    constexpr std::uint32_t MASK_ROWS = SIZE * SIZE / 8;
    constexpr std::uint32_t IMAGE = HEADER + PALETTE + COLOUR_ROWS + MASK_ROWS;
    constexpr std::uint32_t IMAGE_OFFSET = 6 + 16;

    std::vector<std::uint8_t> out;
    putLittle(out, 0, 2); // reserved
    putLittle(out, 1, 2); // an icon
    putLittle(out, 1, 2); // one image
    out.push_back(SIZE);
    out.push_back(SIZE);
    out.push_back(COLOURS);
    out.push_back(0);
    putLittle(out, 1, 2); // planes
    putLittle(out, 4, 2); // bits per pixel
    putLittle(out, IMAGE, 4);
    putLittle(out, IMAGE_OFFSET, 4);

    putLittle(out, HEADER, 4);
    putLittle(out, SIZE, 4);
    putLittle(out, SIZE * 2, 4);
    putLittle(out, 1, 2);
    putLittle(out, 4, 2);
    putLittle(out, 0, 4); // uncompressed
    putLittle(out, COLOUR_ROWS + MASK_ROWS, 4);
    putLittle(out, 0, 4);
    putLittle(out, 0, 4);
    putLittle(out, COLOURS, 4);
    putLittle(out, 0, 4);
    for (const std::uint32_t rgb : map.colours) {
        out.push_back(static_cast<std::uint8_t>(rgb));
        out.push_back(static_cast<std::uint8_t>(rgb >> 8));
        out.push_back(static_cast<std::uint8_t>(rgb >> 16));
        out.push_back(0);
    }
    for (int y = SIZE - 1; y >= 0; --y) {
        for (int x = 0; x < SIZE; x += 2) {
            out.push_back(static_cast<std::uint8_t>(map.pixels[y][x] << 4 | map.pixels[y][x + 1]));
        }
    }
    out.insert(out.end(), MASK_ROWS, 0);
    return out;
}

bool writeBytes(const std::vector<std::uint8_t>& bytes, const char* path) {
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "make_icon: cannot write %s\n", path);
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

bool writeIco(const IconMap& map, const char* path) {
    return writeBytes(icoBytes(map), path);
}

// Opaque 0xAARRGGBB words, top row first, as the Linux platform takes them.
bool writePixels(const IconMap& map, const char* path) {
    FILE* file = std::fopen(path, "w");
    if (file == nullptr) {
        std::fprintf(stderr, "make_icon: cannot write %s\n", path);
        return false;
    }
    std::fprintf(file, "// Made by make_icon from resources/icon.txt; do not edit.\n");
    std::fprintf(file, "#include \"app/icon_pixels.h\"\n\n");
    std::fprintf(file, "const std::uint32_t ICON_PIXELS[ICON_SIZE * ICON_SIZE] = {\n");
    for (int y = 0; y < SIZE; ++y) {
        std::fprintf(file, "   ");
        for (int x = 0; x < SIZE; ++x) {
            std::fprintf(file, " 0x%08X,", 0xFF000000u | map.colours[map.pixels[y][x]]);
        }
        std::fprintf(file, "\n");
    }
    std::fprintf(file, "};\n");
    return std::fclose(file) == 0;
}

} // namespace

int main(int argc, char** argv) {
    static IconMap map{};
    if (argc != 4 ||
        (std::strcmp(argv[2], "--ico") != 0 && std::strcmp(argv[2], "--pixels") != 0)) {
        std::fprintf(stderr, "usage: make_icon ICON.txt --ico OUT.ico | --pixels OUT.cpp\n");
        return 2;
    }
    if (!readMap(argv[1], &map)) {
        return 1;
    }
    const bool ico = std::strcmp(argv[2], "--ico") == 0;
    return (ico ? writeIco(map, argv[3]) : writePixels(map, argv[3])) ? 0 : 1;
}
