// Input as messages: keys, the wheel, the pointer with and without capture, cursors, drops,
// the title and the icon.
#include "test_window.h"

#include "platform/posix/posix_platform.h"

#include <string>
#include <vector>

namespace {

// Runs the script through the loop and returns what the procedure saw of the given messages.
std::vector<MessageRecord> deliveredOf(std::vector<headless::Step> steps, UINT first, UINT last) {
    std::vector<MessageRecord> seen;
    testHandler() = [&](HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT*) {
        if (message >= first && message <= last) {
            seen.push_back({window, message, wParam, lParam, 0, false, 0, 0});
        }
        return false;
    };
    headless::setScript(std::move(steps));
    EXPECT_EQ(headless::runMessageLoop(), 7);
    testHandler() = nullptr;
    return seen;
}

TEST_F(PlatformTest, KeysArriveAsKeyMessagesAndSystemKeysAsSystemKeyMessages) {
    (void)makeWindow();
    const auto seen = deliveredOf({[] {
                                      headless::keyDown(VK_DOWN);
                                      headless::keyDown(VK_DOWN, false, true);
                                      headless::keyUp(VK_DOWN);
                                      headless::pressKey(VK_LEFT, true); // Alt held
                                  }},
                                  WM_KEYDOWN, WM_SYSKEYUP);
    ASSERT_EQ(seen.size(), 5u);
    const UINT messages[] = {WM_KEYDOWN, WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYUP};
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].message, messages[i]);
    }
    EXPECT_EQ(seen[0].wParam, VK_DOWN);
    EXPECT_EQ(seen[0].lParam & (1 << 30), 0); // first press: the key was up before
    EXPECT_NE(seen[1].lParam & (1 << 30), 0); // auto-repeat: it was down already
    EXPECT_NE(seen[3].lParam & (1 << 29), 0); // Alt held
    EXPECT_TRUE(headless::messagesOf(WM_SYSKEYDOWN).at(0).reachedDefault);
}

TEST_F(PlatformTest, TheWheelCarriesKeyStateTurnAndTheScreenPoint) {
    const HWND window = makeWindow();
    POINT client{};
    const auto seen = deliveredOf({[] { headless::wheel(-240, 30, 40, MK_CONTROL | MK_SHIFT); },
                                   [&] {
                                       client = {130, 90};
                                       EXPECT_TRUE(ScreenToClient(window, &client));
                                   }},
                                  WM_MOUSEWHEEL, WM_MOUSEWHEEL);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].wParam & 0xFFFF, static_cast<WPARAM>(MK_CONTROL | MK_SHIFT));
    EXPECT_EQ(static_cast<std::int16_t>(seen[0].wParam >> 16), -240);
    POINT point{static_cast<std::int16_t>(seen[0].lParam & 0xFFFF),
                static_cast<std::int16_t>((seen[0].lParam >> 16) & 0xFFFF)};
    EXPECT_EQ(point.x, 130); // the default screen origin is (100, 50)
    EXPECT_EQ(point.y, 90);
    EXPECT_EQ(client.x, 30);
    EXPECT_EQ(client.y, 40);
    EXPECT_FALSE(ScreenToClient(window, &client)); // the window is gone now
}

TEST_F(PlatformTest, ACapturedPointerReportsMovesOutsideWithNegativeCoordinates) {
    bool capture = false;
    testHandler() = [&](HWND window, UINT message, WPARAM, LPARAM, LRESULT*) {
        if (message == WM_MBUTTONDOWN && capture) {
            SetCapture(window);
        }
        if (message == WM_MBUTTONUP) {
            ReleaseCapture();
        }
        return false;
    };
    (void)makeWindow();
    std::vector<LPARAM> moves;
    auto keep = testHandler();
    testHandler() = [&](HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* out) {
        if (message == WM_MOUSEMOVE) {
            moves.push_back(lParam);
        }
        return keep(window, message, wParam, lParam, out);
    };
    const auto drag = [] {
        headless::middlePress(10, 10);
        headless::middleMove(-5, -20); // above and left of the window
        headless::middleRelease(-5, -20);
    };
    headless::setScript(
        {drag, [&] { capture = true; }, drag, [] { EXPECT_FALSE(headless::captured()); }});
    EXPECT_EQ(headless::runMessageLoop(), 7);
    // Without capture the move outside went to nobody; with it, it came with both halves
    // negative as 16-bit numbers.
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(static_cast<std::int16_t>(moves[0] & 0xFFFF), -5);
    EXPECT_EQ(static_cast<std::int16_t>((moves[0] >> 16) & 0xFFFF), -20);
    EXPECT_EQ(headless::messagesOf(WM_MBUTTONUP).size(), 1u); // the uncaptured release was lost
}

