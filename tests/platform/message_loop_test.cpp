// The message loop: what comes in which order, nested deliveries, default processing, classes
// and windows, and message boxes.
#include "test_window.h"

#include <vector>

namespace {

constexpr UINT POSTED = 0x0400; // a message of the program's own

// Runs the loop, keeping the message and depth of every delivery the test procedure sees.
std::vector<UINT> loggedLoop() {
    std::vector<UINT> seen;
    testHandler() = [&seen](HWND window, UINT message, WPARAM, LPARAM, LRESULT* result) {
        seen.push_back(message);
        if (message == WM_PAINT) {
            paintWith(window, 0x112233);
            *result = 0;
            return true;
        }
        return false;
    };
    EXPECT_EQ(headless::runMessageLoop(), 7);
    testHandler() = nullptr;
    return seen;
}

TEST_F(PlatformTest, CreationDeliversCreateThenSizeWithTheClientSizeInsideTheCall) {
    std::vector<MessageRecord> during;
    testHandler() = [&during](HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT*) {
        during.push_back({window, message, wParam, lParam, 0, false, 0, 0});
        return false;
    };
    const HWND window = makeWindow(WS_VISIBLE | WS_OVERLAPPEDWINDOW | BARS);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(during.size(), 2u);
    EXPECT_EQ(during[0].message, WM_CREATE);
    EXPECT_EQ(during[1].message, WM_SIZE);
    EXPECT_EQ(during[1].wParam, SIZE_RESTORED);
    // Bar styles start with both bars shown (range 0 .. 100), so the client is the default
    // area less a bar's thickness each way.
    EXPECT_EQ(during[1].lParam, static_cast<LPARAM>(((480 - 17) << 16) | (640 - 17)));
    EXPECT_EQ(headless::clientWidth(), 623);
    EXPECT_EQ(headless::title(), "test");
}

TEST_F(PlatformTest, PostedMessagesComeBeforeInputAndInputBeforeThePaint) {
    const HWND window = makeWindow();
    // The window is due for its first paint; a post and a key arrive as well.
    ASSERT_TRUE(PostMessageA(window, POSTED, 1, 2));
    headless::keyDown(VK_DOWN);
    const std::vector<UINT> seen = loggedLoop();
    // After the paint nothing is due, so the loop waits: the exhausted script closes.
    const std::vector<UINT> expected{POSTED, WM_KEYDOWN, WM_PAINT, WM_CLOSE, WM_DESTROY};
    EXPECT_EQ(seen, expected);
}

TEST_F(PlatformTest, PaintComesOnlyWhileSomethingIsDue) {
    const HWND window = makeWindow();
    int steps = 0;
    headless::setScript({
        [&] { ++steps; },                                         // idle: nothing due
        [&] { ++steps, InvalidateRect(window, nullptr, FALSE); }, // one paint due again
        [&] { ++steps; },
    });
    const std::vector<UINT> seen = loggedLoop();
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), WM_PAINT), 2); // the first, the invalidated
}

TEST_F(PlatformTest, AProcedureThatLeavesThePaintToDefaultProcessingIsNotAskedAgain) {
    (void)makeWindow();
    std::vector<UINT> seen;
    testHandler() = [&seen](HWND, UINT message, WPARAM, LPARAM, LRESULT*) {
        seen.push_back(message);
        return false;
    };
    EXPECT_EQ(headless::runMessageLoop(), 7);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), WM_PAINT), 1);
    const auto paints = headless::messagesOf(WM_PAINT);
    ASSERT_EQ(paints.size(), 1u);
    EXPECT_TRUE(paints[0].reachedDefault);
}

TEST_F(PlatformTest, UpdateWindowPaintsInsideTheCallOnlyWhenDue) {
    const HWND window = makeWindow();
    int paints = 0;
    testHandler() = [&paints](HWND hwnd, UINT message, WPARAM, LPARAM, LRESULT*) {
        if (message != WM_PAINT) {
            return false;
        }
        ++paints;
        paintWith(hwnd, 0x00FF00);
        return true;
    };
    ASSERT_TRUE(UpdateWindow(window)); // the first paint is due after creation
    EXPECT_EQ(paints, 1);
    EXPECT_EQ(headless::pixel(5, 5), 0x00FF00u);
    ASSERT_TRUE(UpdateWindow(window)); // nothing due now
    EXPECT_EQ(paints, 1);
    const auto record = headless::messagesOf(WM_PAINT);
    ASSERT_EQ(record.size(), 1u);
    EXPECT_EQ(record[0].depth, 0); // called straight from the test, not from a loop
}

