// The message loop in our layer alone: what default processing received, injected faults on
// registering, and the record of each message box. The Windows rules of the loop are in
// contract/.
#include "test_window.h"

#include <vector>

namespace {

constexpr UINT POSTED = 0x0400; // a message of the program's own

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
    testHandler() = paintingWith(0xABCDEF);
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

// A box's loop is the owner's while it is up: its keys, pointer, drops and close requests are
// refused, as a disabled window's are, but a resize still happens and every paint is delivered.
TEST_F(PlatformTest, WhileABoxIsUpItsOwnerTakesNoInputButIsStillResizedAndPainted) {
    const HWND window = makeWindow(WS_VISIBLE | WS_OVERLAPPEDWINDOW, WS_EX_ACCEPTFILES);
    testHandler() = paintingWith(0x345678);
    UpdateWindow(window);
    headless::clearMessages();
    testHandler() = paintingWith(0xABCDEF);
    headless::holdNextMessageBox();
    headless::setScript({[] {
                             headless::pressKey(VK_DOWN);
                             headless::click(5, 5);
                             headless::wheel(120, 5, 5);
                             headless::move(6, 6);
                             headless::drop({"/tmp/dropped.velm"});
                             headless::close();
                             headless::resize(300, 200);
                         },
                         [window] {
                             EXPECT_EQ(headless::window(), window) << "closed under the box";
                             EXPECT_EQ(headless::clientWidth(), 300);
                             for (const std::uint32_t pixel : headless::clientPixels()) {
                                 ASSERT_EQ(pixel, 0xABCDEFu) << "not painted under the box";
                             }
                             headless::answerMessageBox();
                         }});
    EXPECT_EQ(MessageBoxA(window, "Held", nullptr, MB_OK), IDOK);
    EXPECT_EQ(headless::stepsLeft(), 0u);
    for (const UINT refused : {WM_KEYDOWN, WM_KEYUP, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_MOUSEWHEEL,
                               WM_MOUSEMOVE, WM_DROPFILES, WM_CLOSE}) {
        EXPECT_TRUE(headless::messagesOf(refused).empty()) << "message " << refused;
    }
    EXPECT_FALSE(headless::messagesOf(WM_SIZE).empty());
    EXPECT_FALSE(headless::messagesOf(WM_PAINT).empty());
    EXPECT_EQ(headless::counts().drops, 0u);
    ASSERT_EQ(headless::messageBoxes().size(), 1u);
    EXPECT_EQ(headless::messageBoxes()[0].client.front(), 0x345678u);
}

} // namespace