TEST_F(PlatformTest, TheClassCursorComesBackOnTheNextMoveOverTheClientWhenNotCaptured) {
    const HWND window = makeWindow();
    const HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    const HCURSOR hand = LoadCursorA(nullptr, IDC_HAND);
    ASSERT_NE(hand, nullptr);
    EXPECT_EQ(LoadCursorA(nullptr, MAKEINTRESOURCEA(32513)), nullptr);
    EXPECT_EQ(headless::cursor(), CursorShape::Arrow); // the class cursor from the start
    SetCapture(window);
    EXPECT_EQ(SetCursor(hand), arrow);
    headless::setScript(
        {[] { headless::move(50, 50); }, [] { EXPECT_EQ(headless::cursor(), CursorShape::Hand); },
         [] { ReleaseCapture(); }, [] { EXPECT_EQ(headless::cursor(), CursorShape::Hand); },
         [] { headless::move(60, 50); },
         [] { EXPECT_EQ(headless::cursor(), CursorShape::Arrow); }});
    EXPECT_EQ(headless::runMessageLoop(), 7);
    EXPECT_EQ(headless::stepsLeft(), 0u);
}

TEST_F(PlatformTest, ADropServesCountsLengthsAndTruncatedCopies) {
    (void)makeWindow(WS_VISIBLE | WS_OVERLAPPEDWINDOW, WS_EX_ACCEPTFILES);
    std::vector<std::string> results;
    testHandler() = [&](HWND, UINT message, WPARAM wParam, LPARAM, LRESULT* out) {
        if (message != WM_DROPFILES) {
            return false;
        }
        const auto drop = reinterpret_cast<HDROP>(wParam);
        char buffer[260];
        results.push_back(std::to_string(DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0)));
        results.push_back(std::to_string(DragQueryFileA(drop, 1, nullptr, 0)));
        const UINT copied = DragQueryFileA(drop, 1, buffer, 5);
        results.push_back(std::to_string(copied) + ":" + buffer);
        const UINT whole = DragQueryFileA(drop, 0, buffer, sizeof buffer);
        results.push_back(std::to_string(whole) + ":" + buffer);
        results.push_back(std::to_string(DragQueryFileA(drop, 2, buffer, sizeof buffer)));
        EXPECT_EQ(headless::counts().drops, 1u);
        DragFinish(drop);
        *out = 1;
        return true;
    };
    headless::setScript({[] { headless::drop({"/tmp/first.velm", "/tmp/second one.velm"}); }});
    EXPECT_EQ(headless::runMessageLoop(), 7);
    const std::vector<std::string> expected{"2", "20", "4:/tmp", "15:/tmp/first.velm", "0"};
    EXPECT_EQ(results, expected);
    EXPECT_EQ(headless::counts().drops, 0u);
}

TEST_F(PlatformTest, AWindowThatDoesNotAcceptFilesGetsNoDrop) {
    (void)makeWindow();
    headless::setScript({[] { headless::drop({"/tmp/a.velm"}); }});
    EXPECT_EQ(headless::runMessageLoop(), 7);
    EXPECT_TRUE(headless::messagesOf(WM_DROPFILES).empty());
}

TEST_F(PlatformTest, TheProgramIconReachesTheDisplayAndTheTitleFollowsSetWindowText) {
    std::vector<std::uint32_t> pixels(32 * 32);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = 0xFF000000u | static_cast<std::uint32_t>(i);
    }
    setProgramIcon(pixels.data(), 32, 32);
    const HICON icon = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(1));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(2)), nullptr);
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = testProcedure;
    windowClass.hIcon = icon;
    windowClass.lpszClassName = "WithIcon";
    ASSERT_NE(RegisterClassExA(&windowClass), 0);
    const HWND window =
        CreateWindowExA(0, "WithIcon", "first", WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(headless::hasIcon());
    EXPECT_EQ(headless::icon(), pixels);
    EXPECT_EQ(headless::title(), "first");
    ASSERT_TRUE(SetWindowTextA(window, "/tmp/roll.velm"));
    EXPECT_EQ(headless::title(), "/tmp/roll.velm");
}

} // namespace
