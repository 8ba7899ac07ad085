// Scrolling on the headless screen: scroll-bar requests at each zoom, range ends, the thumb,
// the wheel and the middle-button drag. After every step the screen must be a fresh render, and
// a vertical scroll must have rendered only the rows it uncovered.
#include "tests/app/app_harness.h"

#include <array>
#include <memory>
#include <set>

namespace {

// 4000 x 4000 source pixels: both bars have room at every zoom in the default 640 x 480 area.
constexpr std::uint16_t WIDE = 4000;
constexpr std::uint32_t TALL = 4000;

struct Scrolling : ::testing::Test {
    ScanFolder folder;
    std::string path = folder.write("scan.velm", patternScan(WIDE, TALL));
};

int position(int bar) {
    return headless::bar(bar).pos;
}

// The largest position the bar allows.
int lastPosition(int bar) {
    const ScrollBarState state = headless::bar(bar);
    return state.max - std::max(static_cast<int>(state.page) - 1, 0);
}

std::size_t paintsSoFar() {
    return headless::messagesOf(WM_PAINT).size();
}

// Zooms in with the wheel anchored at the client's top-left corner, which leaves both positions
// where they are.
void zoomInAtOrigin(int times, std::vector<headless::Step>& steps) {
    for (int i = 0; i < times; ++i) {
        steps.push_back([] { headless::wheel(WHEEL_DELTA, 0, 0, MK_CONTROL); });
    }
}

// Puts the platform's thumb drag at a track position and sends the request it would send; the
// position in the request's high word is cut to 16 bits, as the platform's is.
void trackTo(int bar, int trackPosition) {
    const HWND window = headless::window();
    headless::setThumbTrack(bar, true, trackPosition);
    const WPARAM request = (static_cast<WPARAM>(trackPosition & 0xFFFF) << 16) | SB_THUMBTRACK;
    (void)PostMessageA(window, bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL, request, 0);
}

// The thumb is let go: the platform's drag is over and its track position is the position.
void endTrack(int bar) {
    headless::setThumbTrack(bar, false, headless::bar(bar).pos);
}

// ---- Line and page requests ---------------------------------------------------------------

struct BarRequest {
    int bar;
    BarPart part;
    int screenPixels; // expected change of position, in screen pixels
};

class StepsAtEachZoom : public Scrolling, public ::testing::WithParamInterface<int> {};

// Every request from the bars' own arrows and tracks moves 10 or 100 screen pixels, that is
// zoom times as many source pixels, and the picture follows.
TEST_P(StepsAtEachZoom, ArrowsAndTrackMoveTenAndAHundredScreenPixels) {
    const int zoom = GetParam();
    // clang-format off
    const BarRequest requests[] = {
        {SB_VERT, BarPart::LineDown,  10},
        {SB_VERT, BarPart::PageDown, 100},
        {SB_VERT, BarPart::LineUp,   -10},
        {SB_VERT, BarPart::PageUp,  -100},
        {SB_HORZ, BarPart::LineDown,  10},
        {SB_HORZ, BarPart::PageDown, 100},
        {SB_HORZ, BarPart::LineUp,   -10},
        {SB_HORZ, BarPart::PageUp,  -100},
    };
    // clang-format on
    std::vector<headless::Step> steps;
    zoomInAtOrigin(4 - zoom, steps);
    // Both positions start at 0; a page up or left from 10 pixels in comes back to 0 below.
    steps.push_back([zoom] {
        ASSERT_EQ(viewerState.zoom, static_cast<std::uint32_t>(zoom));
        ASSERT_EQ(position(SB_VERT), 0);
        ASSERT_EQ(position(SB_HORZ), 0);
        headless::holdBar(SB_VERT, BarPart::LineDown);
        headless::holdBar(SB_HORZ, BarPart::LineDown);
        headless::holdBar(SB_VERT, BarPart::PageDown);
        headless::holdBar(SB_HORZ, BarPart::PageDown);
    });
    steps.push_back([zoom] {
        EXPECT_EQ(position(SB_VERT), 110 * zoom);
        EXPECT_EQ(position(SB_HORZ), 110 * zoom);
        checkScreen();
    });
    auto expected = std::make_shared<std::array<int, 2>>();
    for (const BarRequest& request : requests) {
        steps.push_back([request, expected] {
            (*expected)[static_cast<std::size_t>(request.bar)] = position(request.bar);
            headless::holdBar(request.bar, request.part);
        });
        steps.push_back([request, expected, zoom] {
            EXPECT_EQ(position(request.bar), (*expected)[static_cast<std::size_t>(request.bar)] +
                                                 request.screenPixels * zoom)
                << "bar " << request.bar << ", part " << static_cast<int>(request.part);
            checkScreen();
        });
    }
    runViewer({path}, std::move(steps));
}

INSTANTIATE_TEST_SUITE_P(Zooms, StepsAtEachZoom, ::testing::Values(1, 2, 3, 4));

// ---- Only what comes into view is rendered ------------------------------------------------

constexpr std::uint32_t MARKER = 0x00FF00FF; // a colour the renderer never writes

void markRing() {
    std::fill(viewerState.ringPixels,
              viewerState.ringPixels + std::size_t{viewerState.ringWidth} * viewerState.ringHeight,
              MARKER);
}

// The ring rows that a render of client rows [top, bottom) at the current position writes.
std::set<std::uint32_t> ringRowsOf(int top, int bottom) {
    std::set<std::uint32_t> rows;
    const std::uint32_t first = static_cast<std::uint32_t>(position(SB_VERT)) / viewerState.zoom;
    for (int y = top; y < bottom; ++y) {
        rows.insert((first + static_cast<std::uint32_t>(y)) % viewerState.ringHeight);
    }
    return rows;
}

// Every ring row in rendered holds what a fresh render puts there; every other row still holds
// the marker.
void expectOnlyRowsRendered(const std::set<std::uint32_t>& rendered) {
    const std::uint32_t width = viewerState.ringWidth;
    const std::uint32_t height = viewerState.ringHeight;
    std::vector<std::uint32_t> fresh(std::size_t{width} * height);
    renderRows(static_cast<std::uint32_t>(position(SB_VERT)), 0, height, width, height,
               viewerState.imageWidth, viewerState.imageHeight, viewerState.zoom, fresh.data());
    for (std::uint32_t row = 0; row < height; ++row) {
        const std::uint32_t* shown = viewerState.ringPixels + std::size_t{row} * width;
        const std::uint32_t* wanted =
            rendered.contains(row) ? fresh.data() + std::size_t{row} * width : nullptr;
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t expected = wanted != nullptr ? wanted[x] : MARKER;
            if (shown[x] != expected) {
                ADD_FAILURE() << "ring row " << row << " column " << x << " is 0x" << std::hex
                              << shown[x] << ", expected 0x" << expected
                              << (wanted != nullptr ? " (rendered)" : " (left alone)");
                return;
            }
        }
    }
}

