// Input in our layer alone: a window that does not accept files gets no drop, and the program
// icon and title reach the screen. The Windows rules of input are in contract/.
#include "test_window.h"

#include "platform/posix/posix_platform.h"

#include <string>
#include <vector>

namespace {

TEST_F(PlatformTest, AWindowThatDoesNotAcceptFilesGetsNoDrop) {
    (void)makeWindow();
    headless::setScript({[] { headless::drop({"/tmp/a.velm"}); }});
    EXPECT_EQ(headless::runMessageLoop(), 7);
    EXPECT_TRUE(headless::messagesOf(WM_DROPFILES).empty());
}

TEST_F(PlatformTest, TheProgramIconReachesTheScreenAndTheTitleFollowsSetWindowText) {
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
