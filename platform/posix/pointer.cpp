// The pointer: capture, the two system cursors and the conversion from screen coordinates.
#include "platform/posix/core_state.h"

#include <cstring>

namespace {

PlatformCursor arrowCursor{CursorShape::Arrow};
PlatformCursor handCursor{CursorShape::Hand};

} // namespace

HWND SetCapture(HWND window) {
    CoreState& state = core();
    const HWND previous = state.capture;
    if (!isWindow(window)) {
        return previous;
    }
    state.capture = window;
    if (previous == nullptr && window->onScreen) {
        activeScreen()->setCapture(true);
    }
    return previous;
}

BOOL ReleaseCapture() {
    CoreState& state = core();
    const HWND previous = state.capture;
    state.capture = nullptr;
    if (previous != nullptr && state.screen != nullptr) {
        state.screen->setCapture(false);
    }
    return TRUE;
}

HCURSOR LoadCursorA(HINSTANCE module, LPCSTR name) {
    if (module != nullptr) {
        return nullptr;
    }
    if (name == IDC_ARROW) {
        return &arrowCursor;
    }
    return name == IDC_HAND ? &handCursor : nullptr;
}

HCURSOR SetCursor(HCURSOR cursor) {
    CoreState& state = core();
    const HCURSOR previous = state.cursor;
    state.cursor = cursor;
    if (cursor != previous && activeScreen() != nullptr) {
        activeScreen()->setCursor(cursor != nullptr ? cursor->shape : CursorShape::None);
    }
    return previous;
}

BOOL ScreenToClient(HWND window, POINT* point) {
    if (!isWindow(window) || point == nullptr) {
        return FALSE;
    }
    point->x -= window->screenX;
    point->y -= window->screenY;
    return TRUE;
}
