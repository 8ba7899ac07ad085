// Scroll bars: the clamping rule, when a bar is shown, the size change that showing or hiding
// brings inside SetScrollInfo, and the bars' own mouse work.
#include "test_window.h"

#include <vector>

namespace {

SCROLLINFO info(UINT mask, int min, int max, UINT page, int pos) {
    SCROLLINFO scroll{};
    scroll.cbSize = sizeof scroll;
    scroll.fMask = mask;
    scroll.nMin = min;
    scroll.nMax = max;
    scroll.nPage = page;
    scroll.nPos = pos;
    return scroll;
}

int setVertical(HWND window, int min, int max, UINT page, int pos) {
    const SCROLLINFO scroll = info(SIF_RANGE | SIF_PAGE | SIF_POS, min, max, page, pos);
    return SetScrollInfo(window, SB_VERT, &scroll, TRUE);
}

struct ClampCase {
    const char* name;
    int min;
    int max;
    UINT page;
    int pos;
    int expectedPos;
    UINT expectedPage;
    bool shown;
};

// clang-format off
constexpr ClampCase CLAMP_CASES[] = {
    // name                           min  max  page  pos    pos  page  shown
    {"1000 lines, page 800: top",       0, 999,  800, 5000,  200,  800, true},
    {"1000 lines, page 200: top",       0, 999,  200, 5000,  800,  200, true},
    {"negative position",               0, 999,  200,  -40,    0,  200, true},
    {"inside the range",                0, 999,  200,  333,  333,  200, true},
    {"page 0 reaches the maximum",      0, 999,    0, 5000,  999,    0, true},
    {"page of the whole range",         0, 999, 1000,   50,    0, 1000, false},
    {"page beyond the range",           0,   0, 1600,   10,    0,    1, false},
    {"empty range",                     0,   0,    0,    5,    0,    0, false},
    {"minimum above zero",             10,  20,    5,    0,   10,    5, true},
    {"one position of room",            0,  10,   10,    7,    1,   10, true},
};
// clang-format on

TEST_F(PlatformTest, ThePositionIsClampedAndTheBarShownOnlyWhileThereIsRoomToScroll) {
    const HWND window = makeWindow(WS_VISIBLE | WS_OVERLAPPEDWINDOW | WS_VSCROLL);
    for (const ClampCase& row : CLAMP_CASES) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(setVertical(window, row.min, row.max, row.page, row.pos), row.expectedPos);
        SCROLLINFO read = info(SIF_ALL, -1, -1, 0, -1);
        ASSERT_TRUE(GetScrollInfo(window, SB_VERT, &read));
        EXPECT_EQ(read.nPos, row.expectedPos);
        EXPECT_EQ(read.nTrackPos, row.expectedPos); // no drag under way
        EXPECT_EQ(read.nPage, row.expectedPage);
        EXPECT_EQ(headless::bar(SB_VERT).visible, row.shown);
    }
}

TEST_F(PlatformTest, ARangeChangeThatShowsOrHidesABarDeliversTheNewSizeInsideTheCall) {
    const HWND window = makeWindow(WS_VISIBLE | WS_OVERLAPPEDWINDOW | BARS);
    setVertical(window, 0, 0, 0, 0);
    const SCROLLINFO none = info(SIF_RANGE | SIF_PAGE, 0, 0, 0, 0);
    SetScrollInfo(window, SB_HORZ, &none, TRUE);
    ASSERT_EQ(headless::clientWidth(), 640);
    ASSERT_EQ(headless::clientHeight(), 480);

    std::vector<LPARAM> sizes;
    bool insideCall = false;
    testHandler() = [&](HWND, UINT message, WPARAM, LPARAM lParam, LRESULT*) {
        if (message == WM_SIZE) {
            EXPECT_TRUE(insideCall);
            sizes.push_back(lParam);
        }
        return false;
    };
    insideCall = true;
    setVertical(window, 0, 999, 480, 0); // shown: the client loses the bar's width
    setVertical(window, 0, 999, 480, 0); // no change: no size event
    setVertical(window, 0, 99, 480, 0);  // hidden again
    insideCall = false;
    const std::vector<LPARAM> expected{(480 << 16) | 623, (480 << 16) | 640};
    EXPECT_EQ(sizes, expected);
    // The class redraws on resize, so the whole client area is due.
    EXPECT_TRUE(window->updateDue);
    EXPECT_EQ(window->update.right, 640);
}

