// The window system core on the SDL screen in a private X server: a window with both scroll
// bars appears as painted, a wheel turn reaches it where the pointer is, and a close request
// from outside ends its message loop.
#include "platform/posix/posix_platform.h"
#include "platform/posix/sdl/sdl_screen.h"
#include "platform/win32_api.h"
#include "tests/support/xvfb_session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

constexpr const char* TITLE = "sdl core smoke window";
constexpr std::uint32_t CLIENT_COLOUR = 0x2468ACu;
constexpr int BAR = 17; // the core's bar thickness

std::atomic<int> destroyed{0};
struct Wheel {
    int turn;
    WORD keyState;
    POINT client;
};
std::vector<Wheel> wheels;

// Paints the whole client area in one colour through a DIB section, as the viewer paints.
void paintClient(HWND window) {
    PAINTSTRUCT paint{};
    HDC target = BeginPaint(window, &paint);
    const int w = paint.rcPaint.right;
    const int h = paint.rcPaint.bottom;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(target, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap != nullptr) {
        auto* pixels = static_cast<std::uint32_t*>(bits);
        std::fill(pixels, pixels + static_cast<std::size_t>(w) * h, CLIENT_COLOUR);
        HDC memory = CreateCompatibleDC(target);
        HGDIOBJ previous = SelectObject(memory, bitmap);
        BitBlt(target, 0, 0, w, h, memory, 0, 0, SRCCOPY);
        SelectObject(memory, previous);
        DeleteDC(memory);
        DeleteObject(bitmap);
    }
    EndPaint(window, &paint);
}

LRESULT CALLBACK smokeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT:
        paintClient(window);
        return 0;
    case WM_MOUSEWHEEL: {
        POINT point{static_cast<std::int16_t>(lParam & 0xFFFF),
                    static_cast<std::int16_t>(lParam >> 16 & 0xFFFF)};
        ScreenToClient(window, &point);
        wheels.push_back({static_cast<std::int16_t>(wParam >> 16 & 0xFFFF),
                          static_cast<WORD>(wParam & 0xFFFF), point});
        return 0;
    }
    case WM_DESTROY:
        ++destroyed;
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

struct Seen {
    bool found = false;
    bool shot = false;
    Screenshot screen;
    int closeStatus = -1;
};

TEST(SdlCoreSmoke, WindowWithBothBarsShowsTakesTheWheelAndCloses) {
    if (!xvfbInstalled()) {
        GTEST_SKIP() << "Xvfb is not installed; the display tests need it";
    }
    XvfbSession server;
    ASSERT_TRUE(startXvfb(&server)) << "Xvfb would not start";
    ASSERT_TRUE(startScreen(sdlScreen()));

    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = smokeProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.lpszClassName = "SdlSmokeClass";
    ASSERT_NE(RegisterClassExA(&windowClass), 0);
    HWND window = CreateWindowExA(WS_EX_ACCEPTFILES, "SdlSmokeClass", TITLE,
                                  WS_OVERLAPPEDWINDOW | WS_HSCROLL | WS_VSCROLL | WS_VISIBLE,
                                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                  nullptr, nullptr, windowClass.hInstance, nullptr);
    ASSERT_NE(window, nullptr);
    SCROLLINFO range{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE, 0, 999, 100, 0, 0};
    SetScrollInfo(window, SB_HORZ, &range, TRUE);
    SetScrollInfo(window, SB_VERT, &range, TRUE);
    UpdateWindow(window);

    // Looks from outside while the loop runs, then asks the window to close as a desktop would.
    Seen seen;
    std::thread outside([&seen] {
        const std::string id = findWindow(TITLE);
        seen.found = !id.empty();
        if (!seen.found) {
            return;
        }
        // The first frame is presented once the loop is idle, which on a loaded machine may take
        // a while: look until the client's first pixel is painted (at most 10 s).
        for (int look = 0; look < 100; ++look) {
            seen.shot = screenshotWindow(id, &seen.screen);
            if (seen.shot && seen.screen.width > 0 && seen.screen.at(0, 0) == CLIENT_COLOUR) {
                break;
            }
            sleepMs(100);
        }
        runTool("xdotool mousemove --window " + id + " 100 50 keydown ctrl click 5 keyup ctrl");
        sleepMs(300);
        runTool(std::string(X_PEER) + " close " + id, &seen.closeStatus);
    });
    MSG message{};
    while (GetMessageA(&message, nullptr, 0, 0) != 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    outside.join();
    stopScreen();
    stopXvfb(&server);

    ASSERT_TRUE(seen.found) << "no window titled \"" << TITLE << "\"";
    ASSERT_TRUE(seen.shot);
    EXPECT_EQ(seen.closeStatus, 0);
    EXPECT_EQ(destroyed, 1);
    ASSERT_EQ(wheels.size(), 1u);
    EXPECT_EQ(wheels[0].turn, -WHEEL_DELTA);
    EXPECT_EQ(wheels[0].keyState, MK_CONTROL);
    EXPECT_EQ(wheels[0].client.x, 100);
    EXPECT_EQ(wheels[0].client.y, 50);
    const Screenshot& screen = seen.screen;
    const int clientWidth = screen.width - BAR;
    const int clientHeight = screen.height - BAR;
    int wrong = 0;
    for (int y = 0; y < clientHeight; ++y) {
        for (int x = 0; x < clientWidth; ++x) {
            wrong += screen.at(x, y) != CLIENT_COLOUR;
        }
    }
    EXPECT_EQ(wrong, 0) << "client pixels not as painted";
    // Both bars: a band of the bar's own greys along the right and the bottom edge.
    int vertical = 0;
    for (int y = 0; y < clientHeight; ++y) {
        for (int x = clientWidth; x < screen.width; ++x) {
            vertical += screen.at(x, y) == CLIENT_COLOUR;
        }
    }
    int horizontal = 0;
    for (int y = clientHeight; y < screen.height; ++y) {
        for (int x = 0; x < clientWidth; ++x) {
            horizontal += screen.at(x, y) == CLIENT_COLOUR;
        }
    }
    EXPECT_EQ(vertical, 0) << "no vertical bar";
    EXPECT_EQ(horizontal, 0) << "no horizontal bar";
    // Each bar starts with an arrow button: dark glyph pixels in its first square.
    const auto darkIn = [&screen](int left, int top) {
        int dark = 0;
        for (int y = top; y < top + BAR; ++y) {
            for (int x = left; x < left + BAR; ++x) {
                dark += screen.at(x, y) == 0;
            }
        }
        return dark;
    };
    EXPECT_GT(darkIn(clientWidth, 0), 0) << "the vertical bar has no up arrow";
    EXPECT_GT(darkIn(0, clientHeight), 0) << "the horizontal bar has no left arrow";
}

} // namespace
