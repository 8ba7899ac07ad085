// The row renderer against a plain per-pixel reference: runs expanded pixel by pixel, blocks
// counted one source pixel at a time, levels from the ramp table written out here.
#include "display/row_renderer.h"
#include "scan/scan_format.h"
#include "tests/support/scan_builder.h"

#include <random>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#define SCANNER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SCANNER_ASAN 1
#endif
#endif
#ifdef SCANNER_ASAN
#include <sanitizer/asan_interface.h>
#define POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
#else
#define POISON(address, size) ((void)(address), (void)(size))
#define UNPOISON(address, size) ((void)(address), (void)(size))
#endif

namespace {

// Grey level per count of on pixels in a block, per zoom.
const std::vector<std::vector<std::uint32_t>> LEVELS = {
    {},
    {0, 255},
    {0, 128, 181, 221, 255},
    {0, 84, 119, 147, 170, 190, 208, 225, 241, 255},
    {0, 64, 90, 111, 128, 143, 156, 169, 181, 192, 202, 212, 221, 230, 239, 247, 255},
};

std::uint32_t greyPixel(std::uint32_t level) {
    return level << 16 | level << 8 | level;
}

constexpr std::uint32_t UNTOUCHED = 0xDEADBEEF;

enum class Layout { Single, Twin, BiColour };

HeaderFields headerFor(Layout layout, std::uint16_t scanWidth, std::size_t lineCount) {
    HeaderFields fields;
    fields.qualifier = 300;
    fields.formatFlagsWord = layout == Layout::Twin       ? 0x24
                             : layout == Layout::BiColour ? 0x44
                                                          : 0x04;
    fields.scanWidth = scanWidth;
    fields.lineCount = static_cast<std::uint32_t>(lineCount);
    return fields;
}

// One line, pixel by pixel: each run appends its pixels; a half ends once it has taken its
// width or the line is full; whatever lies past the line's length is cut off.
std::vector<bool> expandLine(const Runs& runs, std::uint32_t lineLength, Layout layout) {
    std::vector<bool> pixels;
    std::size_t next = 0;
    auto half = [&](bool on, std::uint32_t width) {
        std::uint32_t taken = 0;
        while (taken < width && pixels.size() < lineLength && next < runs.size()) {
            pixels.insert(pixels.end(), runs[next], on);
            taken += runs[next];
            ++next;
            on = !on;
        }
    };
    if (layout == Layout::Single) {
        half(false, lineLength);
    } else {
        half(false, lineLength / 2);
        half(layout == Layout::Twin, lineLength / 2);
    }
    pixels.resize(lineLength, false);
    return pixels;
}

// Runs of a single-array line, starting with an off run.
Runs encode(const std::vector<bool>& pixels) {
    Runs runs;
    bool on = false;
    std::size_t x = 0;
    while (x < pixels.size()) {
        std::uint16_t n = 0;
        while (x < pixels.size() && pixels[x] == on) {
            ++n;
            ++x;
        }
        runs.push_back(n);
        on = !on;
    }
    return runs;
}

struct Image {
    std::uint32_t width = 0;
    std::vector<std::vector<bool>> lines;
};

// The ring as the rules describe it: screen row r in slot r % ringHeight, column c showing the
// block c when it lies wholly inside the image, FILL_GREY everywhere else.
void referenceRows(const Image& image, std::uint32_t verticalPosition, std::uint32_t top,
                   std::uint32_t count, std::uint32_t ringWidth, std::uint32_t ringHeight,
                   std::uint32_t zoom, std::vector<std::uint32_t>& ring) {
    const auto height = static_cast<std::uint32_t>(image.lines.size());
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t screenRow = verticalPosition / zoom + top + i;
        const std::uint32_t first = screenRow * zoom;
        for (std::uint32_t c = 0; c < ringWidth; ++c) {
            std::uint32_t pixel = FILL_GREY;
            if (first < height && (c + 1) * zoom <= image.width) {
                std::uint32_t on = 0;
                for (std::uint32_t y = first; y < first + zoom && y < height; ++y) {
                    for (std::uint32_t x = c * zoom; x < (c + 1) * zoom; ++x) {
                        on += image.lines[y][x] ? 1 : 0;
                    }
                }
                pixel = greyPixel(LEVELS[zoom][on]);
            }
            ring[std::size_t{screenRow % ringHeight} * ringWidth + c] = pixel;
        }
    }
}

