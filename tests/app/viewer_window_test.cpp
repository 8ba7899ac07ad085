// The main window on the headless screen: start-up and exit, the class and window it makes,
// size changes and minimising, painting from the ring, and a bitmap that cannot be made.
#include "tests/app/app_harness.h"

#include "app/main_window.h"
#include "display/row_renderer.h"
#include "navigation/zoom.h"
#include "scan/open_scan.h"

namespace {

TEST(ViewerWindow, StartsEmptyUnderItsFirstTitleAndExitsWithZeroWhenClosed) {
    const int code = runViewer({}, {[] {
                                   EXPECT_EQ(headless::title(), FIRST_TITLE);
                                   EXPECT_EQ(viewerState.zoom, ZOOM_INITIAL);
                                   // With no scan neither direction has room to scroll.
                                   EXPECT_FALSE(headless::bar(SB_HORZ).visible);
                                   EXPECT_FALSE(headless::bar(SB_VERT).visible);
                                   EXPECT_EQ(viewerState.clientWidth,
                                             static_cast<std::uint32_t>(headless::clientWidth()));
                                   EXPECT_EQ(viewerState.clientHeight,
                                             static_cast<std::uint32_t>(headless::clientHeight()));
                                   EXPECT_EQ(viewerState.ringWidth, viewerState.clientWidth);
                                   EXPECT_EQ(viewerState.ringHeight, viewerState.clientHeight);
                                   expectScreenIsAllGrey();
                               }});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(headless::window(), nullptr);
    // Destruction released the bitmap and left no context behind.
    EXPECT_EQ(viewerState.ringBitmap, nullptr);
    EXPECT_EQ(headless::counts().dibSections, 0u);
    EXPECT_EQ(headless::counts().deviceContexts, 0u);
}

TEST(ViewerWindow, RegistersItsClassAndCreatesItsWindowWithTheirStyles) {
    runViewer({}, {[] {
                  const std::vector<headless::ClassInfo> classes = headless::classes();
                  ASSERT_EQ(classes.size(), 1u);
                  const headless::ClassInfo& windowClass = classes[0];
                  EXPECT_EQ(windowClass.name, "DIREZARARA");
                  EXPECT_EQ(windowClass.style, CS_HREDRAW | CS_VREDRAW);
                  EXPECT_EQ(windowClass.procedure, windowProc);
                  EXPECT_EQ(windowClass.cursor, LoadCursorA(nullptr, IDC_ARROW));
                  const HWND window = headless::window();
                  ASSERT_NE(window, nullptr);
                  EXPECT_EQ(headless::windowStyle(), 0x10FF0000u);
                  EXPECT_EQ(headless::windowExStyle(), WS_EX_ACCEPTFILES);
              }});
}

TEST(ViewerWindow, EndsAtOnceWithZeroWhenTheClassCannotBeRegistered) {
    bool stepRan = false;
    const int code = runViewer({}, {[&stepRan] { stepRan = true; }}, {},
                               [] { headless::failNextRegisterClass(); });
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(stepRan) << "a message loop ran";
    EXPECT_TRUE(headless::messagesOf(WM_CREATE).empty()) << "a window was made";
    EXPECT_EQ(headless::window(), nullptr);
}

TEST(ViewerWindow, CommandsOtherThanOpeningAPathAreConsumedWithZero) {
    runViewer({}, {[] {
                       const HWND window = headless::window();
                       EXPECT_EQ(windowProc(window, WM_COMMAND, 5, 0), 0);
                       EXPECT_EQ(windowProc(window, WM_COMMAND, CMD_OPEN_PATH + 1, 0), 0);
                       (void)PostMessageA(window, WM_COMMAND, 5, 0);
                   },
                   [] {
                       const std::vector<MessageRecord> commands = headless::messagesOf(WM_COMMAND);
                       ASSERT_EQ(commands.size(), 1u);
                       EXPECT_FALSE(commands[0].reachedDefault);
                       EXPECT_EQ(headless::title(), FIRST_TITLE);
                       expectScreenIsAllGrey();
                   }});
}

// A scan 500 screen pixels wide and 500 tall at zoom 4: in the first 640 x 480 window area only
// the vertical bar has room.
struct ShownScan : ::testing::Test {
    ScanFolder folder;
    std::string path = folder.write("shown.velm", patternScan(2000, 2000));
};

TEST_F(ShownScan, ResizeRecordsTheClientSizeRefitsTheBarsAndRebuildsThePicture) {
    runViewer({path}, {[] {
                           EXPECT_FALSE(headless::bar(SB_HORZ).visible);
                           expectScreenIsFreshRender();
                           headless::pressKey(VK_END);
                       },
                       [] {
                           expectScreenIsFreshRender();
                           headless::resize(400, 300);
                       },
                       [] {
                           // 2000 columns no longer fit in 383 x 4: the horizontal bar appears
                           // while the horizontal range is set, and the vertical page is fitted
                           // to the height that leaves.
                           EXPECT_TRUE(headless::bar(SB_HORZ).visible);
                           EXPECT_EQ(viewerState.clientWidth, 383u);
                           EXPECT_EQ(viewerState.clientHeight, 283u);
                           EXPECT_EQ(headless::clientHeight(), 283);
                           const ScrollBarState vertical = headless::bar(SB_VERT);
                           EXPECT_TRUE(vertical.visible);
                           EXPECT_EQ(vertical.max, 1999);
                           EXPECT_EQ(vertical.page, 283u * 4);
                           EXPECT_EQ(viewerState.ringWidth, 500u);
                           EXPECT_EQ(viewerState.ringHeight, 283u);
                           expectScreenIsFreshRender();
                           headless::resize(900, 700);
                       },
                       [] {
                           // The whole scan fits now: no bars, position back at 0.
                           EXPECT_FALSE(headless::bar(SB_HORZ).visible);
                           EXPECT_FALSE(headless::bar(SB_VERT).visible);
                           EXPECT_EQ(headless::bar(SB_VERT).pos, 0);
                           EXPECT_EQ(viewerState.ringWidth, 900u);
                           EXPECT_EQ(viewerState.ringHeight, 700u);
                           expectScreenIsFreshRender();
                       }});
}

TEST_F(ShownScan, MinimiseLeavesSizeRangesAndBitmapAloneAndRestoreRebuildsThem) {
    struct Kept {
        std::uint32_t width, height;
        ScrollBarState horizontal, vertical;
        HBITMAP bitmap;
    } kept{};
    runViewer({path}, {[] { headless::pressKey(VK_NEXT); },
                       [&kept] {
                           kept = {viewerState.clientWidth, viewerState.clientHeight,
                                   headless::bar(SB_HORZ), headless::bar(SB_VERT),
                                   viewerState.ringBitmap};
                           ASSERT_NE(kept.bitmap, nullptr);
                           headless::minimise();
                       },
                       [&kept] {
                           const std::vector<MessageRecord> sizes = headless::messagesOf(WM_SIZE);
                           ASSERT_FALSE(sizes.empty());
                           EXPECT_EQ(sizes.back().wParam, SIZE_MINIMIZED);
                           EXPECT_EQ(viewerState.clientWidth, kept.width);
                           EXPECT_EQ(viewerState.clientHeight, kept.height);
                           EXPECT_EQ(viewerState.ringBitmap, kept.bitmap);
                           for (int which : {SB_HORZ, SB_VERT}) {
                               const ScrollBarState now = headless::bar(which);
                               const ScrollBarState& then =
                                   which == SB_HORZ ? kept.horizontal : kept.vertical;
                               EXPECT_EQ(now.max, then.max) << "bar " << which;
                               EXPECT_EQ(now.page, then.page) << "bar " << which;
                               EXPECT_EQ(now.pos, then.pos) << "bar " << which;
                           }
                           headless::restore();
                       },
                       [&kept] {
                           EXPECT_NE(headless::messagesOf(WM_SIZE).back().wParam, SIZE_MINIMIZED);
                           EXPECT_EQ(viewerState.clientWidth, kept.width);
                           EXPECT_EQ(viewerState.clientHeight, kept.height);
                           EXPECT_EQ(headless::bar(SB_VERT).pos, kept.vertical.pos);
                           EXPECT_NE(viewerState.ringBitmap, nullptr);
                           expectScreenIsFreshRender();
                       }});
}

// A client area 105 rows tall: a page down puts screen row 100 at the top, in ring row 100, so
// the next ten rows a line down uncovers lie in ring rows 100..104 and 0..4.
TEST(ViewerPainting, AnUpdateBandThatWrapsTheRingIsCopiedInTwoPieces) {
    ScanFolder folder;
    const std::string path = folder.write("narrow.velm", patternScan(40, 2000));
    headless::Options options;
    options.width = 200;
    options.height = 105;
    runViewer({path},
              {[] {
                   ASSERT_EQ(headless::clientHeight(), 105) << "no horizontal bar expected";
                   headless::pressKey(VK_NEXT);
               },
               [] {
                   ASSERT_EQ(headless::bar(SB_VERT).pos, 400);
                   expectScreenIsFreshRender();
                   headless::pressKey(VK_DOWN);
               },
               [] {
                   ASSERT_EQ(headless::bar(SB_VERT).pos, 440);
                   expectScreenIsFreshRender();
               }},
              options);
}

TEST(ViewerPainting, AnEmptyUpdateRectangleStillBeginsAndEndsThePaint) {
    runViewer({}, {[] {
                  // A paint with nothing due: the handler runs and leaves the screen alone.
                  const HWND window = headless::window();
                  EXPECT_EQ(windowProc(window, WM_PAINT, 0, 0), 0);
                  EXPECT_EQ(headless::counts().deviceContexts, 0u);
                  expectScreenIsAllGrey();
              }});
}

TEST(ViewerPainting, ABitmapThatCannotBeMadeDrawsNothingAndTheNextPaintTriesAgain) {
    runViewer({},
              {[] {
                   EXPECT_FALSE(headless::messagesOf(WM_PAINT).empty());
                   EXPECT_EQ(viewerState.ringBitmap, nullptr);
                   // The platform's own first pixels stay; a paint would have made them grey.
                   const int middle = headless::clientHeight() / 2;
                   for (int x = 0; x < headless::clientWidth(); ++x) {
                       ASSERT_NE(headless::pixel(x, middle), FILL_GREY) << "drawn at x " << x;
                   }
                   EXPECT_EQ(headless::counts().deviceContexts, 0u);
                   (void)InvalidateRect(headless::window(), nullptr, FALSE);
               },
               [] {
                   EXPECT_NE(viewerState.ringBitmap, nullptr);
                   expectScreenIsAllGrey();
               }},
              {}, [] { headless::failNextDibSection(); });
}

} // namespace
