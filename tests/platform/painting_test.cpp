// Painting: scrolling the client pixels, BitBlt clipping, DIB sections, the paint clip, the
// repaint after a resize, and minimising.
#include "test_window.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// A client of 40 x 30 whose pixel at (x, y) holds y * 1000 + x, so shifts are easy to read.
HWND numberedWindow() {
    const HWND window = CreateWindowExA(0, TEST_CLASS, "", WS_VISIBLE, 0, 0, 40, 30, nullptr,
                                        nullptr, nullptr, nullptr);
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
            areaRow(window, y)[x] = static_cast<std::uint32_t>(y * 1000 + x);
        }
    }
    validate(window);
    return window;
}

struct ScrollCase {
    const char* name;
    int dx;
    int dy;
    RECT uncovered;
    POINT probe;          // a pixel that stayed on screen
    std::uint32_t number; // what it shows now
};

// clang-format off
constexpr ScrollCase SCROLL_CASES[] = {
    // name              dx   dy   uncovered          probe     now shows
    {"down by 10",        0,  10, {0, 0, 40, 10},    {3, 12},   2 * 1000 + 3},
    {"up by 10",          0, -10, {0, 20, 40, 30},   {3, 12},  22 * 1000 + 3},
    {"right by 5",        5,   0, {0, 0, 5, 30},     {7, 4},    4 * 1000 + 2},
    {"left by 5",        -5,   0, {35, 0, 40, 30},   {7, 4},    4 * 1000 + 12},
    {"down by the height",0,  30, {0, 0, 40, 30},    {3, 12},  12 * 1000 + 3},
    {"up beyond it",      0, -99, {0, 0, 40, 30},    {3, 12},  12 * 1000 + 3},
};
// clang-format on

TEST_F(PlatformTest, ScrollWindowExShiftsThePixelsAndReportsTheUncoveredBand) {
    for (const ScrollCase& row : SCROLL_CASES) {
        SCOPED_TRACE(row.name);
        headless::reset();
        ASSERT_NE(registerTestClass(), 0);
        const HWND window = numberedWindow();
        RECT uncovered{-1, -1, -1, -1};
        EXPECT_EQ(ScrollWindowEx(window, row.dx, row.dy, nullptr, nullptr, nullptr, &uncovered,
                                 SW_INVALIDATE),
                  SIMPLEREGION);
        EXPECT_EQ(uncovered.left, row.uncovered.left);
        EXPECT_EQ(uncovered.top, row.uncovered.top);
        EXPECT_EQ(uncovered.right, row.uncovered.right);
        EXPECT_EQ(uncovered.bottom, row.uncovered.bottom);
        EXPECT_EQ(headless::pixel(row.probe.x, row.probe.y), row.number);
        // The band is due for painting, and BeginPaint hands it over.
        PAINTSTRUCT paint{};
        BeginPaint(window, &paint);
        EXPECT_EQ(paint.rcPaint.top, row.uncovered.top);
        EXPECT_EQ(paint.rcPaint.bottom, row.uncovered.bottom);
        EndPaint(window, &paint);
        EXPECT_FALSE(window->updateDue);
    }
}

TEST_F(PlatformTest, ADueUpdateAreaMovesWithThePixels) {
    const HWND window = numberedWindow();
    const RECT due{0, 0, 40, 4};
    InvalidateRect(window, &due, FALSE);
    RECT uncovered{};
    ScrollWindowEx(window, 0, -10, nullptr, nullptr, nullptr, &uncovered, SW_INVALIDATE);
    // The due rows went up and off the top; only the uncovered band is left due.
    EXPECT_EQ(window->update.top, 20);
    validate(window);
    InvalidateRect(window, &due, FALSE);
    ScrollWindowEx(window, 0, 10, nullptr, nullptr, nullptr, &uncovered, SW_INVALIDATE);
    // Rows 20 .. 30 moved off the bottom; 0 .. 4 moved to 10 .. 14, joining the new band.
    EXPECT_EQ(window->update.top, 0);
    EXPECT_EQ(window->update.bottom, 14);
    EXPECT_EQ(ScrollWindowEx(window, 0, 0, nullptr, nullptr, nullptr, &uncovered, SW_INVALIDATE),
              NULLREGION);
}

// What the client should show: each scroll moves the model's pixels, then the band it uncovered
// is painted with a colour of its own, as a program would.
struct ClientModel {
    int width;
    int height;
    std::vector<std::uint32_t> pixels;

