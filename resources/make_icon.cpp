// Build tool: turns the icon's text pixel map into the Windows .ico (32 x 32, 16 colours) and
// into a C++ source with the same pixels for the Linux platform, so that nothing binary is kept
// in the repository.
//
//   make_icon ICON.txt --ico OUT.ico
//   make_icon ICON.txt --pixels OUT.cpp
//   make_icon ICON.txt --png SIZE OUT.png   (SIZE 16 to 256; the desktop's icon sizes)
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

// PNG needs CRC-32 over each chunk and Adler-32 over the zlib stream; the pixel data goes in
// stored (uncompressed) deflate blocks, which keeps this tool free of any library.
std::uint32_t crc32Of(const std::uint8_t* data, std::size_t size, std::uint32_t crc) {
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

void putBig(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

void putChunk(std::vector<std::uint8_t>& out, const char* type,
              const std::vector<std::uint8_t>& data) {
    putBig(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    putBig(out, crc32Of(out.data() + start, out.size() - start, 0));
}

// The map scaled to size x size as opaque RGB, by nearest neighbour: each output pixel takes the
// source pixel under its centre, so no colour outside the palette appears at any size.
std::vector<std::uint8_t> pngBytes(const IconMap& map, int size) {
    std::vector<std::uint8_t> raw;
    for (int y = 0; y < size; ++y) {
        raw.push_back(0); // no row filter
        for (int x = 0; x < size; ++x) {
            const int sourceY = (2 * y + 1) * SIZE / (2 * size);
            const int sourceX = (2 * x + 1) * SIZE / (2 * size);
            const std::uint32_t rgb = map.colours[map.pixels[sourceY][sourceX]];
            raw.push_back(static_cast<std::uint8_t>(rgb >> 16));
            raw.push_back(static_cast<std::uint8_t>(rgb >> 8));
            raw.push_back(static_cast<std::uint8_t>(rgb));
        }
    }

    std::vector<std::uint8_t> zlib = {0x78, 0x01};
    constexpr std::size_t BLOCK = 65535;
    for (std::size_t at = 0; at < raw.size(); at += BLOCK) {
        const std::size_t length = std::min(BLOCK, raw.size() - at);
        zlib.push_back(at + length == raw.size() ? 1 : 0);
        putLittle(zlib, static_cast<std::uint32_t>(length), 2);
        putLittle(zlib, static_cast<std::uint32_t>(~length & 0xFFFF), 2);
        zlib.insert(zlib.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                    raw.begin() + static_cast<std::ptrdiff_t>(at + length));
    }
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (const std::uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    putBig(zlib, b << 16 | a);

    std::vector<std::uint8_t> header;
    putBig(header, static_cast<std::uint32_t>(size));
    putBig(header, static_cast<std::uint32_t>(size));
    header.insert(header.end(), {8, 2, 0, 0, 0}); // 8-bit RGB, no interlace

    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    putChunk(out, "IHDR", header);
    putChunk(out, "IDAT", zlib);
    putChunk(out, "IEND", {});
    return out;
}

} // namespace

int main(int argc, char** argv) {
    static IconMap map{};
    if (argc == 5 && std::strcmp(argv[2], "--png") == 0) {
        const int size = std::atoi(argv[3]);
        if (size < 16 || size > 256) {
            std::fprintf(stderr, "make_icon: the PNG size must be 16 to 256\n");
            return 2;
        }
        return readMap(argv[1], &map) && writeBytes(pngBytes(map, size), argv[4]) ? 0 : 1;
    }
    if (argc != 4 ||
        (std::strcmp(argv[2], "--ico") != 0 && std::strcmp(argv[2], "--pixels") != 0)) {
        std::fprintf(stderr, "usage: make_icon ICON.txt --ico OUT.ico | --pixels OUT.cpp | "
                             "--png SIZE OUT.png\n");
        return 2;
    }
    if (!readMap(argv[1], &map)) {
        return 1;
    }
    const bool ico = std::strcmp(argv[2], "--ico") == 0;
    return (ico ? writeIco(map, argv[3]) : writePixels(map, argv[3])) ? 0 : 1;
}
