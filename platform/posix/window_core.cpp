// Window classes and windows: registration, creation and destruction, default processing, the
// delivery of messages to window procedures, the window area's layout, and the screen in use.
#include "platform/posix/core_state.h"
#include "platform/posix/posix_platform.h"

#include <algorithm>
#include <cstring>

namespace {

CoreState state;
bool screenOpen = false;

const ClassRecord* findClass(LPCSTR name) {
    for (const auto& record : state.classes) {
        if (record->name == name) {
            return record.get();
        }
    }
    return nullptr;
}

LPARAM sizeParameter(int width, int height) {
    return static_cast<LPARAM>((static_cast<DWORD>(height & 0xFFFF) << 16) |
                               static_cast<DWORD>(width & 0xFFFF));
}

} // namespace

CoreState& core() {
    return state;
}

bool isWindow(HWND window) {
    if (window == nullptr) {
        return false;
    }
    for (const auto& record : state.windows) {
        if (record.get() == window) {
            return record->alive;
        }
    }
    return false;
}

HWND screenWindow() {
    for (const auto& record : state.windows) {
        if (record->alive && record->onScreen) {
            return record.get();
        }
    }
    return nullptr;
}

const ScreenDriver* activeScreen() {
    return state.screen;
}

bool startScreen(const ScreenDriver* screen) {
    if (screen == nullptr || !screen->open()) {
        return false;
    }
    if (state.screen != nullptr && screenOpen) {
        stopScreen();
    }
    state.screen = screen;
    screenOpen = true;
    return true;
}

void stopScreen() {
    if (state.screen == nullptr) {
        return;
    }
    for (const auto& record : state.windows) {
        if (record->alive) {
            (void)DestroyWindow(record.get());
        }
    }
    const ScreenDriver* screen = state.screen;
    state.screen = nullptr;
    screenOpen = false;
    screen->close();
}

void setProgramIcon(const std::uint32_t* pixels, int width, int height) {
    if (pixels == nullptr || width != PROGRAM_ICON_SIZE || height != PROGRAM_ICON_SIZE) {
        return;
    }
    std::copy(pixels, pixels + state.icon.pixels.size(), state.icon.pixels.begin());
    state.hasIcon = true;
}

HICON LoadIconA(HINSTANCE module, LPCSTR name) {
    const bool programIcon =
        module != nullptr && module == GetModuleHandleA(nullptr) && name == MAKEINTRESOURCEA(1);
    return programIcon && state.hasIcon ? &state.icon : nullptr;
}

// ---- Delivery ------------------------------------------------------------------------------

LRESULT deliverMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!isWindow(window) || window->windowClass->procedure == nullptr) {
        return 0;
    }
    const ScreenDriver* screen = state.screen;
    if (screen != nullptr && screen->deliveryBegun != nullptr) {
        screen->deliveryBegun(window, message, wParam, lParam, state.deliveryDepth);
    }
    ++state.deliveryDepth;
    const LRESULT result = window->windowClass->procedure(window, message, wParam, lParam);
    --state.deliveryDepth;
    // The screen may have changed during the delivery: the one in use now hears of its end.
    screen = state.screen;
    if (screen != nullptr && screen->deliveryEnded != nullptr) {
        screen->deliveryEnded();
    }
    return result;
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const ScreenDriver* screen = state.screen;
    if (screen != nullptr && screen->defaultReached != nullptr) {
        screen->defaultReached(window, message, wParam, lParam);
    }
    if (!isWindow(window)) {
        return 0;
    }
    if (message == WM_CLOSE) {
        (void)DestroyWindow(window);
    } else if (message == WM_PAINT) {
        // As on Windows: a window that does not paint is not asked again for the same area.
        validate(window);
    }
    return 0;
}

// ---- Classes and windows -------------------------------------------------------------------