    void scroll(const RECT& area, int dx, int dy, const RECT& uncovered, std::uint32_t colour) {
        const std::vector<std::uint32_t> old = pixels;
        const auto inside = [&](int x, int y) {
            return x >= area.left && x < area.right && y >= area.top && y < area.bottom;
        };
        for (int y = area.top; y < area.bottom; ++y) {
            for (int x = area.left; x < area.right; ++x) {
                const bool painted = x >= uncovered.left && x < uncovered.right &&
                                     y >= uncovered.top && y < uncovered.bottom;
                const auto at = static_cast<std::size_t>(y * width + x);
                if (painted) {
                    pixels[at] = colour;
                } else if (inside(x - dx, y - dy)) {
                    pixels[at] = old[static_cast<std::size_t>((y - dy) * width + x - dx)];
                }
            }
        }
    }
};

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
    ClientModel model{window->clientWidth, window->clientHeight, {}};
    ASSERT_EQ(model.width, 43); // the bar takes 17 columns
    for (int y = 0; y < model.height; ++y) {
        for (int x = 0; x < model.width; ++x) {
            areaRow(window, y)[x] = static_cast<std::uint32_t>(y * 1000 + x);
            model.pixels.push_back(static_cast<std::uint32_t>(y * 1000 + x));
        }
    }
    validate(window);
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

HBITMAP dib(int width, int height, std::uint32_t** pixels) {
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    *pixels = static_cast<std::uint32_t*>(bits);
    return bitmap;
}

TEST_F(PlatformTest, DibSectionsFailOnZeroOrNegativeSizeAndOnAnInjectedFault) {
    std::uint32_t* pixels = nullptr;
    EXPECT_EQ(dib(0, 10, &pixels), nullptr);
    EXPECT_EQ(dib(-4, 10, &pixels), nullptr);
    EXPECT_EQ(dib(4, 0, &pixels), nullptr);
    EXPECT_EQ(pixels, nullptr);
    EXPECT_EQ(dib(100000, 100000, &pixels), nullptr); // far beyond any memory given
    headless::failNextDibSection();
    EXPECT_EQ(dib(4, 4, &pixels), nullptr);
    HBITMAP made = dib(4, -4, &pixels);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(pixels[15], 0u); // zero-filled
    EXPECT_EQ(headless::counts().dibSections, 1u);
    EXPECT_TRUE(DeleteObject(made));
    EXPECT_FALSE(DeleteObject(nullptr));
    EXPECT_EQ(headless::counts().dibSections, 0u);
}

TEST_F(PlatformTest, BitBltClipsToTheSourceAndTheDestinationAndReadsBottomUpRowsInOrder) {
    std::uint32_t* topDown = nullptr;
    std::uint32_t* bottomUp = nullptr;
    HBITMAP source = dib(4, 4, &bottomUp); // positive height: last row first in memory
    HBITMAP target = dib(6, -6, &topDown);
    for (int i = 0; i < 16; ++i) {
        bottomUp[i] = static_cast<std::uint32_t>(100 + i);
    }
    std::fill(topDown, topDown + 36, 7u);
    HDC from = CreateCompatibleDC(nullptr);
    HDC to = CreateCompatibleDC(nullptr);
    EXPECT_EQ(SelectObject(from, source), nullptr);
    SelectObject(to, target);
    // Four by four from (-1, 1) of the source to (4, -1): only source column 0 of rows 2 .. 3
    // falls inside both.
    ASSERT_TRUE(BitBlt(to, 4, -1, 4, 4, from, -1, 1, SRCCOPY));
    const auto at = [&](int x, int y) { return topDown[y * 6 + x]; };
    // Source row 2 of a bottom-up bitmap is memory row 1.
    EXPECT_EQ(at(5, 0), 100u + 1 * 4 + 0);
    EXPECT_EQ(at(5, 1), 100u + 0 * 4 + 0);
    EXPECT_EQ(at(4, 0), 7u); // source column -1: nothing copied
    EXPECT_EQ(at(5, 2), 7u); // source row 4: nothing copied
    EXPECT_EQ(std::count(topDown, topDown + 36, 7u), 34);
    // A bitmap still selected into a context is not deleted, as on Windows.
    EXPECT_FALSE(DeleteObject(source));
    EXPECT_EQ(headless::counts().deviceContexts, 2u);
    DeleteDC(from);
    DeleteDC(to);
    EXPECT_TRUE(DeleteObject(source));
    EXPECT_TRUE(DeleteObject(target));
    EXPECT_EQ(headless::counts().deviceContexts, 0u);
    EXPECT_EQ(headless::counts().dibSections, 0u);
}

