// The SDL2 display: one resizable window showing the core's pixels through a streaming texture,
// and SDL's events turned into the core's plain input events. Everything SDL-specific ends here.
#include "platform/posix/sdl/sdl_display.h"

#include "platform/posix/sdl/sdl_keys.h"
#include "platform/posix/sdl/sdl_x11.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

constexpr int DEFAULT_WIDTH = 1024;
constexpr int DEFAULT_HEIGHT = 768;
constexpr int SCREEN_MARGIN = 64;     // room left for a desktop's panels and the window frame
constexpr int MIN_DEFAULT_SIZE = 200; // never propose less, however small the screen claims to be
constexpr const char* DEFAULT_CAPTION = "Error";

struct SdlDisplay {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr; // the last frame, kept to answer exposes
    int textureWidth = 0;
    int textureHeight = 0;
    SDL_Cursor* arrow = nullptr;
    SDL_Cursor* hand = nullptr;
    int reportedWidth = 0; // the size last reported, so repeated size events make one Resize
    int reportedHeight = 0;
    bool minimised = false;
    // Modifiers and buttons as of the last event taken, not as of now: SDL pumps every pending
    // event at once, so its current state can already be past the event being translated.
    Uint16 modifiers = 0;
    WORD buttons = 0;
    double wheelRemainder = 0.0; // fine wheels: the part of a notch not yet reported
    bool dropping = false;
    std::vector<std::string> dropPaths;
};

SdlDisplay display;

WORD buttonFlag(Uint8 sdlButton) {
    switch (sdlButton) {
    case SDL_BUTTON_LEFT:
        return MK_LBUTTON;
    case SDL_BUTTON_MIDDLE:
        return MK_MBUTTON;
    case SDL_BUTTON_RIGHT:
        return MK_RBUTTON;
    default:
        return 0;
    }
}

WORD keyState() {
    WORD state = display.buttons;
    if (display.modifiers & KMOD_CTRL) {
        state |= MK_CONTROL;
    }
    if (display.modifiers & KMOD_SHIFT) {
        state |= MK_SHIFT;
    }
    return state;
}

void releaseTexture() {
    SDL_Texture* texture = display.texture;
    display.texture = nullptr;
    display.textureWidth = 0;
    display.textureHeight = 0;
    if (texture != nullptr) {
        SDL_DestroyTexture(texture);
    }
}

// Shows the kept frame at the window's top-left; a window larger than the frame (a resize the
// core has not answered yet) shows grey beyond it rather than stale or stretched pixels.
void showFrame() {
    if (display.renderer == nullptr) {
        return;
    }
    SDL_SetRenderDrawColor(display.renderer, 0xC0, 0xC0, 0xC0, 0xFF);
    SDL_RenderClear(display.renderer);
    if (display.texture != nullptr) {
        const SDL_Rect target{0, 0, display.textureWidth, display.textureHeight};
        SDL_RenderCopy(display.renderer, display.texture, nullptr, &target);
    }
    SDL_RenderPresent(display.renderer);
}

// ---- Driver functions ---------------------------------------------------------------------

bool sdlOpen() {
    // Ctrl+C and SIGTERM end the program as for any other; SDL would turn them into a quit event.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // Only a desktop session counts as a display: SDL would otherwise settle for an offscreen
    // driver that shows nothing, and probing for Wayland without one prints to the terminal.
    // A driver named in SDL_VIDEODRIVER still takes precedence over this hint.
    std::string drivers;
    if (std::getenv("DISPLAY") != nullptr) {
        drivers = "x11";
    }
    if (std::getenv("WAYLAND_DISPLAY") != nullptr) {
        drivers += drivers.empty() ? "wayland" : ",wayland";
    }
    if (drivers.empty() && std::getenv("SDL_VIDEODRIVER") == nullptr) {
        return false;
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        SDL_Quit();
        return false;
    }
    // Keys arrive as key codes; text input would only start an input method.
    SDL_StopTextInput();
    SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
    SDL_EventState(SDL_DROPBEGIN, SDL_ENABLE);
    SDL_EventState(SDL_DROPCOMPLETE, SDL_ENABLE);
    SDL_EventState(SDL_DROPTEXT, SDL_DISABLE);
    display = SdlDisplay{};
    display.arrow = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    display.hand = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND);
    return true;
}

void sdlDestroyWindow() {
    releaseTexture();
    SDL_Renderer* renderer = display.renderer;
    display.renderer = nullptr;
    if (renderer != nullptr) {
        SDL_DestroyRenderer(renderer);
    }
    SDL_Window* window = display.window;
    display.window = nullptr;
    if (window != nullptr) {
        SDL_DestroyWindow(window);
    }
}