struct UncoveringScroll {
    const char* name;
    int zoom;
    std::function<void()> scroll;
    int rowsFromBottom; // rows uncovered at the bottom; negative: at the top
};

// The ring is marked before each scroll; afterwards exactly the uncovered client rows' ring rows
// are rendered, and the screen is still a fresh render (the marker never reaches it).
TEST_F(Scrolling, AVerticalScrollRendersOnlyTheRowsItUncovers) {
    // clang-format off
    const UncoveringScroll scrolls[] = {
        {"line down at zoom 4",  4, [] { headless::holdBar(SB_VERT, BarPart::LineDown); },  10},
        {"key down at zoom 4",   4, [] { headless::pressKey(VK_DOWN); },                    10},
        {"page down at zoom 2",  2, [] { headless::pressKey(VK_NEXT); },                   100},
        {"line up at zoom 2",    2, [] { headless::pressKey(VK_UP); },                     -10},
        {"wheel down at zoom 1", 1, [] { headless::wheel(-WHEEL_DELTA, 50, 50); },         120},
        {"wheel up at zoom 1",   1, [] { headless::wheel(WHEEL_DELTA, 50, 50); },         -120},
    };
    // clang-format on
    std::vector<headless::Step> steps;
    int zoom = 4;
    // Start a few pages in, so that scrolling up has room too.
    steps.push_back([] {
        for (int i = 0; i < 4; ++i) {
            headless::pressKey(VK_NEXT);
        }
    });
    for (const UncoveringScroll& scroll : scrolls) {
        zoomInAtOrigin(zoom - scroll.zoom, steps);
        zoom = scroll.zoom;
        steps.push_back([&scroll] {
            ASSERT_EQ(viewerState.zoom, static_cast<std::uint32_t>(scroll.zoom)) << scroll.name;
            ASSERT_NE(viewerState.ringBitmap, nullptr) << scroll.name;
            markRing();
            scroll.scroll();
        });
        steps.push_back([&scroll] {
            SCOPED_TRACE(scroll.name);
            const int height = headless::clientHeight();
            const int rows = std::abs(scroll.rowsFromBottom);
            expectOnlyRowsRendered(scroll.rowsFromBottom > 0 ? ringRowsOf(height - rows, height)
                                                             : ringRowsOf(0, rows));
            checkScreen();
        });
    }
    runViewer({path}, std::move(steps));
}

