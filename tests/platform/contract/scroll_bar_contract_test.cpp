// Scroll bars: the clamp of position and page, when a bar is shown, the size change that showing
// or hiding brings inside SetScrollInfo, and a thumb dragged with the mouse on either bar.
#include "tests/platform/contract/contract_window.h"

namespace {

int setBar(HWND window, int bar, int min, int max, UINT page, int pos) {
    const SCROLLINFO scroll = scrollInfo(SIF_RANGE | SIF_PAGE | SIF_POS, min, max, page, pos);
    return SetScrollInfo(window, bar, &scroll, TRUE);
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

TEST_F(ContractTest, ThePositionIsClampedAndTheBarShownOnlyWhileThereIsRoomToScroll) {
    const HWND window = makeWindow(WS_VISIBLE | WS_OVERLAPPEDWINDOW | WS_VSCROLL);
    for (const ClampCase& row : CLAMP_CASES) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(setBar(window, SB_VERT, row.min, row.max, row.page, row.pos), row.expectedPos);
        SCROLLINFO read = scrollInfo(SIF_ALL, -1, -1, 0, -1);
        ASSERT_TRUE(GetScrollInfo(window, SB_VERT, &read));
        EXPECT_EQ(read.nPos, row.expectedPos);
        EXPECT_EQ(read.nTrackPos, row.expectedPos); // no drag under way
        EXPECT_EQ(read.nPage, row.expectedPage);
        EXPECT_EQ(seam::barShown(window, SB_VERT), row.shown);
    }
}

TEST_F(ContractTest, AWindowWithBarStylesStartsWithBothBarsShownOverTheDefaultRange) {
    const HWND window = makeWindow(WS_VISIBLE | WS_OVERLAPPEDWINDOW | BARS);
    for (const int bar : {SB_HORZ, SB_VERT}) {
        SCOPED_TRACE(bar);
        SCROLLINFO read = scrollInfo(SIF_ALL, -1, -1, 7, -1);
        ASSERT_TRUE(GetScrollInfo(window, bar, &read));
        EXPECT_EQ(read.nMin, 0);
        EXPECT_EQ(read.nMax, 100);
        EXPECT_EQ(read.nPage, 0u);
        EXPECT_EQ(read.nPos, 0);
        EXPECT_TRUE(seam::barShown(window, bar));
    }
}

TEST_F(ContractTest, ARangeChangeThatShowsOrHidesABarDeliversTheNewSizeInsideTheCall) {
    const HWND window = makeWindow(WS_VISIBLE | WS_OVERLAPPEDWINDOW | BARS);
    setBar(window, SB_VERT, 0, 0, 0, 0);
    setBar(window, SB_HORZ, 0, 0, 0, 0);
    const seam::Size bare = seam::clientSize(window);
    (void)nextPaintArea(window);

    std::vector<LPARAM> sizes;
    testHandler() = [&](HWND, UINT message, WPARAM, LPARAM lParam, LRESULT*) {
        if (message == WM_SIZE) {
            sizes.push_back(lParam);
        }
        return false;
    };
    const int thickness = seam::barThickness();
    setBar(window, SB_VERT, 0, 999, 480, 0); // shown: the client loses the bar's width
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0], static_cast<LPARAM>(bare.height << 16 | (bare.width - thickness)));
    EXPECT_EQ(seam::clientSize(window).width, bare.width - thickness);
    // The class redraws on resize, so the whole new client area is due.
    EXPECT_TRUE(sameRect(nextPaintArea(window), RECT{0, 0, bare.width - thickness, bare.height}));
    setBar(window, SB_VERT, 0, 999, 480, 0); // no change: no size event
    EXPECT_EQ(sizes.size(), 1u);
    setBar(window, SB_VERT, 0, 99, 480, 0); // hidden again
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_EQ(sizes[1], static_cast<LPARAM>(bare.height << 16 | bare.width));
    EXPECT_EQ(seam::clientSize(window).width, bare.width);
}

// What the procedure saw of one bar's requests during a drag.
struct Request {
    int code;
    int highWord;
    int trackPos;
    int pos;
};

// Presses a thumb, drags it away and back part of the way, and releases it; the procedure
// follows each tracked position, as a viewer does.
std::vector<Request> dragOn(int bar) {
    const HWND window = makeWindow(WS_VISIBLE | WS_OVERLAPPEDWINDOW | BARS);
    setBar(window, SB_HORZ, 0, 1'999'999, 300, 0);
    setBar(window, SB_VERT, 0, 1'999'999, 300, 0);
    const UINT scrollMessage = bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL;
    std::vector<Request> seen;
    testHandler() = [&](HWND hwnd, UINT message, WPARAM wParam, LPARAM, LRESULT*) {
        if (message != scrollMessage) {
            return false;
        }
        SCROLLINFO read = scrollInfo(SIF_POS | SIF_TRACKPOS, 0, 0, 0, 0);
        GetScrollInfo(hwnd, bar, &read);
        const int code = static_cast<int>(wParam & 0xFFFF);
        seen.push_back({code, static_cast<int>(wParam >> 16), read.nTrackPos, read.nPos});
        if (code == SB_THUMBTRACK) {
            const SCROLLINFO follow = scrollInfo(SIF_POS, 0, 0, 0, read.nTrackPos);
            SetScrollInfo(hwnd, bar, &follow, TRUE);
        }
        return true;
    };
    EXPECT_EQ(seam::play(window, {[bar] { seam::dragThumb(bar, {40, 80, 60}); }}), 7);
    testHandler() = nullptr;
    return seen;
}

TEST_F(ContractTest, DraggingEitherThumbTracksIn32BitsThenReportsThePositionAndEnds) {
    for (const int bar : {SB_HORZ, SB_VERT}) {
        SCOPED_TRACE(bar == SB_VERT ? "vertical" : "horizontal");
        const std::vector<Request> seen = dragOn(bar);
        ASSERT_GE(seen.size(), 3u);
        // Tracks while the pointer moves, then the position once and the end on release.
        const Request& position = seen[seen.size() - 2];
        const Request& end = seen.back();
        EXPECT_EQ(position.code, SB_THUMBPOSITION);
        EXPECT_EQ(end.code, SB_ENDSCROLL);
        std::vector<const Request*> tracks;
        for (std::size_t i = 0; i + 2 < seen.size(); ++i) {
            EXPECT_EQ(seen[i].code, SB_THUMBTRACK) << "request " << i;
            tracks.push_back(&seen[i]);
        }
        ASSERT_FALSE(tracks.empty());
        int furthest = 0;
        for (const Request* track : tracks) {
            // The request's high word carries only the low 16 bits of the position.
            EXPECT_EQ(track->highWord, track->trackPos & 0xFFFF);
            furthest = std::max(furthest, track->trackPos);
        }
        EXPECT_GT(furthest, 65535); // beyond what the request's high word can carry
        // Released where the drag came back to: short of the furthest point, where the last
        // track left the position.
        const int last = tracks.back()->trackPos;
        EXPECT_LT(last, furthest);
        EXPECT_EQ(position.trackPos, last);
        EXPECT_EQ(end.pos, last);
    }
}

} // namespace