class RowRenderer : public ScanFixture {
  protected:
    // Opens the scan and keeps its pixels for the reference.
    void load(Layout layout, std::uint16_t scanWidth, const std::vector<Runs>& lines) {
        const ScanResult result =
            open(buildScan(headerFor(layout, scanWidth, lines.size()), lines));
        ASSERT_EQ(result.error, ScanError::None) << scanErrorText(result.error);
        image.width = result.lineLength;
        image.lines.clear();
        for (const Runs& runs : lines) {
            image.lines.push_back(expandLine(runs, result.lineLength, layout));
        }
    }

    std::vector<std::uint32_t> render(std::uint32_t verticalPosition, std::uint32_t top,
                                      std::uint32_t count, std::uint32_t ringWidth,
                                      std::uint32_t ringHeight, std::uint32_t zoom) {
        std::vector<std::uint32_t> ring(std::size_t{ringWidth} * ringHeight, UNTOUCHED);
        renderRows(verticalPosition, top, count, ringWidth, ringHeight, image.width,
                   static_cast<std::uint32_t>(image.lines.size()), zoom, ring.data());
        return ring;
    }

    std::vector<std::uint32_t> expected(std::uint32_t verticalPosition, std::uint32_t top,
                                        std::uint32_t count, std::uint32_t ringWidth,
                                        std::uint32_t ringHeight, std::uint32_t zoom) const {
        std::vector<std::uint32_t> ring(std::size_t{ringWidth} * ringHeight, UNTOUCHED);
        referenceRows(image, verticalPosition, top, count, ringWidth, ringHeight, zoom, ring);
        return ring;
    }

    Image image;
};

TEST(GreyRamps, HoldTheLevelsAsGreyPixels) {
    for (std::uint32_t zoom = 1; zoom <= 4; ++zoom) {
        ASSERT_EQ(LEVELS[zoom].size(), zoom * zoom + 1);
        for (std::uint32_t i = 0; i <= zoom * zoom; ++i) {
            EXPECT_EQ(GREY_RAMPS[zoom][i], greyPixel(LEVELS[zoom][i])) << zoom << " " << i;
        }
    }
}

// Block c of a one-row scan holds c on pixels, so one row shows the whole ramp of its zoom.
TEST_F(RowRenderer, EveryRampEntryAtEachZoom) {
    for (std::uint32_t zoom = 1; zoom <= 4; ++zoom) {
        const std::uint32_t blocks = zoom * zoom + 1;
        std::vector<std::vector<bool>> pixels(zoom, std::vector<bool>(blocks * zoom, false));
        for (std::uint32_t c = 0; c < blocks; ++c) {
            for (std::uint32_t k = 0; k < c; ++k) {
                pixels[k / zoom][c * zoom + k % zoom] = true;
            }
        }
        std::vector<Runs> lines;
        for (const auto& line : pixels) {
            lines.push_back(encode(line));
        }
        load(Layout::Single, static_cast<std::uint16_t>(blocks * zoom), lines);
        const auto ring = render(0, 0, 1, blocks + 2, 1, zoom);
        for (std::uint32_t c = 0; c < blocks; ++c) {
            EXPECT_EQ(ring[c], greyPixel(LEVELS[zoom][c])) << "zoom " << zoom << " block " << c;
        }
        EXPECT_EQ(ring[blocks], FILL_GREY);
        EXPECT_EQ(ring[blocks + 1], FILL_GREY);
    }
}

TEST_F(RowRenderer, PartialLastRowSumsOnlyTheLinesItHas) {
    load(Layout::Single, 8, std::vector<Runs>(9, Runs{0, 8}));
    const auto ring = render(0, 0, 4, 2, 4, 4);
    const std::uint32_t white = greyPixel(255);
    const std::vector<std::uint32_t> rows = {white,          white,          white,     white,
                                             greyPixel(128), greyPixel(128), FILL_GREY, FILL_GREY};
    EXPECT_EQ(ring, rows);
}

