// Painting: scrolling the client pixels and the update area they leave, BitBlt clipping, DIB
// sections, the paint clip, the repaint after a resize, and minimising.
#include "tests/platform/contract/contract_window.h"

namespace {

std::uint32_t number(int x, int y) {
    return static_cast<std::uint32_t>(y * 1000 + x);
}

struct ScrollCase {
    const char* name;
    int dx;
    int dy; // for the whole extent, a multiple of the client's
    int extentsX;
    int extentsY;
};

// clang-format off
constexpr ScrollCase SCROLL_CASES[] = {
    // name                 dx   dy   whole extents x, y
    {"down by 10",           0,  10,  0, 0},
    {"up by 10",             0, -10,  0, 0},
    {"right by 5",           5,   0,  0, 0},
    {"left by 5",           -5,   0,  0, 0},
    {"down by the height",   0,   0,  0, 1},
    {"up beyond it",         0, -99, 0, -1},
};
// clang-format on

TEST_F(ContractTest, ScrollWindowExShiftsThePixelsAndReportsTheUncoveredBand) {
    for (const ScrollCase& row : SCROLL_CASES) {
        SCOPED_TRACE(row.name);
        TearDown(); // a fresh window system for each case
        SetUp();
        const HWND window = makeWindow();
        numberClient(window);
        const seam::Size size = seam::clientSize(window);
        const int dx = row.dx + row.extentsX * size.width;
        const int dy = row.dy + row.extentsY * size.height;
        RECT uncovered{-1, -1, -1, -1};
        EXPECT_NE(
            ScrollWindowEx(window, dx, dy, nullptr, nullptr, nullptr, &uncovered, SW_INVALIDATE),
            0);
        // The band the shift left behind, on the side it moved away from.
        const bool all = std::abs(dx) >= size.width || std::abs(dy) >= size.height;
        RECT band{0, 0, size.width, size.height};
        if (!all && dx > 0) {
            band.right = dx;
        } else if (!all && dx < 0) {
            band.left = size.width + dx;
        } else if (!all && dy > 0) {
            band.bottom = dy;
        } else if (!all && dy < 0) {
            band.top = size.height + dy;
        }
        EXPECT_TRUE(sameRect(uncovered, band)) << uncovered << " for " << band;
        // A pixel that stayed on screen shows what was dx, dy away; a whole shift moves nothing.
        const POINT probe{12, 15};
        const std::uint32_t shows =
            all ? number(probe.x, probe.y) : number(probe.x - dx, probe.y - dy);
        EXPECT_EQ(seam::pixel(window, probe.x, probe.y), shows);
        // The band is due for painting, and BeginPaint hands it over.
        EXPECT_TRUE(sameRect(nextPaintArea(window), band));
        EXPECT_TRUE(sameRect(nextPaintArea(window), RECT{0, 0, 0, 0}));
    }
}

TEST_F(ContractTest, ScrollWindowExSaysWhetherItUncoveredARectangleOrNothing) {
    if (seam::underWine()) {
        GTEST_SKIP() << "Wine answers NULLREGION for a rectangle uncovered on screen too";
    }
    const HWND window = makeWindow();
    RECT uncovered{};
    EXPECT_EQ(ScrollWindowEx(window, 0, 10, nullptr, nullptr, nullptr, &uncovered, SW_INVALIDATE),
              SIMPLEREGION);
    EXPECT_EQ(ScrollWindowEx(window, 0, 0, nullptr, nullptr, nullptr, &uncovered, SW_INVALIDATE),
              NULLREGION);
}

bool covers(const RECT& outer, const RECT& inner) {
    return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
           outer.bottom >= inner.bottom;
}

TEST_F(ContractTest, ADueUpdateAreaMovesWithThePixels) {
    const HWND window = makeWindow();
    numberClient(window);
    const seam::Size size = seam::clientSize(window);
    const RECT due{0, 0, size.width, 4};
    RECT uncovered{};
    InvalidateRect(window, &due, FALSE);
    ScrollWindowEx(window, 0, 10, nullptr, nullptr, nullptr, &uncovered, SW_INVALIDATE);
    // Rows 0 .. 4 moved to 10 .. 14, joining the new band.
    const RECT moved = nextPaintArea(window);
    EXPECT_TRUE(sameRect(moved, RECT{0, 0, size.width, 14})) << moved;
    // Moved off the top, the due rows leave the band due at least (Wine also keeps the rows
    // where they were, which only repaints more).
    InvalidateRect(window, &due, FALSE);
    ScrollWindowEx(window, 0, -10, nullptr, nullptr, nullptr, &uncovered, SW_INVALIDATE);
    const RECT left = nextPaintArea(window);
    EXPECT_TRUE(covers(left, RECT{0, size.height - 10, size.width, size.height})) << left;
}

TEST_F(ContractTest, ScrollsOneAfterAnotherKeepEveryPixel) {
    const HWND window = makeWindow(WS_VISIBLE | WS_OVERLAPPEDWINDOW | WS_VSCROLL);
    numberClient(window);
    const seam::Size size = seam::clientSize(window);
    ClientModel model{size.width, size.height, {}};
    for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x) {
            model.pixels.push_back(number(x, y));
        }
    }
    ASSERT_EQ(seam::clientPixels(window), model.pixels);
    struct Step {
        RECT area;
        int dx;
        int dy;
    };
    const RECT whole{0, 0, size.width, size.height};
    // Whole-client scrolls down and up past where they started, then a part, then sideways; one
    // way at a time, as the viewer scrolls (both at once would leave an L-shaped area due).
    const Step steps[] = {{whole, 0, 7},   {whole, 0, -3},          {whole, 0, 12},
                          {whole, 0, -29}, {whole, 0, 5},           {{0, 5, 43, 20}, 0, 4},
                          {whole, -6, 0},  {whole, 3, 0},           {whole, 0, -2},
                          {whole, 0, -1},  {{10, 0, 30, 30}, 0, -8}};
    std::uint32_t colour = 0xA00000;
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << "scroll by " << step.dx << ", " << step.dy);
        RECT uncovered{};
        ScrollWindowEx(window, step.dx, step.dy, &step.area, &step.area, nullptr, &uncovered,
                       SW_INVALIDATE);
        paintWith(window, ++colour);
        model.scroll(step.area, step.dx, step.dy, uncovered, colour);
        ASSERT_EQ(seam::clientPixels(window), model.pixels);
    }
}