void sdlClose() {
    sdlDestroyWindow();
    SDL_Cursor* arrow = display.arrow;
    SDL_Cursor* hand = display.hand;
    display.arrow = nullptr;
    display.hand = nullptr;
    if (arrow != nullptr) {
        SDL_FreeCursor(arrow);
    }
    if (hand != nullptr) {
        SDL_FreeCursor(hand);
    }
    display.dropPaths.clear();
    SDL_Quit();
}

void sdlCreateWindow(int* width, int* height, int* screenX, int* screenY) {
    // A size asked for is kept; none (zero) gets the default, shrunk to fit the screen.
    int w = *width > 0 && *height > 0 ? *width : DEFAULT_WIDTH;
    int h = *width > 0 && *height > 0 ? *height : DEFAULT_HEIGHT;
    SDL_Rect usable{};
    if ((*width <= 0 || *height <= 0) && SDL_GetDisplayUsableBounds(0, &usable) == 0) {
        w = std::max(MIN_DEFAULT_SIZE, std::min(w, usable.w - SCREEN_MARGIN));
        h = std::max(MIN_DEFAULT_SIZE, std::min(h, usable.h - SCREEN_MARGIN));
    }
    display.window = SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                      SDL_WINDOW_RESIZABLE);
    if (display.window != nullptr) {
        display.renderer = SDL_CreateRenderer(display.window, -1, 0);
        if (display.renderer == nullptr) {
            display.renderer = SDL_CreateRenderer(display.window, -1, SDL_RENDERER_SOFTWARE);
        }
        SDL_GetWindowSize(display.window, &w, &h);
        SDL_GetWindowPosition(display.window, screenX, screenY);
    } else {
        // No window: the core still gets a size to lay out; presents then show nothing.
        *screenX = 0;
        *screenY = 0;
    }
    display.reportedWidth = w;
    display.reportedHeight = h;
    *width = w;
    *height = h;
}

// Copies a rectangle of stored pixels, pitch pixels per row, into the texture.
void updateTexture(int x, int y, int width, int height, const std::uint32_t* pixels, int pitch) {
    if (width > 0 && height > 0) {
        const SDL_Rect rect{x, y, width, height};
        SDL_UpdateTexture(display.texture, &rect, pixels, pitch * 4);
    }
}

void sdlPresent(const AreaPixels& area) {
    const int width = area.width;
    const int height = area.height;
    if (display.renderer == nullptr || width <= 0 || height <= 0) {
        return;
    }
    if (display.texture == nullptr || display.textureWidth != width ||
        display.textureHeight != height) {
        releaseTexture();
        // The core's pixels are 0x00RRGGBB words, as a 32-bit DIB holds them.
        display.texture = SDL_CreateTexture(display.renderer, SDL_PIXELFORMAT_RGB888,
                                            SDL_TEXTUREACCESS_STREAMING, width, height);
        if (display.texture == nullptr) {
            return;
        }
        display.textureWidth = width;
        display.textureHeight = height;
    }
    // The turned client rows are stored in two runs, the rows below them in a third, and the
    // vertical bar on its own.
    const int client = area.clientHeight;
    const int wrap = client - area.turn;
    updateTexture(0, 0, area.clientWidth, wrap, area.row(0), width);
    updateTexture(0, wrap, area.clientWidth, area.turn, area.row(wrap), width);
    updateTexture(0, client, width, height - client, area.row(client), width);
    updateTexture(area.clientWidth, 0, width - area.clientWidth, client, area.side,
                  width - area.clientWidth);
    showFrame();
}

// The program's narrow strings are the file system's bytes: shown as UTF-8, as a file manager
// shows the same name.
void sdlSetTitle(const char* title) {
    if (display.window != nullptr) {
        const std::string shown = validUtf8(title);
        SDL_SetWindowTitle(display.window, shown.c_str());
        setX11Title(display.window, shown);
    }
}

void sdlSetIcon(const std::uint32_t* pixels, int width, int height) {
    if (display.window == nullptr || pixels == nullptr) {
        return;
    }
    // SDL copies the pixels into the window's icon; it never writes through this pointer.
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<std::uint32_t*>(pixels), width, height, 32, width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (icon == nullptr) {
        return;
    }
    SDL_SetWindowIcon(display.window, icon);
    SDL_FreeSurface(icon);
}