ATOM RegisterClassExA(const WNDCLASSEXA* windowClass) {
    if (state.registerFault) {
        state.registerFault = false;
        return 0;
    }
    if (windowClass == nullptr || windowClass->cbSize != sizeof(WNDCLASSEXA) ||
        windowClass->lpszClassName == nullptr || windowClass->lpszClassName[0] == '\0' ||
        windowClass->lpfnWndProc == nullptr || findClass(windowClass->lpszClassName) != nullptr) {
        return 0;
    }
    state.classes.push_back(std::make_unique<ClassRecord>(
        ClassRecord{windowClass->lpszClassName, windowClass->style, windowClass->lpfnWndProc,
                    windowClass->hIcon, windowClass->hCursor}));
    // Atoms of registered classes start where Windows starts them.
    return static_cast<ATOM>(0xC000 + state.classes.size() - 1);
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID createData) {
    (void)x, (void)y, (void)parent, (void)menu, (void)instance, (void)createData;
    const ClassRecord* windowClass = className == nullptr ? nullptr : findClass(className);
    const ScreenDriver* screen = activeScreen();
    if (windowClass == nullptr || screen == nullptr) {
        return nullptr; // a window needs a screen to be shown on
    }
    auto record = std::make_unique<PlatformWindow>();
    PlatformWindow* window = record.get();
    window->windowClass = windowClass;
    window->style = style;
    window->exStyle = exStyle;
    window->title = title != nullptr ? title : "";
    const bool defaultSize = width == CW_USEDEFAULT || height == CW_USEDEFAULT;
    int areaWidth = defaultSize ? 0 : std::max(width, 0);
    int areaHeight = defaultSize ? 0 : std::max(height, 0);
    if (screenWindow() == nullptr) {
        // The screen shows one window: the first made while none is shown.
        window->onScreen = true;
        int shownWidth = areaWidth;
        int shownHeight = areaHeight;
        screen->createWindow(&shownWidth, &shownHeight, &window->screenX, &window->screenY);
        if (defaultSize) {
            areaWidth = shownWidth;
            areaHeight = shownHeight;
        }
        screen->setTitle(window->title.c_str());
        const HICON icon = windowClass->icon;
        if (icon != nullptr) {
            screen->setIcon(icon->pixels.data(), PROGRAM_ICON_SIZE, PROGRAM_ICON_SIZE);
        }
    } else if (defaultSize) {
        areaWidth = DEFAULT_AREA_WIDTH;
        areaHeight = DEFAULT_AREA_HEIGHT;
    }
    // Standard bars start with the range 0 .. 100, as on Windows, so a window made with a bar
    // style shows the bar until the program sets a range.
    for (int bar : {SB_HORZ, SB_VERT}) {
        const DWORD barStyle = bar == SB_HORZ ? WS_HSCROLL : WS_VSCROLL;
        if ((style & barStyle) != 0) {
            window->bars[static_cast<std::size_t>(bar)] = {0, 100, 0, 0, 0, false, true};
        }
    }
    state.windows.push_back(std::move(record));
    resizeArea(window, areaWidth, areaHeight);
    if (window->onScreen && windowClass->cursor != nullptr) {
        (void)SetCursor(windowClass->cursor);
    }

    if (deliverMessage(window, WM_CREATE, 0, 0) == -1) {
        (void)DestroyWindow(window);
        return nullptr;
    }
    if (isWindow(window) && (style & WS_VISIBLE) != 0) {
        invalidate(window, nullptr);
        (void)deliverMessage(window, WM_SIZE, SIZE_RESTORED,
                             sizeParameter(window->clientWidth, window->clientHeight));
    }
    return isWindow(window) ? window : nullptr;
}

BOOL DestroyWindow(HWND window) {
    if (!isWindow(window)) {
        return FALSE;
    }
    (void)deliverMessage(window, WM_DESTROY, 0, 0);
    if (!window->alive) {
        return TRUE; // destroyed again from inside WM_DESTROY
    }
    window->alive = false;
    window->updateDue = false;
    if (state.capture == window) {
        (void)ReleaseCapture();
    }
    if (window->onScreen && state.screen != nullptr) {
        state.screen->destroyWindow();
    }
    return TRUE;
}

BOOL SetWindowTextA(HWND window, LPCSTR text) {
    if (!isWindow(window)) {
        return FALSE;
    }
    window->title = text != nullptr ? text : "";
    if (window->onScreen) {
        activeScreen()->setTitle(window->title.c_str());
    }
    return TRUE;
}

// ---- Layout --------------------------------------------------------------------------------

AreaPixels areaPixelsOf(HWND window) {
    return {window->area.data(), window->side.data(),  window->areaWidth, window->areaHeight,
            window->clientWidth, window->clientHeight, window->turn};
}