TEST_F(RowRenderer, ColumnsOfAnIncompleteBlockNeverShow) {
    // 10 pixels at zoom 4: two columns; the last two source columns are on but never shown.
    load(Layout::Single, 10, {{8, 2}, {0, 10}, {0, 10}, {0, 10}});
    const auto ring = render(0, 0, 1, 4, 1, 4);
    const std::vector<std::uint32_t> row = {greyPixel(221), greyPixel(221), FILL_GREY, FILL_GREY};
    EXPECT_EQ(ring, row);
}

// A line of length 10 and what it shows at zoom 1: '#' on, '.' off, '?' anything else.
struct LineCase {
    const char* name;
    Layout layout;
    Runs runs;
    const char* pixels;
};

template <class Value>
std::string picture(const std::vector<Value>& values, std::size_t count, Value on, Value off) {
    std::string shown;
    for (std::size_t i = 0; i < count; ++i) {
        shown += values[i] == on ? '#' : values[i] == off ? '.' : '?';
    }
    return shown;
}

// Paired lines have halves of width 5.
class PairedLayouts : public RowRenderer, public ::testing::WithParamInterface<LineCase> {};

TEST_P(PairedLayouts, HalvesDecodeSideBySide) {
    const LineCase& c = GetParam();
    load(c.layout, c.layout == Layout::Single ? 10 : 5, {c.runs});
    const auto ring = render(0, 0, 1, 10, 1, 1);
    EXPECT_EQ(picture(ring, 10, greyPixel(255), 0u), c.pixels);
    EXPECT_EQ(ring, expected(0, 0, 1, 10, 1, 1)); // and the reference agrees
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, PairedLayouts, ::testing::Values(
    //       name                    layout             runs                  pixels
    LineCase{"TwinOffThenOn",        Layout::Twin,      {5, 5},               ".....#####"},
    LineCase{"BiColourBothOff",      Layout::BiColour,  {5, 5},               ".........."},
    LineCase{"TwinRunCrossesMiddle", Layout::Twin,      {3, 4, 3},            "...#######"},
    LineCase{"BiColourCrosses",      Layout::BiColour,  {3, 4, 3},            "...####..."},
    LineCase{"TwinFirstHalfFillsL",  Layout::Twin,      {0, 10},              "##########"},
    LineCase{"BiColourFirstFillsL",  Layout::BiColour,  {0, 10},              "##########"},
    LineCase{"TwinZeroAfterHalf",    Layout::Twin,      {5, 0, 5},            ".........."},
    LineCase{"BiColourZeroAfterHalf",Layout::BiColour,  {5, 0, 5},            ".....#####"},
    LineCase{"TwinZerosInsideHalves",Layout::Twin,      {0, 2, 3, 1, 0, 4},   "##...#####"},
    LineCase{"SingleZeroThenAllOn",  Layout::Single,    {0, 10},              "##########"},
    LineCase{"SingleZeroRuns",       Layout::Single,    {0, 5, 0, 5},         "##########"}
), CaseName());
// clang-format on

TEST_F(RowRenderer, EmptyBandOrRingLeavesPixelsUntouched) {
    load(Layout::Single, 4, {{0, 4}});
    const std::uint32_t bands[][3] = {{0, 4, 2}, {1, 0, 2}, {1, 4, 0}}; // count, width, height
    for (const auto& band : bands) {
        std::vector<std::uint32_t> ring(8, UNTOUCHED);
        renderRows(0, 0, band[0], band[1], band[2], 4, 1, 1, ring.data());
        EXPECT_EQ(ring, std::vector<std::uint32_t>(8, UNTOUCHED));
    }
}

TEST_F(RowRenderer, NoScanIsAllFill) {
    for (std::uint32_t zoom = 1; zoom <= 4; ++zoom) {
        std::vector<std::uint32_t> ring(6 * 3, UNTOUCHED);
        renderRows(40, 0, 3, 6, 3, 0, 0, zoom, ring.data());
        EXPECT_EQ(ring, std::vector<std::uint32_t>(6 * 3, FILL_GREY)) << zoom;
    }
}

