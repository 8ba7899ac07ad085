// Input from the screen turned into messages: keys, the pointer and the wheel go to the loop;
// resizing, minimising, restoring, closing and the scroll bars are answered here, inside
// GetMessageA, as the window system answers them on Windows.
#include "platform/posix/core_state.h"

namespace {

LPARAM pointParameter(int x, int y) {
    return static_cast<LPARAM>((static_cast<DWORD>(static_cast<WORD>(y)) << 16) |
                               static_cast<DWORD>(static_cast<WORD>(x)));
}

LPARAM sizeParameter(int width, int height) {
    return pointParameter(width, height);
}

bool insideClient(HWND window, int x, int y) {
    return x >= 0 && y >= 0 && x < window->clientWidth && y < window->clientHeight;
}

// Key message lParam: repeat count 1; bit 29 Alt held; bit 30 the key was down before; bit 31
// the key is being released.
LPARAM keyParameter(const InputEvent& event, bool down) {
    DWORD value = 1;
    if (event.system && event.virtualKey != VK_F10) {
        value |= DWORD{1} << 29;
    }
    if (!down || event.repeat) {
        value |= DWORD{1} << 30;
    }
    if (!down) {
        value |= DWORD{1} << 31;
    }
    return static_cast<LPARAM>(value);
}

UINT buttonMessage(PointerButton button, bool down) {
    switch (button) {
    case PointerButton::Left:
        return down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    case PointerButton::Middle:
        return down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
    case PointerButton::Right:
        return down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    }
    return 0;
}

bool pointerMessage(HWND window, const InputEvent& event, UINT code, MSG* message) {
    const bool captured = core().capture == window;
    // Outside the client area the pointer belongs to the frame and bars, unless captured.
    if (!captured && !insideClient(window, event.x, event.y)) {
        return false;
    }
    *message = MSG{window, code, event.keyState, pointParameter(event.x, event.y), 0, {}};
    return true;
}

bool pressButton(HWND window, const InputEvent& event, MSG* message) {
    if (core().capture != window && event.button == PointerButton::Left) {
        for (int bar : {SB_VERT, SB_HORZ}) {
            const BarPart part = barPartAt(window, bar, event.x, event.y);
            if (part != BarPart::None) {
                trackBarPress(window, bar, part, event.x, event.y);
                return false;
            }
        }
    }
    return pointerMessage(window, event, buttonMessage(event.button, true), message);
}

bool resize(HWND window, int width, int height) {
    if (width == window->areaWidth && height == window->areaHeight) {
        return false;
    }
    const int oldWidth = window->clientWidth;
    const int oldHeight = window->clientHeight;
    resizeArea(window, std::max(width, 0), std::max(height, 0));
    clientSizeChanged(window, oldWidth, oldHeight);
    return false;
}

} // namespace

void pointerMoved(HWND window, int x, int y) {
    CoreState& state = core();
    if (state.capture != nullptr) {
        return; // whoever captured the pointer chose its cursor
    }
    // The class cursor comes back over the client area, as default WM_SETCURSOR does.
    if (insideClient(window, x, y)) {
        if (window->windowClass->cursor != nullptr && state.cursor != window->windowClass->cursor) {
            (void)SetCursor(window->windowClass->cursor);
        }
    } else if (x >= 0 && y >= 0 && x < window->areaWidth && y < window->areaHeight) {
        const HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
        if (state.cursor != arrow) {
            (void)SetCursor(arrow);
        }
    }
}

bool translateInput(const InputEvent& event, MSG* message) {
    CoreState& state = core();
    const HWND shown = screenWindow();
    const HWND window = isWindow(state.capture) ? state.capture : shown;
    if (window == nullptr) {
        return false;
    }
    switch (event.type) {
    case InputType::KeyDown:
        *message = MSG{window,
                       event.system ? WM_SYSKEYDOWN : WM_KEYDOWN,
                       event.virtualKey,
                       keyParameter(event, true),
                       0,
                       {}};
        return true;
    case InputType::KeyUp:
        *message = MSG{window,
                       event.system ? WM_SYSKEYUP : WM_KEYUP,
                       event.virtualKey,
                       keyParameter(event, false),
                       0,
                       {}};
        return true;
    case InputType::Wheel: {
        // Key state in the low word, the turn in the high word, the pointer on the screen.
        const WPARAM wParam = static_cast<WPARAM>(
            (static_cast<DWORD>(static_cast<WORD>(event.wheelDelta)) << 16) | event.keyState);
        *message = MSG{window, WM_MOUSEWHEEL,
                       wParam, pointParameter(event.x + window->screenX, event.y + window->screenY),
                       0,      {}};
        return true;
    }
    case InputType::ButtonDown:
        return pressButton(window, event, message);
    case InputType::ButtonUp:
        return pointerMessage(window, event, buttonMessage(event.button, false), message);
    case InputType::Move:
        pointerMoved(window, event.x, event.y);
        return pointerMessage(window, event, WM_MOUSEMOVE, message);
    case InputType::Resize:
        return shown != nullptr && resize(shown, event.width, event.height);
    case InputType::Minimise:
        if (shown == nullptr || shown->minimised) {
            return false;
        }
        shown->minimised = true;
        (void)deliverMessage(shown, WM_SIZE, SIZE_MINIMIZED, 0);
        return false;
    case InputType::Restore:
        if (shown == nullptr || !shown->minimised) {
            return false;
        }
        // Coming back shows the whole window anew.
        shown->minimised = false;
        invalidate(shown, nullptr);
        damageArea(shown);
        (void)deliverMessage(shown, WM_SIZE, SIZE_RESTORED,
                             sizeParameter(shown->clientWidth, shown->clientHeight));
        return false;
    case InputType::Close:
        if (shown != nullptr) {
            (void)deliverMessage(shown, WM_CLOSE, 0, 0);
        }
        return false;
    case InputType::Drop: {
        if (shown == nullptr || (shown->exStyle & WS_EX_ACCEPTFILES) == 0 || event.paths.empty()) {
            return false;
        }
        auto* drop = new PlatformDrop{event.paths, POINT{event.x, event.y}};
        state.drops.insert(drop);
        *message = MSG{shown, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0, 0, {}};
        return true;
    }
    case InputType::BoxAnswered: // only a box's own loop waits for it
        return false;
    }
    return false;
}

// ---- Dropped files -------------------------------------------------------------------------

UINT DragQueryFileA(HDROP drop, UINT index, LPSTR buffer, UINT size) {
    if (drop == nullptr || !core().drops.contains(drop)) {
        return 0;
    }
    if (index == 0xFFFFFFFFu) {
        return static_cast<UINT>(drop->paths.size());
    }
    if (index >= drop->paths.size()) {
        return 0;
    }
    const std::string& path = drop->paths[index];
    if (buffer == nullptr) {
        return static_cast<UINT>(path.size());
    }
    if (size == 0) {
        return 0;
    }
    // At most size - 1 characters and the terminator.
    const std::size_t copied = std::min<std::size_t>(path.size(), size - 1);
    path.copy(buffer, copied);
    buffer[copied] = '\0';
    return static_cast<UINT>(copied);
}

void DragFinish(HDROP drop) {
    if (drop != nullptr && core().drops.erase(drop) != 0) {
        delete drop;
    }
}