// A scroll further than the window is tall uncovers, renders and paints all of it.
TEST_F(Scrolling, AScrollLargerThanTheWindowRendersTheWholeClientArea) {
    runViewer({path}, {[] {
                           markRing();
                           // 4 notches at once: 480 screen rows, more than the 463 shown.
                           headless::wheel(-4 * WHEEL_DELTA, 50, 50);
                       },
                       [] {
                           EXPECT_EQ(position(SB_VERT), 480 * 4);
                           expectOnlyRowsRendered(ringRowsOf(0, headless::clientHeight()));
                           checkScreen();
                           headless::wheel(4 * WHEEL_DELTA, 50, 50);
                       },
                       [] {
                           EXPECT_EQ(position(SB_VERT), 0);
                           checkScreen();
                       }});
}

// The ring already holds every column: a horizontal scroll renders nothing. Columns that are on
// show neither before nor after are marked and must stay so.
TEST_F(Scrolling, AHorizontalScrollRendersNothing) {
    std::vector<headless::Step> steps;
    zoomInAtOrigin(3, steps);
    steps.push_back([] {
        ASSERT_EQ(viewerState.ringWidth, WIDE);
        for (std::uint32_t row = 0; row < viewerState.ringHeight; ++row) {
            std::uint32_t* pixels = viewerState.ringPixels + std::size_t{row} * WIDE;
            std::fill(pixels + 1000, pixels + WIDE, MARKER);
        }
        headless::pressKey(VK_RIGHT);
        headless::holdBar(SB_HORZ, BarPart::PageDown);
    });
    steps.push_back([] {
        EXPECT_EQ(position(SB_HORZ), 110);
        for (std::uint32_t row = 0; row < viewerState.ringHeight; ++row) {
            const std::uint32_t* pixels = viewerState.ringPixels + std::size_t{row} * WIDE;
            ASSERT_EQ(std::count(pixels + 1000, pixels + WIDE, MARKER), WIDE - 1000)
                << "ring row " << row << " was written";
        }
        checkScreen();
    });
    runViewer({path}, std::move(steps));
}

// ---- Range ends ---------------------------------------------------------------------------

struct EndScroll {
    const char* name;
    bool atEnd; // start at the last position of both bars, else at 0
    std::function<void()> scroll;
};

// Scrolling further at an end leaves the position where it is and draws nothing at all.
TEST_F(Scrolling, ScrollingPastARangeEndChangesNothingAndPaintsNothing) {
    // clang-format off
    const EndScroll scrolls[] = {
        {"line up at the top",      false, [] { headless::holdBar(SB_VERT, BarPart::LineUp); }},
        {"page up at the top",      false, [] { headless::pressKey(VK_PRIOR); }},
        {"home at the top",         false, [] { headless::pressKey(VK_HOME); }},
        {"wheel up at the top",     false, [] { headless::wheel(WHEEL_DELTA, 50, 50); }},
        {"line left at the left",   false, [] { headless::holdBar(SB_HORZ, BarPart::LineUp); }},
        {"key left at the left",    false, [] { headless::pressKey(VK_LEFT); }},
        {"line down at the bottom", true,  [] { headless::holdBar(SB_VERT, BarPart::LineDown); }},
        {"page down at the bottom", true,  [] { headless::pressKey(VK_NEXT); }},
        {"end at the bottom",       true,  [] { headless::pressKey(VK_END); }},
        {"wheel down at the bottom",true,  [] { headless::wheel(-WHEEL_DELTA, 50, 50); }},
        {"line right at the right", true,  [] { headless::holdBar(SB_HORZ, BarPart::LineDown); }},
        {"key right at the right",  true,  [] { headless::pressKey(VK_RIGHT); }},
    };
    // clang-format on
    for (const EndScroll& scroll : scrolls) {
        SCOPED_TRACE(scroll.name);
        std::size_t paints = 0;
        std::vector<std::uint32_t> before;
        std::array<int, 2> positions{};
        runViewer({path}, {[&scroll] {
                               if (scroll.atEnd) {
                                   headless::pressKey(VK_END);
                                   headless::dragThumb(SB_HORZ, {5000});
                               }
                           },
                           [&] {
                               positions = {position(SB_HORZ), position(SB_VERT)};
                               const int expected = scroll.atEnd ? 1 : 0;
                               ASSERT_EQ(positions[0], expected * lastPosition(SB_HORZ));
                               ASSERT_EQ(positions[1], expected * lastPosition(SB_VERT));
                               checkScreen();
                               paints = paintsSoFar();
                               before = headless::clientPixels();
                               scroll.scroll();
                           },
                           [&] {
                               EXPECT_EQ(position(SB_HORZ), positions[0]);
                               EXPECT_EQ(position(SB_VERT), positions[1]);
                               EXPECT_EQ(paintsSoFar(), paints) << "a repaint was asked for";
                               EXPECT_EQ(headless::clientPixels(), before);
                           }});
    }
}