// Screen row r goes to slot r % ringHeight, whatever the position and the band's first row.
TEST_F(RowRenderer, BandsWrapRoundTheRing) {
    std::vector<Runs> lines;
    for (std::uint16_t i = 0; i < 13; ++i) {
        // off then on, a different split on each line
        lines.push_back({static_cast<std::uint16_t>(i % 8), static_cast<std::uint16_t>(8 - i % 8)});
    }
    load(Layout::Single, 8, lines);
    struct Band {
        std::uint32_t verticalPosition, top, count, ringHeight, zoom;
    };
    const Band bands[] = {
        {2, 0, 3, 3, 1},  // rows 2, 3, 4 in slots 2, 0, 1
        {5, 1, 2, 3, 2},  // rows 3, 4 in slots 0, 1
        {0, 0, 7, 3, 1},  // more rows than slots: the later ones win
        {9, 2, 4, 5, 4},  // rows 4.. lie past the last line
        {13, 0, 2, 2, 1}, // starts right after the last line
    };
    for (const Band& b : bands) {
        EXPECT_EQ(render(b.verticalPosition, b.top, b.count, 8, b.ringHeight, b.zoom),
                  expected(b.verticalPosition, b.top, b.count, 8, b.ringHeight, b.zoom))
            << b.verticalPosition << " " << b.top << " " << b.count;
    }
}

TEST_F(RowRenderer, RingNarrowerThanTheImageGetsOnlyItsWidth) {
    load(Layout::Single, 10, {{1, 2, 3, 4}, {0, 10}});
    const std::uint32_t ringWidth = 3;
    const std::uint32_t ringHeight = 2;
    std::vector<std::uint32_t> ring(ringWidth * ringHeight + 16, UNTOUCHED);
    renderRows(0, 0, 2, ringWidth, ringHeight, 10, 2, 1, ring.data());
    const std::vector<std::uint32_t> written(ring.begin(), ring.begin() + ringWidth * ringHeight);
    EXPECT_EQ(written, expected(0, 0, 2, ringWidth, ringHeight, 1));
    for (std::size_t i = ringWidth * ringHeight; i < ring.size(); ++i) {
        EXPECT_EQ(ring[i], UNTOUCHED) << i;
    }
}

// Random run lists of lineLength pixels: about one run in four is 0, the others 1 to longest.
template <class Below>
std::vector<Runs> randomLines(Below& below, std::size_t count, std::uint32_t lineLength,
                              std::uint32_t longest) {
    std::vector<Runs> lines(count);
    for (Runs& runs : lines) {
        std::uint32_t left = lineLength;
        while (left > 0) {
            const std::uint32_t n = below(4) == 0 ? 0 : 1 + below(longest);
            const std::uint32_t run = n < left ? n : left;
            runs.push_back(static_cast<std::uint16_t>(run));
            left -= run;
        }
    }
    return lines;
}

// Random valid scans in every layout, at every zoom, with random bands and rings.
TEST_F(RowRenderer, RandomScansMatchTheReference) {
    const std::uint32_t seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    auto below = [&](std::uint32_t n) { return static_cast<std::uint32_t>(random() % n); };
    const Layout layouts[] = {Layout::Single, Layout::Twin, Layout::BiColour};
    for (int round = 0; round < 300; ++round) {
        const Layout layout = layouts[below(3)];
        const auto scanWidth = static_cast<std::uint16_t>(1 + below(30));
        const std::uint32_t lineLength = layout == Layout::Single ? scanWidth : 2u * scanWidth;
        load(layout, scanWidth, randomLines(below, 1 + below(20), lineLength, 6));
        const std::uint32_t zoom = 1 + below(4);
        const std::uint32_t ringWidth = 1 + below(lineLength + 4);
        const std::uint32_t ringHeight = 1 + below(8);
        const std::uint32_t position = below(static_cast<std::uint32_t>(image.lines.size()) + 8);
        const std::uint32_t top = below(4);
        const std::uint32_t count = below(12);
        ASSERT_EQ(render(position, top, count, ringWidth, ringHeight, zoom),
                  expected(position, top, count, ringWidth, ringHeight, zoom))
            << "round " << round;
    }
}