void sdlSetCursor(CursorShape shape) {
    if (shape == CursorShape::None) {
        SDL_ShowCursor(SDL_DISABLE);
        return;
    }
    SDL_Cursor* cursor = shape == CursorShape::Hand ? display.hand : display.arrow;
    if (cursor != nullptr) {
        SDL_SetCursor(cursor);
    }
    SDL_ShowCursor(SDL_ENABLE);
}

void sdlSetCapture(bool captured) {
    // Without support the pointer is simply not captured: moves outside the window are missed.
    (void)SDL_CaptureMouse(captured ? SDL_TRUE : SDL_FALSE);
}

bool sdlMessageBox(HWND owner, const char* text, const char* caption, UINT type) {
    (void)owner; // the program has one window, and the box belongs to it
    Uint32 flags = 0;
    switch (type & 0xF0) {
    case 0x10: // MB_ICONERROR
        flags = SDL_MESSAGEBOX_ERROR;
        break;
    case 0x30: // MB_ICONWARNING
        flags = SDL_MESSAGEBOX_WARNING;
        break;
    case MB_ICONINFORMATION:
        flags = SDL_MESSAGEBOX_INFORMATION;
        break;
    default:
        break;
    }
    BoxPlacer* placer = startBoxPlacer(display.window);
    const bool shown =
        SDL_ShowSimpleMessageBox(flags, caption != nullptr ? caption : DEFAULT_CAPTION,
                                 validUtf8(text).c_str(), display.window) == 0;
    stopBoxPlacer(placer);
    return shown;
}

// ---- Input --------------------------------------------------------------------------------

// Alt combinations (without Control, which makes Alt+Ctrl an ordinary chord) and F10 are the
// keys a Windows program receives as system keys.
bool isSystemKey(WPARAM virtualKey, Uint16 modifiers) {
    if (virtualKey == VK_F10 || virtualKey == VK_MENU) {
        return true;
    }
    return (modifiers & KMOD_ALT) != 0 && (modifiers & KMOD_CTRL) == 0;
}

bool translateKey(const SDL_KeyboardEvent& key, InputEvent* event) {
    const Uint16 before = display.modifiers;
    display.modifiers = key.keysym.mod;
    const WPARAM virtualKey = virtualKeyOf(key.keysym.sym);
    if (virtualKey == 0) {
        return false;
    }
    const bool down = key.type == SDL_KEYDOWN;
    event->type = down ? InputType::KeyDown : InputType::KeyUp;
    event->virtualKey = virtualKey;
    // A key released together with Alt still counts as held with Alt: use the earlier state.
    event->system = isSystemKey(virtualKey, down ? key.keysym.mod : before);
    event->repeat = down && key.repeat != 0;
    return true;
}

bool translateWheel(const SDL_MouseWheelEvent& wheel, InputEvent* event) {
#if SDL_VERSION_ATLEAST(2, 0, 18)
    double turn = static_cast<double>(wheel.preciseY) * WHEEL_DELTA;
#else
    double turn = static_cast<double>(wheel.y) * WHEEL_DELTA;
#endif
    if (wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
        turn = -turn;
    }
    display.wheelRemainder += turn;
    const double whole = std::trunc(display.wheelRemainder);
    if (whole == 0.0) {
        return false;
    }
    display.wheelRemainder -= whole;
    event->type = InputType::Wheel;
    event->wheelDelta = static_cast<int>(whole);
#if SDL_VERSION_ATLEAST(2, 26, 0)
    event->x = wheel.mouseX;
    event->y = wheel.mouseY;
#else
    SDL_GetMouseState(&event->x, &event->y);
#endif
    event->keyState = keyState();
    return true;
}

bool translateButton(const SDL_MouseButtonEvent& press, InputEvent* event) {
    const WORD flag = buttonFlag(press.button);
    if (flag == 0) {
        return false;
    }
    const bool down = press.type == SDL_MOUSEBUTTONDOWN;
    if (down) {
        display.buttons |= flag;
    } else {
        display.buttons &= static_cast<WORD>(~flag);
    }
    event->type = down ? InputType::ButtonDown : InputType::ButtonUp;
    event->button = flag == MK_LBUTTON   ? PointerButton::Left
                    : flag == MK_MBUTTON ? PointerButton::Middle
                                         : PointerButton::Right;
    event->x = press.x;
    event->y = press.y;
    event->keyState = keyState();
    return true;
}

bool translateMotion(const SDL_MouseMotionEvent& motion, InputEvent* event) {
    display.buttons = 0;
    for (Uint8 button : {SDL_BUTTON_LEFT, SDL_BUTTON_MIDDLE, SDL_BUTTON_RIGHT}) {
        if (motion.state & SDL_BUTTON(button)) {
            display.buttons |= buttonFlag(button);
        }
    }
    event->type = InputType::Move;
    event->x = motion.x;
    event->y = motion.y;
    event->keyState = keyState();
    return true;
}