// The stored pixels are the window's own; AreaPixels hands them out read-only.
std::uint32_t* areaRow(HWND window, int y) {
    return const_cast<std::uint32_t*>(areaPixelsOf(window).row(y));
}

std::uint32_t* sideRow(HWND window, int y) {
    return const_cast<std::uint32_t*>(areaPixelsOf(window).sideRow(y));
}

namespace {

// Stores the client rows in order again and makes room for the vertical bar beside them, before
// the client size changes. The bar is drawn anew afterwards.
void straightenRows(HWND window) {
    const auto width = static_cast<std::ptrdiff_t>(window->areaWidth);
    const auto first = window->area.begin();
    std::rotate(first, first + window->turn * width, first + window->clientHeight * width);
    window->turn = 0;
}

void makeSide(HWND window) {
    window->side.assign(static_cast<std::size_t>(window->areaWidth - window->clientWidth) *
                            static_cast<std::size_t>(window->clientHeight),
                        0);
}

} // namespace

bool layoutClient(HWND window) {
    const bool horz = window->bars[SB_HORZ].visible;
    const bool vert = window->bars[SB_VERT].visible;
    const int width = std::max(0, window->areaWidth - (vert ? SCROLL_BAR_THICKNESS : 0));
    const int height = std::max(0, window->areaHeight - (horz ? SCROLL_BAR_THICKNESS : 0));
    const bool changed = width != window->clientWidth || height != window->clientHeight;
    if (changed) {
        straightenRows(window);
        damageArea(window);
    }
    window->clientWidth = width;
    window->clientHeight = height;
    if (changed) {
        makeSide(window);
    }
    return changed;
}

void resizeArea(HWND window, int width, int height) {
    straightenRows(window);
    std::vector<std::uint32_t> area(
        static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    // Keep the client pixels that stay inside the new area; the rest is painted anew.
    const int keepWidth = std::min({width, window->clientWidth, window->areaWidth});
    const int keepHeight = std::min({height, window->clientHeight, window->areaHeight});
    for (int row = 0; row < keepHeight; ++row) {
        const auto* from = window->area.data() + static_cast<std::size_t>(row) *
                                                     static_cast<std::size_t>(window->areaWidth);
        std::copy(from, from + keepWidth,
                  area.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(width));
    }
    window->area = std::move(area);
    window->areaWidth = width;
    window->areaHeight = height;
    (void)layoutClient(window);
    makeSide(window);
    damageArea(window);
    drawBars(window);
}

void clientSizeChanged(HWND window, int oldWidth, int oldHeight) {
    drawBars(window);
    const UINT classStyle = window->windowClass->style;
    const bool widthChanged = window->clientWidth != oldWidth;
    const bool heightChanged = window->clientHeight != oldHeight;
    // As on Windows: CS_HREDRAW and CS_VREDRAW make a change of width or height repaint the
    // whole client area; otherwise only what the change uncovered is due.
    if ((widthChanged && (classStyle & CS_HREDRAW) != 0) ||
        (heightChanged && (classStyle & CS_VREDRAW) != 0)) {
        invalidate(window, nullptr);
    } else {
        if (window->clientWidth > oldWidth) {
            const RECT band{oldWidth, 0, window->clientWidth, window->clientHeight};
            invalidate(window, &band);
        }
        if (window->clientHeight > oldHeight) {
            const RECT band{0, oldHeight, window->clientWidth, window->clientHeight};
            invalidate(window, &band);
        }
    }
    if (!window->minimised) {
        (void)deliverMessage(window, WM_SIZE, SIZE_RESTORED,
                             sizeParameter(window->clientWidth, window->clientHeight));
    }
}

// ---- Reset ---------------------------------------------------------------------------------

void resetCore() {
    for (PlatformDeviceContext* context : state.contexts) {
        delete context;
    }
    for (PlatformBitmap* bitmap : state.bitmaps) {
        std::free(bitmap->pixels);
        delete bitmap;
    }
    for (PlatformDrop* drop : state.drops) {
        delete drop;
    }
    const ScreenDriver* screen = state.screen;
    const bool hasIcon = state.hasIcon;
    const PlatformIcon icon = state.icon;
    state = CoreState{};
    state.screen = screen;
    state.hasIcon = hasIcon;
    state.icon = icon;
}