TEST_F(PlatformTest, HoldingAnArrowRepeatsItsRequestThenEndsTheScroll) {
    const HWND window = makeWindow(WS_VISIBLE | WS_OVERLAPPEDWINDOW | WS_VSCROLL);
    setVertical(window, 0, 9999, 100, 0);
    std::vector<WPARAM> requests;
    testHandler() = [&](HWND hwnd, UINT message, WPARAM wParam, LPARAM, LRESULT*) {
        if (message != WM_VSCROLL) {
            return false;
        }
        requests.push_back(wParam & 0xFFFF);
        if ((wParam & 0xFFFF) == SB_LINEDOWN) {
            const SCROLLINFO step = info(SIF_POS, 0, 0, 0, headless::bar(SB_VERT).pos + 10);
            SetScrollInfo(hwnd, SB_VERT, &step, TRUE);
        }
        return true;
    };
    int position = -1;
    headless::setScript({[] { headless::holdBar(SB_VERT, BarPart::LineDown, 3); },
                         [] { headless::holdBar(SB_VERT, BarPart::PageUp, 0); },
                         [&] { position = headless::bar(SB_VERT).pos; }});
    EXPECT_EQ(headless::runMessageLoop(), 7);
    const std::vector<WPARAM> expected{SB_LINEDOWN,  SB_LINEDOWN, SB_LINEDOWN, SB_LINEDOWN,
                                       SB_ENDSCROLL, SB_PAGEUP,   SB_ENDSCROLL};
    EXPECT_EQ(requests, expected);
    EXPECT_EQ(position, 40);
}

TEST_F(PlatformTest, HoldingTheTrackStopsPagingOnceTheThumbReachesThePointer) {
    const HWND window = makeWindow(WS_VISIBLE | WS_OVERLAPPEDWINDOW | WS_VSCROLL);
    setVertical(window, 0, 999, 100, 0);
    int pages = 0;
    testHandler() = [&](HWND hwnd, UINT message, WPARAM wParam, LPARAM, LRESULT*) {
        if (message == WM_VSCROLL && (wParam & 0xFFFF) == SB_PAGEDOWN) {
            ++pages;
            const SCROLLINFO step = info(SIF_POS, 0, 0, 0, headless::bar(SB_VERT).pos + 100);
            SetScrollInfo(hwnd, SB_VERT, &step, TRUE);
        }
        return false;
    };
    // The track below the thumb is pressed at its middle, row 262 of 480; the thumb, 44 rows
    // long, covers that row from position 500 on.
    headless::setScript({[] { headless::holdBar(SB_VERT, BarPart::PageDown, 10); }});
    EXPECT_EQ(headless::runMessageLoop(), 7);
    EXPECT_EQ(pages, 5);
    EXPECT_EQ(headless::bar(SB_VERT).pos, 500);
}