// ---- The thumb ----------------------------------------------------------------------------

struct ThumbMove {
    int zoom;
    int from;
    int to;
    bool pictureMoves; // floor(position / zoom) changes
};

// The picture moves only when the whole screen-pixel offset changes; the thumb always follows.
TEST_F(Scrolling, ThumbTrackingMovesThePictureOnlyAcrossAMultipleOfTheZoom) {
    // clang-format off
    const ThumbMove moves[] = {
        {4, 0, 4, true},
        {4, 4, 7, false},
        {4, 7, 8, true},
        {4, 8, 3, true},
        {2, 3, 2, false},
        {2, 2, 1, true},
        {1, 1, 2, true},
        {3, 2, 0, false},
    };
    // clang-format on
    for (const int bar : {SB_VERT, SB_HORZ}) {
        SCOPED_TRACE(bar == SB_VERT ? "vertical" : "horizontal");
        std::vector<headless::Step> steps;
        int zoom = 4;
        for (const ThumbMove& move : moves) {
            // The bars' own requests cannot reach an exact position, so the thumb is put there.
            // The zoom changes with the wheel anchored at the origin, which keeps the position.
            while (zoom != move.zoom) {
                const int delta = zoom > move.zoom ? WHEEL_DELTA : -WHEEL_DELTA;
                steps.push_back([delta] { headless::wheel(delta, 0, 0, MK_CONTROL); });
                zoom += zoom > move.zoom ? -1 : 1;
            }
            auto paints = std::make_shared<std::size_t>();
            steps.push_back([bar, move, paints] {
                ASSERT_EQ(viewerState.zoom, static_cast<std::uint32_t>(move.zoom));
                ASSERT_EQ(position(bar), move.from);
                *paints = paintsSoFar();
                trackTo(bar, move.to);
            });
            steps.push_back([bar, move, paints] {
                endTrack(bar);
                EXPECT_EQ(position(bar), move.to) << move.from << " to " << move.to;
                EXPECT_EQ(paintsSoFar() > *paints, move.pictureMoves)
                    << move.from << " to " << move.to << " at zoom " << move.zoom;
                checkScreen();
            });
        }
        runViewer({path}, std::move(steps));
    }
}

