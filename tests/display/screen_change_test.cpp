// What the core tells a screen at each present is enough to keep a picture exact: a model
// that applies only the change (the client rows moved, then the named rectangles copied) must
// equal the whole window area after every present, whatever scrolled, painted or resized.
#include "platform/posix/headless/headless.h"
#include "platform/posix/posix_platform.h"
#include "platform/posix/screen_driver.h"
#include "platform/win32_api.h"
#include "tests/platform/contract/contract_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// The picture as a screen that sends only changes would have it.
struct ModelScreen {
    std::vector<std::uint32_t> pixels;
    int width = 0;
    int height = 0;
    int presents = 0;
    int wrongPresents = 0;
};
ModelScreen model;

std::uint32_t shownPixel(const AreaPixels& area, int x, int y) {
    if (y < area.clientHeight && x >= area.clientWidth) {
        return area.sideRow(y)[x - area.clientWidth];
    }
    return area.row(y)[x];
}

void copyRect(const AreaPixels& area, const RECT& rect) {
    for (int y = std::max(0, int{rect.top}); y < std::min(area.height, int{rect.bottom}); ++y) {
        for (int x = std::max(0, int{rect.left}); x < std::min(area.width, int{rect.right}); ++x) {
            model.pixels[static_cast<std::size_t>(y) * area.width + x] = shownPixel(area, x, y);
        }
    }
}

void moveClientRows(const AreaPixels& area, int shift) {
    const std::vector<std::uint32_t> before = model.pixels;
    for (int y = 0; y < area.clientHeight; ++y) {
        const int from = y - shift;
        if (from >= 0 && from < area.clientHeight) {
            std::copy_n(before.begin() + from * area.width, area.clientWidth,
                        model.pixels.begin() + y * area.width);
        }
    }
}

void modelPresent(const AreaPixels& area, const ScreenChange& change) {
    ++model.presents;
    if (area.width != model.width || area.height != model.height) {
        // A size not shown before is shown whole.
        model.width = area.width;
        model.height = area.height;
        model.pixels.assign(static_cast<std::size_t>(area.width) * area.height, 0);
        copyRect(area, {0, 0, area.width, area.height});
    } else {
        moveClientRows(area, change.shift);
        for (int i = 0; i < change.count; ++i) {
            copyRect(area, change.rects[i]);
        }
    }
    for (int y = 0; y < area.height; ++y) {
        for (int x = 0; x < area.width; ++x) {
            if (model.pixels[static_cast<std::size_t>(y) * area.width + x] !=
                shownPixel(area, x, y)) {
                ++model.wrongPresents;
                return;
            }
        }
    }
}

ScreenDriver modelScreen() {
    ScreenDriver driver = *headlessScreen();
    driver.name = "model";
    driver.present = modelPresent;
    return driver;
}

// The content scrolls under the client: pixel (x, y) shows content (x + left, y + top).
int contentLeft = 0;
int contentTop = 0;
std::uint32_t tint = 0; // changes what a paint draws where the content did not move

std::uint32_t content(int x, int y) {
    return static_cast<std::uint32_t>((x * 7) & 0xFF) << 16 |
           static_cast<std::uint32_t>((y * 3) & 0xFF) << 8 |
           ((static_cast<std::uint32_t>(x ^ y) & 0xFFu) ^ tint);
}

void paintUpdate(HWND window) {
    (void)paintWith(window, [](int x, int y) { return content(x + contentLeft, y + contentTop); });
}

LRESULT CALLBACK modelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        paintUpdate(window);
        return 0;
    }
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// Scrolls the content by (dx, dy) pixels, the client following with ScrollWindowEx.
void scrollBy(int dx, int dy, UINT flags = SW_INVALIDATE, const RECT* area = nullptr) {
    contentLeft += dx;
    contentTop += dy;
    (void)ScrollWindowEx(headless::window(), -dx, -dy, area, nullptr, nullptr, nullptr, flags);
}

void setBar(int bar, int pos) {
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 999, 100, pos, 0};
    (void)SetScrollInfo(headless::window(), bar, &info, TRUE);
}

TEST(ScreenChange, EveryPresentKeepsAModelScreenExact) {
    headless::reset({400, 300});
    static const ScreenDriver driver = modelScreen();
    ASSERT_TRUE(startScreen(&driver));
    model = ModelScreen{};

    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = modelProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "ScreenChangeModel";
    ASSERT_NE(RegisterClassExA(&windowClass), 0);
    const auto update = [] { (void)UpdateWindow(headless::window()); };
    headless::setScript({
        [] { setBar(SB_VERT, 0), setBar(SB_HORZ, 0); },
        [&] { scrollBy(0, 40), setBar(SB_VERT, 40), update(); },  // a wheel notch down
        [&] { scrollBy(0, -100), setBar(SB_VERT, 0), update(); }, // a page up
        [&] { scrollBy(0, 30), scrollBy(0, 50), update(); },      // two before one present
        [&] { scrollBy(0, 60), scrollBy(0, -60), update(); },     // there and back
        [&] { scrollBy(0, 25, 0); },                              // nothing repainted
        [&] { scrollBy(0, -500), update(); },                     // more than the client
        [&] { scrollBy(0, 200), scrollBy(0, 150), update(); },    // together more than it
        [&] { scrollBy(20, 0), setBar(SB_HORZ, 20), update(); },  // across
        [&] { scrollBy(15, 10), update(); },                      // both ways
        [&] {
            const RECT part{10, 10, 200, 150};
            scrollBy(0, 5, SW_INVALIDATE, &part);
        },
        [&] { scrollBy(0, 45); }, // the paint comes later
        [&] {
            // Painted, then scrolled before the screen got it: what it lacks moves too.
            const RECT middle{50, 60, 120, 90};
            tint ^= 0xFF;
            InvalidateRect(headless::window(), &middle, FALSE);
            update();
            scrollBy(0, 20, 0);
        },
        [&] { InvalidateRect(headless::window(), nullptr, FALSE); },
        [] { headless::resize(350, 260); },
        [&] { scrollBy(0, 70), update(); },
        [] { headless::minimise(); },
        [] { headless::restore(); },
        [] {
            SCROLLINFO hidden{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE, 0, 10, 100, 0, 0};
            (void)SetScrollInfo(headless::window(), SB_HORZ, &hidden, TRUE);
        },
        [&] { scrollBy(0, -33), update(); },
        [] { headless::close(); },
    });
    HWND window = CreateWindowExA(0, "ScreenChangeModel", "model",
                                  WS_OVERLAPPEDWINDOW | WS_HSCROLL | WS_VSCROLL | WS_VISIBLE,
                                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                  nullptr, nullptr, windowClass.hInstance, nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(headless::runMessageLoop(), 0);
    EXPECT_GE(model.presents, 15);
    EXPECT_EQ(model.wrongPresents, 0);
    headless::reset();
}

} // namespace