TEST_F(ContractTest, DibSectionsFailOnZeroOrNegativeWidthOrZeroHeightAndAreZeroFilled) {
    std::uint32_t* pixels = nullptr;
    EXPECT_EQ(dib(0, 10, &pixels), nullptr);
    EXPECT_EQ(dib(-4, 10, &pixels), nullptr);
    EXPECT_EQ(dib(4, 0, &pixels), nullptr);
    EXPECT_EQ(pixels, nullptr);
    EXPECT_EQ(dib(100000, 100000, &pixels), nullptr); // far beyond any memory given
    HBITMAP made = dib(4, -4, &pixels);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(pixels[15], 0u);
    EXPECT_TRUE(DeleteObject(made));
    EXPECT_FALSE(DeleteObject(nullptr));
}

TEST_F(ContractTest, BitBltClipsToTheSourceAndTheDestinationAndReadsBottomUpRowsInOrder) {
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
    const HGDIOBJ fromDefault = SelectObject(from, source);
    const HGDIOBJ toDefault = SelectObject(to, target);
    // Four by four from (-1, 1) of the source to (4, -1): only source column 0 of rows 2 .. 3
    // falls inside both.
    ASSERT_TRUE(BitBlt(to, 4, -1, 4, 4, from, -1, 1, SRCCOPY));
    GdiFlush();
    const auto at = [&](int x, int y) { return topDown[y * 6 + x]; };
    // Source row 2 of a bottom-up bitmap is memory row 1.
    EXPECT_EQ(at(5, 0), 100u + 1 * 4 + 0);
    EXPECT_EQ(at(5, 1), 100u + 0 * 4 + 0);
    EXPECT_EQ(at(4, 0), 7u); // source column -1: nothing copied
    EXPECT_EQ(at(5, 2), 7u); // source row 4: nothing copied
    EXPECT_EQ(std::count(topDown, topDown + 36, 7u), 34);
    // Four wide from source column 2, all inside the destination: only columns 2 .. 3 exist.
    ASSERT_TRUE(BitBlt(to, 0, 3, 4, 1, from, 2, 0, SRCCOPY));
    GdiFlush();
    EXPECT_EQ(at(0, 3), 100u + 3 * 4 + 2); // source row 0 is memory row 3
    EXPECT_EQ(at(1, 3), 100u + 3 * 4 + 3);
    EXPECT_EQ(at(2, 3), 7u);
    EXPECT_EQ(at(3, 3), 7u);
    (void)SelectObject(from, fromDefault);
    (void)SelectObject(to, toDefault);
    DeleteDC(from);
    DeleteDC(to);
    EXPECT_TRUE(DeleteObject(source));
    EXPECT_TRUE(DeleteObject(target));
}

