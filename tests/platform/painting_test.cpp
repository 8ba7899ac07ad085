// Painting in our layer alone: scrolls that turn the client rows beside the drawn bar, injected
// DIB faults, the records of bitmaps and contexts, and the PNG of the window area. The Windows
// rules of painting are in contract/.
#include "test_window.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<std::uint32_t> verticalBarPixels() {
    const std::vector<std::uint32_t> area = headless::areaPixels();
    std::vector<std::uint32_t> bar;
    for (int y = 0; y < headless::clientHeight(); ++y) {
        const auto row = area.begin() + y * headless::areaWidth();
        bar.insert(bar.end(), row + headless::clientWidth(), row + headless::areaWidth());
    }
    return bar;
}

TEST_F(PlatformTest, ScrollsOneAfterAnotherKeepEveryPixelAndTheBarThroughALayoutChange) {
    const HWND window = CreateWindowExA(0, TEST_CLASS, "", WS_VISIBLE | WS_VSCROLL, 0, 0, 60, 30,
                                        nullptr, nullptr, nullptr, nullptr);
    ClientModel model{headless::clientWidth(), headless::clientHeight(), {}};
    ASSERT_EQ(model.width, 43); // the bar takes 17 columns
    numberClient(window);
    for (int y = 0; y < model.height; ++y) {
        for (int x = 0; x < model.width; ++x) {
            model.pixels.push_back(static_cast<std::uint32_t>(y * 1000 + x));
        }
    }
    ASSERT_EQ(headless::clientPixels(), model.pixels);
    const std::vector<std::uint32_t> bar = verticalBarPixels();
    struct Step {
        RECT area;
        int dx;
        int dy;
    };
    const RECT whole{0, 0, 43, 30};
    // Whole-client scrolls down and up past where they started, then a part, then sideways.
    const Step steps[] = {{whole, 0, 7},  {whole, 0, -3},          {whole, 0, 12}, {whole, 0, -29},
                          {whole, 0, 5},  {{0, 5, 43, 20}, 0, 4},  {whole, -6, 0}, {whole, 3, -2},
                          {whole, 0, -1}, {{10, 0, 30, 30}, 0, -8}};
    std::uint32_t colour = 0xA00000;
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << "scroll by " << step.dx << ", " << step.dy);
        RECT uncovered{};
        ScrollWindowEx(window, step.dx, step.dy, &step.area, &step.area, nullptr, &uncovered,
                       SW_INVALIDATE);
        paintWith(window, ++colour);
        model.scroll(step.area, step.dx, step.dy, uncovered, colour);
        ASSERT_EQ(headless::clientPixels(), model.pixels);
        ASSERT_EQ(verticalBarPixels(), bar);
    }
    // A horizontal bar coming up shortens the client: the rows that stay keep their pixels.
    SCROLLINFO info{sizeof info, SIF_RANGE | SIF_PAGE, 0, 99, 10, 0, 0};
    SetScrollInfo(window, SB_HORZ, &info, TRUE);
    ASSERT_EQ(headless::clientHeight(), 13);
    const std::vector<std::uint32_t> shown = headless::clientPixels();
    for (int y = 0; y < 13; ++y) {
        for (int x = 0; x < 43; ++x) {
            ASSERT_EQ(shown[static_cast<std::size_t>(y * 43 + x)],
                      model.pixels[static_cast<std::size_t>(y * 43 + x)])
                << "at " << x << ", " << y;
        }
    }
}

TEST_F(PlatformTest, ADibSectionFailsOnAnInjectedFaultAndEachIsCountedUntilDeleted) {
    std::uint32_t* pixels = nullptr;
    headless::failNextDibSection();
    EXPECT_EQ(dib(4, 4, &pixels), nullptr);
    HBITMAP made = dib(4, -4, &pixels);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(headless::counts().dibSections, 1u);
    EXPECT_TRUE(DeleteObject(made));
    EXPECT_EQ(headless::counts().dibSections, 0u);
}

TEST_F(PlatformTest, ABitmapSelectedIntoAContextOutlivesItsDeletionUntilTheContextGoes) {
    std::uint32_t* pixels = nullptr;
    HBITMAP source = dib(4, 4, &pixels);
    HDC from = CreateCompatibleDC(nullptr);
    EXPECT_EQ(SelectObject(from, source), nullptr);
    EXPECT_FALSE(DeleteObject(source));
    EXPECT_EQ(headless::counts().deviceContexts, 1u);
    DeleteDC(from);
    EXPECT_TRUE(DeleteObject(source));
    EXPECT_EQ(headless::counts().deviceContexts, 0u);
    EXPECT_EQ(headless::counts().dibSections, 0u);
}

} // namespace

namespace {

TEST_F(PlatformTest, TheWindowAreaCanBeSavedAsAPng) {
    (void)makeWindow(WS_VISIBLE | WS_OVERLAPPEDWINDOW | BARS);
    const std::string path = ::testing::TempDir() + "platform_area.png";
    ASSERT_TRUE(headless::savePng(path));
    std::FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    unsigned char start[24] = {};
    ASSERT_EQ(std::fread(start, 1, sizeof start, file), sizeof start);
    std::fclose(file);
    std::remove(path.c_str());
    const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    EXPECT_TRUE(std::equal(signature, signature + 8, start));
    // The header's width and height, big-endian, are the whole area's, bars included.
    EXPECT_EQ((start[18] << 8) | start[19], 640);
    EXPECT_EQ((start[22] << 8) | start[23], 480);
    EXPECT_FALSE(headless::savePng("/nonexistent-folder/area.png"));
}

} // namespace
