// The seam between the screen-independent window system core and one screen (headless, sdl).
// A screen shows the core's pixels, owns the pointer and keyboard, and reports input as plain
// events; it never sees a message or the program. Only the core calls these functions.
#pragma once

#include "platform/win32_api.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class CursorShape : std::uint8_t { None, Arrow, Hand };
enum class PointerButton : std::uint8_t { Left, Middle, Right };

enum class InputType : std::uint8_t {
    KeyDown,    // virtualKey, system, repeat
    KeyUp,      // virtualKey, system
    Wheel,      // wheelDelta (120 per notch, positive away from the user), x, y, keyState
    ButtonDown, // button, x, y, keyState
    ButtonUp,   // button, x, y, keyState
    Move,       // x, y, keyState
    Resize,     // width, height: the new size of the window's area (client plus bars)
    Minimise,
    Restore,
    Close,
    Drop,        // paths, x, y
    BoxAnswered, // the message box was answered (OK, Return, Space, Escape or its close)
};

// Input as the screen reports it. Pointer coordinates are relative to the window area's
// top-left corner, which is also the client area's origin (the bars lie right and below).
struct InputEvent {
    InputType type;
    WPARAM virtualKey = 0;
    bool system = false; // Alt combinations and F10: delivered as WM_SYSKEYDOWN / WM_SYSKEYUP
    bool repeat = false; // key auto-repeat
    PointerButton button = PointerButton::Left;
    int x = 0;
    int y = 0;
    WORD keyState = 0; // MK_* flags at the time of the event
    int wheelDelta = 0;
    int width = 0;
    int height = 0;
    std::vector<std::string> paths;
};

// The window area's pixels as the core keeps them. A vertical scroll of the whole client area
// turns the client rows instead of moving them: client row y lies in stored row
// (y + turn) % clientHeight. The rows below the client (the horizontal bar) lie where they are,
// and the vertical bar beside it is kept apart in side, its rows in order, so a turn leaves it be.
struct AreaPixels {
    const std::uint32_t* pixels; // width x height; beside the client rows nothing is kept
    const std::uint32_t* side;   // (width - clientWidth) x clientHeight
    int width;
    int height;
    int clientWidth;
    int clientHeight;
    int turn;

    const std::uint32_t* row(int y) const {
        const int stored = y < clientHeight ? (y + turn) % clientHeight : y;
        return pixels + static_cast<std::size_t>(stored) * static_cast<std::size_t>(width);
    }
    const std::uint32_t* sideRow(int y) const {
        return side + static_cast<std::size_t>(y) * static_cast<std::size_t>(width - clientWidth);
    }
};

// What changed on screen since the last present, in window-area coordinates as shown. The client
// rows first moved down by shift rows (up when negative) as a whole, as a scroll moves them; every
// pixel that differs from that picture then, the rows the move uncovered among them, lies inside
// one of the rectangles.
struct ScreenChange {
    int shift;
    const RECT* rects;
    int count;
};

struct ScreenDriver {
    const char* name;
    // Opens the screen; false when none can be opened (nothing else is called then).
    bool (*open)();
    void (*close)();
    // The window was created: the screen chooses its area's size (client plus bars) for a
    // default-sized window and reports where its top-left lies on the screen.
    void (*createWindow)(int* width, int* height, int* screenX, int* screenY);
    void (*destroyWindow)();
    // Shows the window area: client pixels and the bars as the core drew them. A screen may
    // send only what changed; one that has not shown this area's size before shows it whole.
    void (*present)(const AreaPixels& area, const ScreenChange& change);
    void (*setTitle)(const char* title);
    // 32 x 32 pixels, 0xAARRGGBB, top row first.
    void (*setIcon)(const std::uint32_t* pixels, int width, int height);
    void (*setCursor)(CursorShape shape);
    void (*setCapture)(bool captured);
    // Shows a message box over the window and returns at once; false when none could be made.
    // The core runs the box's loop: the box draws itself and takes its own pointer and keys,
    // and reports its answer through nextInput as BoxAnswered; closeBox then takes it away.
    // owner is the window the box belongs to (null or dead when none); caption null: "Error".
    bool (*openBox)(HWND owner, const char* text, const char* caption, UINT type);
    void (*closeBox)();
    // The next input event. timeoutMs: 0 polls, -1 waits for ever, otherwise waits at most that
    // long. False when there is none within the time; a screen may also return false early
    // (the headless one does after running a script step), and the core then looks again.
    bool (*nextInput)(InputEvent* event, int timeoutMs);

    // For a screen that keeps a record of what the program was sent, as the headless one does
    // for tests; null in a screen for users, so that the core keeps nothing per message. Each
    // delivery to a window procedure begins (depth 0 from the loop, more when sent inside
    // another) and ends; default processing reports what it received.
    void (*deliveryBegun)(HWND window, UINT message, WPARAM wParam, LPARAM lParam, int depth);
    void (*deliveryEnded)();
    void (*defaultReached)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
};
