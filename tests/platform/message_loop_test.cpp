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

} // namespace