TEST_F(PlatformTest, AStalePaintTakenFromTheQueueStillReachesTheProcedure) {
    const HWND window = makeWindow();
    MSG message{};
    ASSERT_TRUE(GetMessageA(&message, nullptr, 0, 0));
    ASSERT_EQ(message.message, WM_PAINT);
    ASSERT_TRUE(UpdateWindow(window)); // painted by default processing meanwhile
    headless::clearMessages();
    EXPECT_EQ(DispatchMessageA(&message), 0);
    ASSERT_EQ(headless::messagesOf(WM_PAINT).size(), 1u);
    EXPECT_TRUE(headless::messagesOf(WM_PAINT)[0].reachedDefault);
}

TEST_F(PlatformTest, DefaultProcessingOfCloseDestroysTheWindow) {
    const HWND window = makeWindow();
    headless::setScript({[] { headless::pressKey(VK_F10, true); }});
    EXPECT_EQ(headless::runMessageLoop(), 7);
    EXPECT_EQ(headless::window(), nullptr);
    EXPECT_FALSE(PostMessageA(window, POSTED, 0, 0));
    const auto closes = headless::messagesOf(WM_CLOSE);
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_TRUE(closes[0].reachedDefault);
    const auto system = headless::messagesOf(WM_SYSKEYDOWN);
    ASSERT_EQ(system.size(), 1u);
    EXPECT_TRUE(system[0].reachedDefault);
    EXPECT_EQ(system[0].defaultWParam, VK_F10);
}

TEST_F(PlatformTest, QuitComesOnceNoOtherPostedMessageWaits) {
    const HWND window = makeWindow();
    ASSERT_TRUE(PostMessageA(window, POSTED, 0, 0));
    PostQuitMessage(3);
    ASSERT_TRUE(PostMessageA(window, POSTED + 1, 0, 0));
    MSG message{};
    ASSERT_TRUE(GetMessageA(&message, nullptr, 0, 0));
    EXPECT_EQ(message.message, POSTED);
    ASSERT_TRUE(GetMessageA(&message, nullptr, 0, 0));
    EXPECT_EQ(message.message, POSTED + 1); // posted after the quit, yet taken before it
    EXPECT_FALSE(GetMessageA(&message, nullptr, 0, 0));
    EXPECT_EQ(message.wParam, 3u);
}

TEST_F(PlatformTest, RegisteringFailsOnAWrongSizeATakenNameOrAnInjectedFault) {
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass - 4;
    windowClass.lpfnWndProc = testProcedure;
    windowClass.lpszClassName = "Other";
    EXPECT_EQ(RegisterClassExA(&windowClass), 0);
    EXPECT_EQ(registerTestClass(), 0); // taken in SetUp
    headless::failNextRegisterClass();
    windowClass.cbSize = sizeof windowClass;
    EXPECT_EQ(RegisterClassExA(&windowClass), 0);
    EXPECT_NE(RegisterClassExA(&windowClass), 0); // the fault was for one call only
    EXPECT_EQ(CreateWindowExA(0, "Missing", "", WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                              nullptr),
              nullptr);
}

TEST_F(PlatformTest, AMessageBoxDeliversTheDuePaintsBeforeItIsAnswered) {
    const HWND window = makeWindow();
    testHandler() = [](HWND hwnd, UINT message, WPARAM, LPARAM, LRESULT*) {
        if (message != WM_PAINT) {
            return false;
        }
        paintWith(hwnd, 0xABCDEF);
        return true;
    };
    EXPECT_EQ(MessageBoxA(window, "Bad file", nullptr, MB_OK), IDOK);
    EXPECT_EQ(MessageBoxA(nullptr, "About", "About it", MB_ICONINFORMATION), IDOK);
    const auto& boxes = headless::messageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].owner, window);
    EXPECT_EQ(boxes[0].text, "Bad file");
    EXPECT_FALSE(boxes[0].hasCaption);
    EXPECT_EQ(boxes[0].type, MB_OK);
    ASSERT_FALSE(boxes[0].client.empty());
    EXPECT_EQ(boxes[0].client.front(), 0xABCDEFu); // painted before the box came up
    EXPECT_TRUE(boxes[1].hasCaption);
    EXPECT_EQ(boxes[1].caption, "About it");
    EXPECT_EQ(boxes[1].type, MB_ICONINFORMATION);
}

} // namespace