TEST_F(PlatformTest, APaintDrawsOnlyInsideItsUpdateRectangle) {
    const HWND window = numberedWindow();
    const RECT due{10, 10, 20, 20};
    InvalidateRect(window, &due, FALSE);
    PAINTSTRUCT paint{};
    HDC context = BeginPaint(window, &paint);
    std::uint32_t* pixels = nullptr;
    HBITMAP white = dib(40, -30, &pixels);
    std::fill(pixels, pixels + 40 * 30, 0xFFFFFFu);
    HDC memory = CreateCompatibleDC(context);
    SelectObject(memory, white);
    BitBlt(context, 0, 0, 40, 30, memory, 0, 0, SRCCOPY);
    DeleteDC(memory);
    DeleteObject(white);
    EndPaint(window, &paint);
    EXPECT_EQ(headless::pixel(10, 10), 0xFFFFFFu);
    EXPECT_EQ(headless::pixel(19, 19), 0xFFFFFFu);
    EXPECT_EQ(headless::pixel(20, 19), 19u * 1000 + 20);
    EXPECT_EQ(headless::pixel(9, 10), 10u * 1000 + 9);
    EXPECT_EQ(headless::counts().deviceContexts, 0u);
}

TEST_F(PlatformTest, AResizeRepaintsEverythingOnlyWhenTheClassAsksForIt) {
    struct Case {
        UINT style;
        int width;    // the new window area; the height stays 480
        bool due;     // something is due afterwards
        LONG dueLeft; // where the due area starts
    };
    // clang-format off
    const Case cases[] = {
        // style                      width  due    left
        {CS_HREDRAW | CS_VREDRAW,     700,   true,    0},
        {0,                           700,   true,  640}, // only the strip uncovered
        {CS_HREDRAW | CS_VREDRAW,     600,   true,    0},
        {0,                           600,   false,   0}, // nothing uncovered
    };
    // clang-format on
    for (const Case& row : cases) {
        SCOPED_TRACE(row.width);
        headless::reset();
        WNDCLASSEXA windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.style = row.style;
        windowClass.lpfnWndProc = testProcedure;
        windowClass.lpszClassName = TEST_CLASS;
        ASSERT_NE(RegisterClassExA(&windowClass), 0);
        const HWND window = makeWindow();
        validate(window);
        std::vector<LPARAM> sizes;
        testHandler() = [&](HWND, UINT message, WPARAM, LPARAM lParam, LRESULT*) {
            if (message == WM_SIZE) {
                sizes.push_back(lParam);
            }
            return false;
        };
        const int width = row.width;
        headless::setScript({[width] { headless::resize(width, 480); }});
        MSG message{};
        // Up to the size event, leaving the paint that follows it undelivered.
        while (GetMessageA(&message, nullptr, 0, 0) && sizes.empty()) {
            DispatchMessageA(&message);
        }
        testHandler() = nullptr;
        ASSERT_EQ(sizes.size(), 1u);
        EXPECT_EQ(sizes[0], (480 << 16) | row.width);
        EXPECT_EQ(window->updateDue, row.due);
        if (row.due) {
            EXPECT_EQ(window->update.left, row.dueLeft);
            EXPECT_EQ(window->update.right, row.width);
        }
    }
}

TEST_F(PlatformTest, MinimisingStopsPaintsUntilTheRestore) {
    (void)makeWindow();
    std::vector<std::pair<UINT, WPARAM>> seen;
    testHandler() = [&](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT*) {
        if (message == WM_SIZE || message == WM_PAINT) {
            seen.emplace_back(message, wParam);
        }
        if (message == WM_SIZE && wParam == SIZE_MINIMIZED) {
            EXPECT_EQ(lParam, 0);
        }
        if (message == WM_PAINT) {
            paintWith(hwnd, 0x445566);
            return true;
        }
        return false;
    };
    headless::setScript({[] { headless::minimise(); },
                         [] { InvalidateRect(headless::window(), nullptr, FALSE); },
                         [] { UpdateWindow(headless::window()); }, [] { headless::restore(); }});
    EXPECT_EQ(headless::runMessageLoop(), 7);
    const std::vector<std::pair<UINT, WPARAM>> expected{
        {WM_PAINT, 0}, {WM_SIZE, SIZE_MINIMIZED}, {WM_SIZE, SIZE_RESTORED}, {WM_PAINT, 0}};
    EXPECT_EQ(seen, expected);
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
