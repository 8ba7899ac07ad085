// The message loop: what comes in which order, paints inside UpdateWindow, default processing
// of close, the quit message and message boxes.
#include "tests/platform/contract/contract_window.h"

namespace {

constexpr UINT POSTED = 0x0400; // a message of the program's own

// The messages among those of interest that the procedure received, in order.
std::vector<UINT> receivedAmong(std::initializer_list<UINT> interesting) {
    std::vector<UINT> seen;
    for (const Received& one : received()) {
        if (std::find(interesting.begin(), interesting.end(), one.message) != interesting.end()) {
            seen.push_back(one.message);
        }
    }
    return seen;
}

TEST_F(ContractTest, CreationDeliversCreateThenTheClientSizeInsideTheCall) {
    const HWND window = makeWindow(WS_VISIBLE | WS_OVERLAPPEDWINDOW | BARS);
    ASSERT_NE(window, nullptr);
    const std::vector<UINT> seen = receivedAmong({WM_CREATE, WM_SIZE});
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[0], WM_CREATE);
    EXPECT_EQ(seen[1], WM_SIZE);
    const std::vector<Received> sizes = receivedOf(WM_SIZE);
    const seam::Size client = seam::clientSize(window);
    EXPECT_EQ(sizes.back().wParam, SIZE_RESTORED);
    EXPECT_EQ(sizes.back().lParam, static_cast<LPARAM>(client.height << 16 | client.width));
}

TEST_F(ContractTest, PostedMessagesComeBeforeInputAndInputBeforeThePaint) {
    const HWND window = makeWindow();
    testHandler() = paintingWith(0x112233);
    // A paint falls due, then a key comes, then a post, all before the loop runs again.
    EXPECT_EQ(seam::play(window, {[window] {
                             InvalidateRect(window, nullptr, FALSE);
                             seam::keyDown(VK_DOWN);
                             seam::keyUp(VK_DOWN);
                             ASSERT_TRUE(PostMessageA(window, POSTED, 1, 2));
                         }}),
              7);
    const std::vector<UINT> seen = receivedAmong({POSTED, WM_KEYDOWN, WM_PAINT});
    // The creation's paint comes before the step.
    const std::vector<UINT> expected{WM_PAINT, POSTED, WM_KEYDOWN, WM_PAINT};
    EXPECT_EQ(seen, expected);
}

TEST_F(ContractTest, AProcedureThatLeavesThePaintToDefaultProcessingIsNotAskedAgain) {
    const HWND window = makeWindow();
    EXPECT_EQ(seam::play(window, {[] {}, [] {}}), 7);
    EXPECT_EQ(receivedOf(WM_PAINT).size(), 1u);
}

TEST_F(ContractTest, PaintComesOnlyWhileSomethingIsDue) {
    const HWND window = makeWindow();
    testHandler() = paintingWith(0x112233);
    EXPECT_EQ(
        seam::play(window, {[] {}, [window] { InvalidateRect(window, nullptr, FALSE); }, [] {}}),
        7);
    EXPECT_EQ(receivedOf(WM_PAINT).size(), 2u); // the first, the invalidated
}

TEST_F(ContractTest, AStalePaintTakenFromTheQueueStillReachesTheProcedureWithNothingDue) {
    const HWND window = makeWindow();
    MSG message{};
    ASSERT_TRUE(GetMessageA(&message, nullptr, 0, 0));
    ASSERT_EQ(message.message, WM_PAINT);
    ASSERT_TRUE(UpdateWindow(window)); // painted by default processing meanwhile
    std::vector<RECT> areas;
    testHandler() = [&areas](HWND hwnd, UINT kind, WPARAM, LPARAM, LRESULT*) {
        if (kind == WM_PAINT) {
            areas.push_back(nextPaintArea(hwnd));
            return true;
        }
        return false;
    };
    DispatchMessageA(&message);
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_TRUE(sameRect(areas[0], RECT{0, 0, 0, 0})) << areas[0];
}

TEST_F(ContractTest, UpdateWindowPaintsInsideTheCallOnlyWhenDue) {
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
    EXPECT_EQ(seam::pixel(window, 5, 5), 0x00FF00u);
    ASSERT_TRUE(UpdateWindow(window)); // nothing due now
    EXPECT_EQ(paints, 1);
    const RECT part{2, 3, 9, 7};
    InvalidateRect(window, &part, FALSE);
    ASSERT_TRUE(UpdateWindow(window));
    EXPECT_EQ(paints, 2);
}

TEST_F(ContractTest, DefaultProcessingOfCloseDestroysTheWindow) {
    const HWND window = makeWindow();
    EXPECT_EQ(seam::play(window, {}), 7);
    const std::vector<UINT> seen = receivedAmong({WM_CLOSE, WM_DESTROY});
    const std::vector<UINT> expected{WM_CLOSE, WM_DESTROY};
    EXPECT_EQ(seen, expected);
    EXPECT_FALSE(PostMessageA(window, POSTED, 0, 0)); // the window is gone
}

TEST_F(ContractTest, QuitComesOnceThePostedMessagesAreTaken) {
    const HWND window = makeWindow();
    ASSERT_TRUE(PostMessageA(window, POSTED, 0, 0));
    PostQuitMessage(3);
    ASSERT_TRUE(PostMessageA(window, POSTED + 1, 0, 0));
    std::vector<UINT> taken;
    MSG message{};
    while (GetMessageA(&message, nullptr, 0, 0)) {
        if (message.message != WM_PAINT) {
            taken.push_back(message.message);
        }
        DispatchMessageA(&message);
    }
    EXPECT_EQ(message.wParam, 3u);
    // Even what was posted after the quit comes first.
    const std::vector<UINT> expected{POSTED, POSTED + 1};
    EXPECT_EQ(taken, expected);
}

TEST_F(ContractTest, AMessageBoxDeliversTheDuePaintsBeforeItIsAnswered) {
    const HWND window = makeWindow();
    bool boxUp = false;
    std::vector<bool> paintsWhileUp;
    testHandler() = [&](HWND hwnd, UINT message, WPARAM, LPARAM, LRESULT*) {
        if (message != WM_PAINT) {
            return false;
        }
        paintsWhileUp.push_back(boxUp);
        paintWith(hwnd, 0xABCDEF);
        return true;
    };
    seam::answerNextBox();
    boxUp = true;
    EXPECT_EQ(MessageBoxA(window, "Bad file", nullptr, MB_OK), IDOK);
    boxUp = false;
    EXPECT_EQ(seam::lastBoxText(), "Bad file");
    EXPECT_EQ(paintsWhileUp, std::vector<bool>{true}); // the paint due at creation
    EXPECT_EQ(seam::pixel(window, 3, 3), 0xABCDEFu);
}

} // namespace