TEST_F(PlatformTest, DraggingTheThumbTracksIn32BitsThenReportsThePositionAndEnds) {
    const HWND window = makeWindow(WS_VISIBLE | WS_OVERLAPPEDWINDOW | WS_VSCROLL);
    setVertical(window, 0, 1'999'999, 800, 0);
    struct Seen {
        WPARAM code;
        int trackPos;
        bool tracking;
    };
    std::vector<Seen> seen;
    testHandler() = [&](HWND hwnd, UINT message, WPARAM wParam, LPARAM, LRESULT*) {
        if (message != WM_VSCROLL) {
            return false;
        }
        SCROLLINFO read = info(SIF_POS | SIF_TRACKPOS, 0, 0, 0, 0);
        GetScrollInfo(hwnd, SB_VERT, &read);
        seen.push_back({wParam & 0xFFFF, read.nTrackPos, headless::bar(SB_VERT).tracking});
        if ((wParam & 0xFFFF) == SB_THUMBTRACK) {
            EXPECT_EQ(wParam >> 16, static_cast<WPARAM>(read.nTrackPos & 0xFFFF));
            const SCROLLINFO follow = info(SIF_POS, 0, 0, 0, read.nTrackPos);
            SetScrollInfo(hwnd, SB_VERT, &follow, TRUE);
            return true;
        }
        return false; // the rest goes to default processing
    };
    int midway = -1;
    headless::setScript(
        {[] { headless::pressThumb(SB_VERT); }, [] { headless::moveThumb(SB_VERT, 200); },
         [&] { midway = headless::bar(SB_VERT).trackPos; },
         [] { headless::moveThumb(SB_VERT, 200); }, // no move: no request
         [] { headless::moveThumb(SB_VERT, 100); }, [] { headless::releaseThumb(SB_VERT); }});
    EXPECT_EQ(headless::runMessageLoop(), 7);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].code, static_cast<WPARAM>(SB_THUMBTRACK));
    EXPECT_GT(seen[0].trackPos, 65535); // beyond what the request's high word can carry
    EXPECT_EQ(seen[0].trackPos, midway);
    EXPECT_EQ(seen[1].code, static_cast<WPARAM>(SB_THUMBTRACK));
    EXPECT_LT(seen[1].trackPos, seen[0].trackPos);
    EXPECT_EQ(seen[2].code, static_cast<WPARAM>(SB_THUMBPOSITION));
    EXPECT_TRUE(seen[2].tracking);
    EXPECT_EQ(seen[3].code, static_cast<WPARAM>(SB_ENDSCROLL));
    EXPECT_FALSE(seen[3].tracking);
    EXPECT_EQ(headless::bar(SB_VERT).pos, seen[1].trackPos);
    EXPECT_EQ(headless::bar(SB_VERT).trackPos, headless::bar(SB_VERT).pos);
    const auto ends = headless::messagesOf(WM_VSCROLL);
    EXPECT_TRUE(ends.back().reachedDefault);
}

TEST_F(PlatformTest, ThumbPutBackAtItsStartGivesTheFirstPosition) {
    const HWND window = makeWindow(WS_VISIBLE | WS_OVERLAPPEDWINDOW | WS_VSCROLL);
    setVertical(window, 0, 999, 200, 0);
    int position = -1;
    headless::setScript({[] {
                             headless::dragThumb(SB_VERT, {50, -500});
                         },
                         [&] { position = headless::bar(SB_VERT).pos; }});
    testHandler() = [](HWND hwnd, UINT message, WPARAM wParam, LPARAM, LRESULT*) {
        if (message == WM_VSCROLL && (wParam & 0xFFFF) == SB_THUMBTRACK) {
            const SCROLLINFO follow = info(SIF_POS, 0, 0, 0, headless::bar(SB_VERT).trackPos);
            SetScrollInfo(hwnd, SB_VERT, &follow, TRUE);
            return true;
        }
        return false;
    };
    EXPECT_EQ(headless::runMessageLoop(), 7);
    const auto tracks = headless::messagesOf(WM_VSCROLL);
    ASSERT_EQ(tracks.size(), 4u); // two tracks, the position, the end
    EXPECT_EQ(position, 0);
}

TEST_F(PlatformTest, BarsAreDrawnInTheWindowAreaBesideTheClient) {
    const HWND window = makeWindow(WS_VISIBLE | WS_OVERLAPPEDWINDOW | BARS);
    setVertical(window, 0, 999, 100, 0);
    const std::vector<std::uint32_t> area = headless::areaPixels();
    const auto at = [&](POINT point) {
        return area[static_cast<std::size_t>(point.y) * 640 + static_cast<std::size_t>(point.x)];
    };
    EXPECT_EQ(at(POINT{639, 479}), 0xC0C0C0u);                             // the corner square
    EXPECT_EQ(at(headless::barPoint(SB_VERT, BarPart::Thumb)), 0xC0C0C0u); // the thumb's face
    const POINT arrow = headless::barPoint(SB_VERT, BarPart::LineUp);
    EXPECT_EQ(at(POINT{arrow.x, arrow.y - 1}), 0x000000u); // the arrow's tip
    EXPECT_EQ(headless::barPoint(SB_HORZ, BarPart::Thumb).x,
              17 + 8); // range 0 .. 100, page 0: a square thumb at the start
}

} // namespace