// Past line 65535 the request's 16-bit position wraps; the track position does not.
TEST(ScrollingLongScan, DraggingTheThumbReachesLinesBeyondSixteenBits) {
    ScanFolder folder;
    const std::string path = folder.write("long.velm", patternScan(40, 100'000));
    runViewer({path},
              {[] { headless::pressThumb(SB_VERT); }, [] { headless::moveThumb(SB_VERT, 350); },
               [] {
                   // Part-way: the position follows the track position.
                   const ScrollBarState state = headless::bar(SB_VERT);
                   EXPECT_TRUE(state.tracking);
                   EXPECT_GT(state.trackPos, 65535);
                   EXPECT_EQ(state.pos, state.trackPos);
                   checkScreen();
                   headless::moveThumb(SB_VERT, 1000);
                   headless::releaseThumb(SB_VERT);
               },
               [] {
                   EXPECT_EQ(position(SB_VERT), lastPosition(SB_VERT));
                   EXPECT_GT(position(SB_VERT), 65535);
                   checkScreen();
                   // The thumb's end requests got default processing.
                   const std::vector<MessageRecord> requests = headless::messagesOf(WM_VSCROLL);
                   ASSERT_GE(requests.size(), 2u);
                   EXPECT_EQ(lowWord(requests[requests.size() - 2].wParam),
                             static_cast<UINT>(SB_THUMBPOSITION));
                   EXPECT_EQ(lowWord(requests.back().wParam), static_cast<UINT>(SB_ENDSCROLL));
               }});
}

// Only the four moving requests and the thumb track are in the tables.
TEST_F(Scrolling, RequestsOutsideTheTablesGoToDefaultProcessing) {
    struct Request {
        int code;
        bool handled;
    };
    // clang-format off
    const Request requests[] = {
        {SB_LINEUP, true}, {SB_LINEDOWN, true}, {SB_PAGEUP, true}, {SB_PAGEDOWN, true},
        {SB_THUMBTRACK, true},
        {SB_THUMBPOSITION, false}, {SB_TOP, false}, {SB_BOTTOM, false}, {SB_ENDSCROLL, false},
    };
    // clang-format on
    runViewer({path},
              {[&requests] {
                   headless::clearMessages();
                   for (const Request& request : requests) {
                       for (const UINT message : {WM_VSCROLL, WM_HSCROLL}) {
                           (void)PostMessageA(headless::window(), message,
                                              static_cast<WPARAM>(request.code), 0);
                       }
                   }
               },
               [&requests] {
                   std::vector<MessageRecord> seen = headless::messagesOf(WM_VSCROLL);
                   const std::vector<MessageRecord> horizontal = headless::messagesOf(WM_HSCROLL);
                   seen.insert(seen.end(), horizontal.begin(), horizontal.end());
                   ASSERT_EQ(seen.size(), 2 * std::size(requests));
                   for (const MessageRecord& record : seen) {
                       const auto* request = std::find_if(
                           std::begin(requests), std::end(requests), [&record](const Request& r) {
                               return static_cast<WPARAM>(r.code) == record.wParam;
                           });
                       ASSERT_NE(request, std::end(requests));
                       EXPECT_EQ(record.reachedDefault, !request->handled)
                           << "request " << request->code << " of message 0x" << std::hex
                           << record.message;
                   }
                   checkScreen();
               }});
}

// ---- The wheel ----------------------------------------------------------------------------

struct WheelTurn {
    int delta;
    WORD keyState;
    int screenRows; // expected change of the vertical position, in screen pixels
};

// The whole turn counts as screen pixels; Shift and the other buttons make no difference.
TEST_F(Scrolling, TheWheelScrollsVerticallyByItsTurnWithOrWithoutShift) {
    // clang-format off
    const WheelTurn turns[] = {
        {-WHEEL_DELTA, 0,                       120},
        {-WHEEL_DELTA, MK_SHIFT,                120},
        {WHEEL_DELTA,  MK_SHIFT,               -120},
        {-30,          0,                        30},
        {-WHEEL_DELTA, MK_LBUTTON | MK_SHIFT,   120},
        {2 * WHEEL_DELTA, MK_RBUTTON,          -240},
    };
    // clang-format on
    std::vector<headless::Step> steps;
    steps.push_back([] { headless::pressKey(VK_NEXT); }); // 100 rows in, room to go back
    for (const WheelTurn& turn : turns) {
        auto before = std::make_shared<std::array<int, 2>>();
        steps.push_back([turn, before] {
            *before = {position(SB_HORZ), position(SB_VERT)};
            headless::wheel(turn.delta, 300, 200, turn.keyState);
        });
        steps.push_back([turn, before] {
            EXPECT_EQ(viewerState.zoom, 4u);
            EXPECT_EQ(position(SB_HORZ), (*before)[0]);
            EXPECT_EQ(position(SB_VERT), (*before)[1] + 4 * turn.screenRows)
                << "turn " << turn.delta << ", keys " << turn.keyState;
            checkScreen();
        });
    }
    runViewer({path}, std::move(steps));
}

// ---- The middle-button drag ---------------------------------------------------------------

struct DragStep {
    const char* name;
    std::function<void()> input;
    int horizontal; // expected positions afterwards, source pixels at zoom 4
    int vertical;
    bool dragging;
    CursorShape cursor;
};

// The scan follows the pointer pixel for pixel, also past the window's edges while captured;
// the release, wherever it happens, ends the drag and gives the earlier cursor back.
TEST_F(Scrolling, TheMiddleButtonDragsTheScanPastTheWindowEdgesUntilReleased) {
    // clang-format off
    const DragStep drag[] = {
        {"pointer over the window", [] { headless::move(300, 200); },           0,    0, false,
         CursorShape::Arrow},
        {"press",                   [] { headless::middlePress(300, 200); },    0,    0, true,
         CursorShape::Hand},
        {"up and left",             [] { headless::middleMove(250, 150); },   200,  200, true,
         CursorShape::Hand},
        {"past the top-left edges", [] { headless::middleMove(-40, -60); },  1360, 1040, true,
         CursorShape::Hand},
        {"back down and right",     [] { headless::middleMove(0, 0); },      1200,  800, true,
         CursorShape::Hand},
        {"past the start clamps",   [] { headless::middleMove(600, 400); },     0,    0, true,
         CursorShape::Hand},
        {"up again from there",     [] { headless::middleMove(590, 380); },    40,   80, true,
         CursorShape::Hand},
        {"release outside",         [] { headless::middleRelease(-20, 700); }, 40,   80, false,
         CursorShape::Arrow},
        {"a plain move after it",   [] { headless::move(100, 100); },          40,   80, false,
         CursorShape::Arrow},
    };
    // clang-format on
    std::vector<headless::Step> steps;
    for (const DragStep& step : drag) {
        steps.push_back([&step] { step.input(); });
        steps.push_back([&step] {
            SCOPED_TRACE(step.name);
            EXPECT_EQ(position(SB_HORZ), step.horizontal);
            EXPECT_EQ(position(SB_VERT), step.vertical);
            EXPECT_EQ(viewerState.dragging != 0, step.dragging);
            EXPECT_EQ(headless::captured(), step.dragging);
            EXPECT_EQ(headless::cursor(), step.cursor);
            checkScreen();
        });
    }
    runViewer({path}, std::move(steps));
}

// A release with no press in the window (pressed elsewhere) leaves the cursor alone; restoring
// the null cursor kept from the start would hide the pointer.
TEST_F(Scrolling, AMiddleReleaseWithoutAPressLeavesTheCursorAlone) {
    runViewer({path}, {[] { headless::move(100, 100); },
                       [] {
                           ASSERT_EQ(headless::cursor(), CursorShape::Arrow);
                           headless::middleRelease(100, 100);
                       },
                       [] {
                           EXPECT_EQ(headless::cursor(), CursorShape::Arrow);
                           EXPECT_EQ(viewerState.dragging, 0u);
                           EXPECT_FALSE(headless::captured());
                           headless::move(120, 90);
                       },
                       [] {
                           EXPECT_EQ(position(SB_HORZ), 0);
                           EXPECT_EQ(position(SB_VERT), 0);
                           checkScreen();
                       }});
}

// A second press takes its own point as the last one and keeps the cursor it replaced, the hand;
// the release gives that back, and the class cursor returns with the next plain move.
TEST_F(Scrolling, ASecondPressRestartsTheDragFromItsOwnPoint) {
    runViewer({path}, {[] {
                           headless::move(300, 200);
                           headless::middlePress(300, 200);
                           headless::middlePress(310, 220);
                           headless::middleMove(310, 210);
                       },
                       [] {
                           EXPECT_EQ(position(SB_HORZ), 0);
                           EXPECT_EQ(position(SB_VERT), 40);
                           EXPECT_EQ(viewerState.dragging, 2u);
                           checkScreen();
                           headless::middleRelease(310, 210);
                       },
                       [] {
                           EXPECT_EQ(viewerState.dragging, 0u);
                           EXPECT_FALSE(headless::captured());
                           EXPECT_EQ(headless::cursor(), CursorShape::Hand);
                           headless::move(320, 200);
                       },
                       [] {
                           EXPECT_EQ(position(SB_VERT), 40);
                           EXPECT_EQ(headless::cursor(), CursorShape::Arrow);
                           checkScreen();
                       }});
}

// When the capture is taken away while the button is down, the release never arrives: plain
// moves keep dragging until the next middle-button release.
TEST_F(Scrolling, ADragWhoseReleaseWasLostGoesOnUntilTheNextRelease) {
    runViewer({path}, {[] {
                           headless::move(300, 200);
                           headless::middlePress(300, 200);
                       },
                       [] {
                           (void)ReleaseCapture(); // another window took the pointer
                           headless::move(300, 190);
                       },
                       [] {
                           EXPECT_EQ(position(SB_VERT), 40);
                           checkScreen();
                           headless::middleRelease(300, 190);
                           headless::move(300, 150);
                       },
                       [] {
                           EXPECT_EQ(viewerState.dragging, 0u);
                           EXPECT_EQ(position(SB_VERT), 40);
                           EXPECT_EQ(headless::cursor(), CursorShape::Arrow);
                           checkScreen();
                       }});
}

} // namespace
