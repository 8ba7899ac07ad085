// Input as messages: keys, the wheel, the pointer with capture, the class cursor, dropped
// files; and the kernel's refusal of a heap block it cannot give.
#include "tests/platform/contract/contract_window.h"

#include <string>

namespace {

std::vector<Received> receivedBetween(UINT first, UINT last) {
    std::vector<Received> of;
    for (const Received& one : received()) {
        if (one.message >= first && one.message <= last) {
            of.push_back(one);
        }
    }
    return of;
}

TEST_F(ContractTest, KeysArriveAsKeyMessagesAndAltCombinationsAsSystemKeyMessages) {
    const HWND window = makeWindow();
    EXPECT_EQ(seam::play(window, {[] {
                             seam::keyDown(VK_DOWN);
                             seam::keyDown(VK_DOWN, true);
                             seam::keyUp(VK_DOWN);
                             seam::altKey(VK_LEFT);
                         }}),
              7);
    std::vector<Received> seen;
    for (const Received& one : receivedBetween(WM_KEYDOWN, WM_SYSKEYUP)) {
        if (one.wParam == VK_DOWN || one.wParam == VK_LEFT) {
            seen.push_back(one);
        }
    }
    ASSERT_EQ(seen.size(), 5u);
    const UINT messages[] = {WM_KEYDOWN, WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYUP};
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].message, messages[i]) << i;
    }
    EXPECT_EQ(seen[0].lParam & (1 << 30), 0); // first press: the key was up before
    EXPECT_NE(seen[1].lParam & (1 << 30), 0); // auto-repeat: it was down already
    EXPECT_NE(seen[3].lParam & (1 << 29), 0); // Alt held
}

TEST_F(ContractTest, TheWheelCarriesKeyStateTurnAndTheScreenPoint) {
    std::vector<POINT> points;
    testHandler() = [&](HWND hwnd, UINT message, WPARAM, LPARAM lParam, LRESULT*) {
        if (message == WM_MOUSEWHEEL) {
            POINT point{static_cast<std::int16_t>(lParam & 0xFFFF),
                        static_cast<std::int16_t>((lParam >> 16) & 0xFFFF)};
            EXPECT_TRUE(ScreenToClient(hwnd, &point));
            points.push_back(point);
        }
        return false;
    };
    const HWND window = makeWindow();
    EXPECT_EQ(seam::play(window, {[] { seam::wheel(-240, 30, 40, MK_CONTROL | MK_SHIFT); }}), 7);
    const std::vector<Received> seen = receivedOf(WM_MOUSEWHEEL);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].wParam & 0xFFFF, static_cast<WPARAM>(MK_CONTROL | MK_SHIFT));
    EXPECT_EQ(static_cast<std::int16_t>(seen[0].wParam >> 16), -240);
    // Screen coordinates: the client point once turned back.
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].x, 30);
    EXPECT_EQ(points[0].y, 40);
}

TEST_F(ContractTest, ACapturedPointerReportsMovesOutsideWithNegativeCoordinates) {
    std::vector<LPARAM> moves;
    bool pressed = false;
    testHandler() = [&](HWND hwnd, UINT message, WPARAM, LPARAM lParam, LRESULT*) {
        if (message == WM_MBUTTONDOWN) {
            SetCapture(hwnd);
            pressed = true;
        }
        if (message == WM_MOUSEMOVE && pressed) {
            moves.push_back(lParam);
        }
        if (message == WM_MBUTTONUP) {
            ReleaseCapture();
            pressed = false;
        }
        return false;
    };
    // Away from the screen's edges, so that a point outside the client is still on the screen.
    const HWND window = CreateWindowExA(0, TEST_CLASS, "test", WS_VISIBLE | WS_OVERLAPPEDWINDOW,
                                        200, 200, 400, 300, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(seam::play(window, {[] {
                             seam::middlePress(10, 10);
                             seam::middleMove(-5, -20); // above and left of the client
                             seam::middleRelease(-5, -20);
                         }}),
              7);
    EXPECT_FALSE(pressed); // the release outside came too
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(static_cast<std::int16_t>(moves.back() & 0xFFFF), -5);
    EXPECT_EQ(static_cast<std::int16_t>((moves.back() >> 16) & 0xFFFF), -20);
}

TEST_F(ContractTest, TheClassCursorComesBackOnTheNextMoveOverTheClientWhenNotCaptured) {
    const HWND window = makeWindow();
    const HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    const HCURSOR hand = LoadCursorA(nullptr, IDC_HAND);
    ASSERT_NE(hand, nullptr);
    ASSERT_NE(hand, arrow);
    HCURSOR replaced = nullptr;
    std::vector<HCURSOR> shown;
    EXPECT_EQ(seam::play(window, {[] { seam::moveTo(50, 50); },
                                  [&] {
                                      SetCapture(window);
                                      replaced = SetCursor(hand);
                                  },
                                  [] { seam::moveTo(55, 50); },
                                  [&] {
                                      shown.push_back(seam::shownCursor());
                                      ReleaseCapture();
                                  },
                                  [&] { shown.push_back(seam::shownCursor()); },
                                  [] { seam::moveTo(60, 50); },
                                  [&] { shown.push_back(seam::shownCursor()); }}),
              7);
    EXPECT_EQ(replaced, arrow); // the class cursor, shown since the first move
    // Kept while captured and after the release, until the pointer moves again.
    const std::vector<HCURSOR> expected{hand, hand, arrow};
    EXPECT_EQ(shown, expected);
}

TEST_F(ContractTest, ADropServesCountsLengthsAndTruncatedCopies) {
    const HWND window = makeWindow(WS_VISIBLE | WS_OVERLAPPEDWINDOW, WS_EX_ACCEPTFILES);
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
        DragFinish(drop);
        *out = 0;
        return true;
    };
    EXPECT_EQ(seam::play(window, {[] {
                             seam::drop({"C:\\first.velm", "C:\\second one.velm"});
                         }}),
              7);
    const std::vector<std::string> expected{"2", "18", "4:C:\\s", "13:C:\\first.velm", "0"};
    EXPECT_EQ(results, expected);
}

TEST(Heap, ABlockBeyondTheAddressSpaceIsRefusedAndTheHeapGoesOn) {
    const HANDLE heap = GetProcessHeap();
    ASSERT_NE(heap, nullptr);
    EXPECT_EQ(HeapAlloc(heap, 0, ~SIZE_T{0} - 4096), nullptr);
    EXPECT_EQ(HeapAlloc(heap, 0, ~SIZE_T{0} / 2 + 1), nullptr);
    void* block = HeapAlloc(heap, HEAP_ZERO_MEMORY, 64);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(static_cast<const char*>(block)[63], 0);
    EXPECT_TRUE(HeapFree(heap, 0, block));
}

} // namespace