bool translateWindowEvent(const SDL_WindowEvent& change, InputEvent* event) {
    switch (change.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        if (change.data1 == display.reportedWidth && change.data2 == display.reportedHeight) {
            return false;
        }
        display.reportedWidth = change.data1;
        display.reportedHeight = change.data2;
        event->type = InputType::Resize;
        event->width = change.data1;
        event->height = change.data2;
        return true;
    case SDL_WINDOWEVENT_MINIMIZED:
        if (display.minimised) {
            return false;
        }
        display.minimised = true;
        event->type = InputType::Minimise;
        return true;
    case SDL_WINDOWEVENT_RESTORED:
        // Also sent when a maximised window is restored; that change arrives as a Resize.
        if (!display.minimised) {
            return false;
        }
        display.minimised = false;
        event->type = InputType::Restore;
        return true;
    case SDL_WINDOWEVENT_EXPOSED:
        showFrame();
        return false;
    case SDL_WINDOWEVENT_CLOSE:
        event->type = InputType::Close;
        return true;
    default:
        return false;
    }
}

// A drop of several files comes as one begin, a file event per path and one complete; the
// program sees them as one drop. A file event outside a begin starts a drop of its own.
bool translateDrop(const SDL_DropEvent& drop, InputEvent* event) {
    switch (drop.type) {
    case SDL_DROPBEGIN:
        display.dropping = true;
        display.dropPaths.clear();
        return false;
    case SDL_DROPFILE:
        if (!display.dropping) {
            display.dropping = true;
            display.dropPaths.clear();
        }
        if (drop.file != nullptr) {
            display.dropPaths.emplace_back(drop.file);
        }
        return false;
    case SDL_DROPCOMPLETE: {
        display.dropping = false;
        if (display.dropPaths.empty()) {
            return false;
        }
        event->type = InputType::Drop;
        event->paths = std::move(display.dropPaths);
        display.dropPaths.clear();
        // SDL does not say where the drop landed; the pointer is the best guess.
        SDL_GetMouseState(&event->x, &event->y);
        return true;
    }
    default:
        return false;
    }
}

bool translate(const SDL_Event& sdlEvent, InputEvent* event) {
    switch (sdlEvent.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        return translateKey(sdlEvent.key, event);
    case SDL_MOUSEWHEEL:
        return translateWheel(sdlEvent.wheel, event);
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        return translateButton(sdlEvent.button, event);
    case SDL_MOUSEMOTION:
        return translateMotion(sdlEvent.motion, event);
    case SDL_WINDOWEVENT:
        return translateWindowEvent(sdlEvent.window, event);
    case SDL_DROPBEGIN:
    case SDL_DROPFILE:
    case SDL_DROPCOMPLETE:
        return translateDrop(sdlEvent.drop, event);
    default:
        return false;
    }
}

bool sdlNextInput(InputEvent* event, int timeoutMs) {
    const Uint64 deadline = SDL_GetTicks64() + static_cast<Uint64>(std::max(timeoutMs, 0));
    for (;;) {
        SDL_Event sdlEvent;
        int got = 0;
        if (timeoutMs < 0) {
            got = SDL_WaitEvent(&sdlEvent);
        } else {
            const Uint64 now = SDL_GetTicks64();
            const int left = now >= deadline ? 0 : static_cast<int>(deadline - now);
            got = left == 0 ? SDL_PollEvent(&sdlEvent) : SDL_WaitEventTimeout(&sdlEvent, left);
        }
        if (got == 0) {
            return false;
        }
        *event = InputEvent{};
        const bool translated = translate(sdlEvent, event);
        if (sdlEvent.type == SDL_DROPFILE || sdlEvent.type == SDL_DROPTEXT) {
            SDL_free(sdlEvent.drop.file);
        }
        if (translated) {
            return true;
        }
    }
}

constexpr DisplayDriver SDL_DISPLAY = {
    "sdl",       sdlOpen,    sdlClose,     sdlCreateWindow, sdlDestroyWindow, sdlPresent,
    sdlSetTitle, sdlSetIcon, sdlSetCursor, sdlSetCapture,   sdlMessageBox,    sdlNextInput,
    nullptr,     nullptr,    nullptr, // keeps no record of messages
};

} // namespace

const DisplayDriver* sdlDisplay() {
    return &SDL_DISPLAY;
}