// The widest line, with runs long enough to take every path of counting and reducing, fills the
// accumulators to their last one at each zoom.
TEST_F(RowRenderer, WidestLinesMatchTheReference) {
    const std::uint32_t seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    auto below = [&](std::uint32_t n) { return static_cast<std::uint32_t>(random() % n); };
    std::vector<Runs> lines = randomLines(below, 8, MAX_LINE_PIXELS, 40);
    // On runs that end at the last accumulator, shorter and longer than one step of counting.
    for (const std::uint16_t last : {1, 7, 9, 15, 17, 8000}) {
        lines.push_back({static_cast<std::uint16_t>(MAX_LINE_PIXELS - last), last});
    }
    load(Layout::Twin, MAX_SCAN_WIDTH, lines);
    for (std::uint32_t zoom = 1; zoom <= 4; ++zoom) {
        const std::uint32_t ringWidth = MAX_LINE_PIXELS / zoom + 1;
        const std::uint32_t rows = 14 / zoom + 1;
        EXPECT_EQ(render(0, 0, rows, ringWidth, rows, zoom),
                  expected(0, 0, rows, ringWidth, rows, zoom))
            << "zoom " << zoom;
    }
}

// Bytes of a shown scan that change after validation (another program rewrote the file) must
// keep decoding inside the line's own run words. Line 1's four run words end on an 8-byte
// boundary, so the sanitizer build can poison everything after them exactly.
class CorruptedLine : public RowRenderer, public ::testing::WithParamInterface<LineCase> {};

TEST_P(CorruptedLine, StaysInsideItsOwnRunWords) {
    const LineCase& c = GetParam();
    const std::uint16_t width = c.layout == Layout::Single ? 10 : 5;
    load(c.layout, width, {{10}, {2, 3, 2, 3}, {10}});
    ASSERT_EQ(viewerState.lineIndex[1], 56u);
    BYTE* const file = mapped.get();
    for (std::size_t i = 0; i < c.runs.size(); ++i) {
        putWordAt(file, 56 + 2 * i, c.runs[i]);
    }
    const std::uint32_t poisoned = viewerState.fileSize - 64;
    POISON(file + 64, poisoned);
    std::vector<std::uint8_t> accumulators(MAX_LINE_PIXELS, 0);
    decodeLine(1, accumulators.data(), 10, 3);
    UNPOISON(file + 64, poisoned);

    EXPECT_EQ(picture<std::uint8_t>(accumulators, 10, 1, 0), c.pixels);
    for (std::uint32_t x = 10; x < MAX_LINE_PIXELS; ++x) {
        ASSERT_EQ(accumulators[x], 0) << "written past the line at " << x;
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, CorruptedLine, ::testing::Values(
    //       name               layout            run words once changed         pixels
    LineCase{"AllZero",         Layout::Single,   {0, 0, 0, 0},                  ".........."},
    LineCase{"TooShort",        Layout::Single,   {1, 1, 1, 1},                  ".#.#......"},
    LineCase{"OnRunOverflows",  Layout::Single,   {0, 65535, 0, 0},              "##########"},
    LineCase{"OffRunOverflows", Layout::Single,   {65535, 65535, 0, 0},          ".........."},
    LineCase{"TwinAllZero",     Layout::Twin,     {0, 0, 0, 0},                  ".........."},
    LineCase{"TwinShortHalves", Layout::Twin,     {1, 1, 1, 1},                  ".#.#......"},
    LineCase{"TwinSecondHuge",  Layout::Twin,     {5, 65535, 0, 0},              ".....#####"},
    LineCase{"BiColourHuge",    Layout::BiColour, {2, 65535, 65535, 65535},      "..########"},
    // The runs stop short where the next one would be on: the line-end word is not that run.
    LineCase{"TwinEndWord",     Layout::Twin,     {2, 3, 1, 1},                  "..####...."},
    LineCase{"BiColourEndWord", Layout::BiColour, {2, 2, 1, 1},                  "..##......"}
), CaseName());
// clang-format on

// The last line shown has no next line to bound it: the end of the file does. The fixture's
// file is a block of exactly its size, so the sanitizer catches any read past it.
TEST_F(RowRenderer, LastLineStopsAtTheEndOfTheFile) {
    load(Layout::Single, 10, {{10}, {3, 4, 3}});
    BYTE* const file = mapped.get();
    for (std::uint32_t offset = 56; offset < viewerState.fileSize; offset += 2) {
        putWordAt(file, offset, 0); // its runs and its line-end word
    }
    const auto ring = render(1, 0, 1, 10, 1, 1);
    EXPECT_EQ(ring, std::vector<std::uint32_t>(10, 0));
}

} // namespace
