// What the core keeps of the program's traffic: nothing per message unless the screen records
// it, as only the headless one does; and a message box that cannot be shown still tells its text.
#include "platform/posix/posix_platform.h"
#include "tests/platform/test_window.h"

#include <malloc.h>
#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's count of bytes in use (its header does not come with every compiler).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

// The headless screen without its records: a screen for users keeps none.
ScreenDriver quietHeadless() {
    ScreenDriver driver = *headlessScreen();
    driver.deliveryBegun = nullptr;
    driver.deliveryEnded = nullptr;
    driver.defaultReached = nullptr;
    return driver;
}

// Bytes in use on the heap: the sanitizer's allocator counts its own.
std::size_t heapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 heap = mallinfo2();
    return heap.uordblks + heap.hblkhd; // large blocks are mapped apart from the arena
#endif
}

// Posts and delivers count messages in batches, the way a long session of pointer moves goes.
void deliverMessages(HWND window, int count) {
    constexpr int BATCH = 1000;
    for (int done = 0; done < count; done += BATCH) {
        for (int i = 0; i < BATCH; ++i) {
            ASSERT_TRUE(PostMessageA(window, WM_MOUSEMOVE, 0, i));
        }
        MSG message{};
        for (int i = 0; i < BATCH; ++i) {
            ASSERT_GT(GetMessageA(&message, nullptr, 0, 0), 0);
            (void)DispatchMessageA(&message);
        }
    }
}

int movesSeen = 0;

// Counts the moves and keeps nothing, as the program's own procedure does.
LRESULT CALLBACK countingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_MOUSEMOVE) {
        ++movesSeen;
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

TEST_F(PlatformTest, AMillionMessagesLeaveTheHeapWhereItBeganWithoutARecordingScreen) {
    static const ScreenDriver quiet = quietHeadless();
    ASSERT_TRUE(startScreen(&quiet));
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = countingProcedure;
    windowClass.lpszClassName = "Counting";
    ASSERT_NE(RegisterClassExA(&windowClass), 0);
    const HWND window = CreateWindowExA(0, "Counting", "count", WS_VISIBLE, 0, 0, 200, 100, nullptr,
                                        nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    movesSeen = 0;
    deliverMessages(window, 10000); // the queue's own blocks reach their working size
    const std::size_t before = heapInUse();
    deliverMessages(window, 1000000);
    const std::size_t after = heapInUse();
    EXPECT_EQ(movesSeen, 1010000);
    EXPECT_EQ(after, before) << "the core kept " << (after - before) << " bytes";
    EXPECT_TRUE(headless::messages().empty());
}

TEST_F(PlatformTest, ABoxThatCannotBeShownTellsItsTextOnStandardErrorAndReturnsOk) {
    const HWND window = makeWindow();
    headless::failNextMessageBox();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBoxA(window, "VELM file is impossibly small", nullptr, MB_OK), IDOK);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "dulcivane: VELM file is impossibly small\n");
    EXPECT_TRUE(headless::messageBoxes().empty());

    ::testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBoxA(window, "About", "About it", MB_ICONINFORMATION), IDOK);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), ""); // a box shown says nothing there
    EXPECT_EQ(headless::messageBoxes().size(), 1u);
}

} // namespace
