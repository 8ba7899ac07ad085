// Scroll bars in our layer alone: the arrows and track held down with timer repeats, a thumb put
// back at its start, and how the bars are drawn. The Windows rules of the bars are in contract/.
#include "test_window.h"

#include <vector>

namespace {

int setVertical(HWND window, int min, int max, UINT page, int pos) {
    const SCROLLINFO scroll = scrollInfo(SIF_RANGE | SIF_PAGE | SIF_POS, min, max, page, pos);
    return SetScrollInfo(window, SB_VERT, &scroll, TRUE);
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
            const SCROLLINFO step = scrollInfo(SIF_POS, 0, 0, 0, headless::bar(SB_VERT).pos + 10);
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
            const SCROLLINFO step = scrollInfo(SIF_POS, 0, 0, 0, headless::bar(SB_VERT).pos + 100);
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
            const SCROLLINFO follow = scrollInfo(SIF_POS, 0, 0, 0, headless::bar(SB_VERT).trackPos);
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