TEST_F(ContractTest, ABitmapStillSelectedIntoAContextIsNotDeleted) {
    if (seam::underWine()) {
        GTEST_SKIP() << "Wine deletes it once it is deselected and reports success at once; "
                        "Windows refuses it";
    }
    std::uint32_t* pixels = nullptr;
    HBITMAP bitmap = dib(4, 4, &pixels);
    HDC context = CreateCompatibleDC(nullptr);
    const HGDIOBJ first = SelectObject(context, bitmap);
    EXPECT_FALSE(DeleteObject(bitmap));
    (void)SelectObject(context, first);
    DeleteDC(context);
    EXPECT_TRUE(DeleteObject(bitmap));
}

TEST_F(ContractTest, APaintDrawsOnlyInsideItsUpdateRectangle) {
    const HWND window = makeWindow();
    numberClient(window);
    const RECT due{10, 10, 20, 20};
    InvalidateRect(window, &due, FALSE);
    // The whole client is drawn over; only the due rectangle takes it.
    PAINTSTRUCT paint{};
    HDC context = BeginPaint(window, &paint);
    std::uint32_t* pixels = nullptr;
    HBITMAP white = dib(40, -30, &pixels);
    std::fill(pixels, pixels + 40 * 30, 0xFFFFFFu);
    HDC memory = CreateCompatibleDC(context);
    const HGDIOBJ first = SelectObject(memory, white);
    BitBlt(context, 0, 0, 40, 30, memory, 0, 0, SRCCOPY);
    (void)SelectObject(memory, first);
    DeleteDC(memory);
    DeleteObject(white);
    EndPaint(window, &paint);
    EXPECT_EQ(seam::pixel(window, 10, 10), 0xFFFFFFu);
    EXPECT_EQ(seam::pixel(window, 19, 19), 0xFFFFFFu);
    EXPECT_EQ(seam::pixel(window, 20, 19), number(20, 19));
    EXPECT_EQ(seam::pixel(window, 9, 10), number(9, 10));
}

TEST_F(ContractTest, AResizeRepaintsEverythingOnlyWhenTheClassAsksForIt) {
    struct Case {
        const char* className;
        int grow;   // the outer width grows by this much
        bool whole; // the whole client is due afterwards; otherwise only what was uncovered
    };
    // clang-format off
    const Case cases[] = {
        // class       grow   whole
        {TEST_CLASS,     60,  true},
        {PLAIN_CLASS,    60,  false}, // only the strip uncovered
        {TEST_CLASS,    -40,  true},
        {PLAIN_CLASS,   -40,  false}, // nothing uncovered
    };
    // clang-format on
    for (const Case& row : cases) {
        SCOPED_TRACE(testing::Message() << row.className << " by " << row.grow);
        TearDown();
        SetUp();
        const HWND window = makeWindow(WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0, row.className);
        (void)nextPaintArea(window);
        const seam::Size before = seam::clientSize(window);
        RECT due{-1, -1, -1, -1};
        std::vector<LPARAM> sizes;
        testHandler() = [&](HWND hwnd, UINT message, WPARAM, LPARAM lParam, LRESULT*) {
            if (message == WM_SIZE) {
                sizes.push_back(lParam);
                due = nextPaintArea(hwnd); // what the resize left due, taken at once
            }
            return false;
        };
        const int grow = row.grow;
        EXPECT_EQ(seam::play(window, {[grow] { seam::resizeBy(grow, 0); }}), 7);
        testHandler() = nullptr;
        ASSERT_GE(sizes.size(), 1u);
        const int width = before.width + row.grow;
        EXPECT_EQ(sizes[0], static_cast<LPARAM>(before.height << 16 | width));
        RECT expected{0, 0, width, before.height};
        if (!row.whole) {
            expected =
                row.grow > 0 ? RECT{before.width, 0, width, before.height} : RECT{0, 0, 0, 0};
        }
        EXPECT_TRUE(sameRect(due, expected)) << due << " for " << expected;
    }
}

TEST_F(ContractTest, MinimisingStopsPaintsUntilTheRestore) {
    const HWND window = makeWindow();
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
    EXPECT_EQ(
        seam::play(window,
                   {[] { seam::minimise(); }, [window] { InvalidateRect(window, nullptr, FALSE); },
                    [window] { UpdateWindow(window); }, [] { seam::restore(); }, [] {}}),
        7);
    testHandler() = nullptr;
    const std::vector<std::pair<UINT, WPARAM>> expected{
        {WM_PAINT, 0}, {WM_SIZE, SIZE_MINIMIZED}, {WM_SIZE, SIZE_RESTORED}, {WM_PAINT, 0}};
    ASSERT_GE(seen.size(), expected.size());
    EXPECT_EQ(std::vector(seen.begin(), seen.begin() + 4), expected);
}

} // namespace
