// The SDL2 screen: one resizable window showing the core's pixels through its window surface,
// and SDL's events turned into the core's plain input events. Everything SDL-specific ends here.
#include "platform/posix/sdl/sdl_screen.h"

#include "platform/posix/sdl/sdl_box.h"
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

// The last frame as the core stores it (client rows turned, the vertical bar apart), kept to
// answer exposes and a lost window surface; a present copies only what changed into it.
struct Frame {
    std::vector<std::uint32_t> pixels;
    std::vector<std::uint32_t> side;
    int width = 0;
    int height = 0;
    int clientWidth = 0;
    int clientHeight = 0;
    int turn = 0;

    AreaPixels view() const {
        return {pixels.data(), side.data(), width, height, clientWidth, clientHeight, turn};
    }
};

struct SdlScreen {
    SDL_Window* window = nullptr;
    Frame frame;
    // The window's surface as last sent to the server; another one (after a resize) starts
    // empty and has to get the whole frame.
    SDL_Surface* surface = nullptr;
    int surfaceWidth = 0;
    int surfaceHeight = 0;
    bool surfaceLost = true;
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

SdlScreen screen;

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
    WORD state = screen.buttons;
    if (screen.modifiers & KMOD_CTRL) {
        state |= MK_CONTROL;
    }
    if (screen.modifiers & KMOD_SHIFT) {
        state |= MK_SHIFT;
    }
    return state;
}

// ---- The picture --------------------------------------------------------------------------

// Where the pixel shown at (x, y) is stored, and where its part of the row (client or bar) ends.
const std::uint32_t* pixelAt(const AreaPixels& area, int x, int y) {
    if (y < area.clientHeight && x >= area.clientWidth) {
        return area.sideRow(y) + (x - area.clientWidth);
    }
    return area.row(y) + x;
}

int partEnd(const AreaPixels& area, int x, int y) {
    return y < area.clientHeight && x < area.clientWidth ? area.clientWidth : area.width;
}

SDL_Rect clipped(const RECT& rect, int width, int height) {
    const int left = std::max(0, static_cast<int>(rect.left));
    const int top = std::max(0, static_cast<int>(rect.top));
    const int right = std::min(width, static_cast<int>(rect.right));
    const int bottom = std::min(height, static_cast<int>(rect.bottom));
    return {left, top, std::max(0, right - left), std::max(0, bottom - top)};
}

// Calls copy(x, y, count) for each run of a rectangle that is stored in one piece.
template <typename Copy> void eachRun(const AreaPixels& area, const SDL_Rect& rect, Copy copy) {
    for (int y = rect.y; y < rect.y + rect.h; ++y) {
        for (int x = rect.x; x < rect.x + rect.w;) {
            const int end = std::min(rect.x + rect.w, partEnd(area, x, y));
            copy(x, y, end - x);
            x = end;
        }
    }
}

void keepRect(const AreaPixels& area, const SDL_Rect& rect) {
    const AreaPixels kept = screen.frame.view();
    eachRun(area, rect, [&](int x, int y, int count) {
        std::copy_n(pixelAt(area, x, y), count, const_cast<std::uint32_t*>(pixelAt(kept, x, y)));
    });
}

void keepWhole(const AreaPixels& area) {
    Frame& frame = screen.frame;
    frame.width = area.width;
    frame.height = area.height;
    frame.clientWidth = area.clientWidth;
    frame.clientHeight = area.clientHeight;
    frame.turn = area.turn;
    frame.pixels.assign(
        static_cast<std::size_t>(area.width) * static_cast<std::size_t>(area.height), 0);
    frame.side.assign(static_cast<std::size_t>(area.width - area.clientWidth) *
                          static_cast<std::size_t>(area.clientHeight),
                      0);
    keepRect(area, {0, 0, area.width, area.height});
}

// Whether the kept frame is this area's as it was before the change: the same layout, its rows
// turned only by the change's shift.
bool follows(const AreaPixels& area, const ScreenChange& change) {
    const Frame& frame = screen.frame;
    if (frame.width != area.width || frame.height != area.height ||
        frame.clientWidth != area.clientWidth || frame.clientHeight != area.clientHeight) {
        return false;
    }
    const int rows = area.clientHeight;
    return rows == 0 || ((frame.turn - change.shift - area.turn) % rows + rows) % rows == 0;
}

// Writes a rectangle of the kept frame into the window's surface, in the surface's own format.
void drawRect(SDL_Surface* surface, const SDL_Rect& rect) {
    const AreaPixels kept = screen.frame.view();
    const int bytes = surface->format->BytesPerPixel;
    eachRun(kept, rect, [&](int x, int y, int count) {
        auto* to = static_cast<Uint8*>(surface->pixels) + y * surface->pitch + x * bytes;
        SDL_ConvertPixels(count, 1, SDL_PIXELFORMAT_RGB888, pixelAt(kept, x, y), count * 4,
                          surface->format->format, to, surface->pitch);
    });
}

// Shows the whole kept frame at the window's top-left; a window larger than the frame (a resize
// the core has not answered yet) shows grey beyond it rather than stale pixels.
void showFrame() {
    SDL_Surface* surface = screen.window != nullptr ? SDL_GetWindowSurface(screen.window) : nullptr;
    screen.surface = surface;
    screen.surfaceLost = surface == nullptr;
    if (surface == nullptr) {
        return;
    }
    screen.surfaceWidth = surface->w;
    screen.surfaceHeight = surface->h;
    const int width = std::min(surface->w, screen.frame.width);
    const int height = std::min(surface->h, screen.frame.height);
    const Uint32 grey = SDL_MapRGB(surface->format, 0xC0, 0xC0, 0xC0);
    const SDL_Rect right{width, 0, surface->w - width, surface->h};
    const SDL_Rect below{0, height, width, surface->h - height};
    SDL_FillRect(surface, &right, grey);
    SDL_FillRect(surface, &below, grey);
    drawRect(surface, {0, 0, width, height});
    screen.surfaceLost = SDL_UpdateWindowSurface(screen.window) != 0;
}

// Sends the server only what changed: the server moves the client rows itself, then gets the
// changed rectangles.
void showChange(const AreaPixels& area, const ScreenChange& change) {
    SDL_Surface* surface = SDL_GetWindowSurface(screen.window);
    if (surface == nullptr || surface != screen.surface || surface->w != screen.surfaceWidth ||
        surface->h != screen.surfaceHeight) {
        showFrame();
        return;
    }
    std::vector<SDL_Rect> rects;
    if (change.shift != 0 &&
        !copyX11Rows(screen.window, area.clientWidth, area.clientHeight, change.shift)) {
        rects.push_back(
            clipped({0, 0, area.clientWidth, area.clientHeight}, surface->w, surface->h));
    }
    for (int i = 0; i < change.count; ++i) {
        rects.push_back(clipped(change.rects[i], std::min(surface->w, area.width),
                                std::min(surface->h, area.height)));
    }
    rects.erase(std::remove_if(rects.begin(), rects.end(),
                               [](const SDL_Rect& rect) { return rect.w <= 0 || rect.h <= 0; }),
                rects.end());
    if (rects.empty()) {
        return;
    }
    for (const SDL_Rect& rect : rects) {
        drawRect(surface, rect);
    }
    if (SDL_UpdateWindowSurfaceRects(screen.window, rects.data(), static_cast<int>(rects.size())) !=
        0) {
        showFrame(); // the surface went with a resize: the new one gets everything
    }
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
    // On X the window surface lies in memory shared with the server, rather than behind a
    // renderer that sends every pixel on each update (and makes the window anew on first use).
    // Other drivers may have no surface of their own: they keep SDL's renderer-backed one.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver != nullptr && std::string(driver) == "x11") {
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    // Keys arrive as key codes; text input would only start an input method.
    SDL_StopTextInput();
    SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
    SDL_EventState(SDL_DROPBEGIN, SDL_ENABLE);
    SDL_EventState(SDL_DROPCOMPLETE, SDL_ENABLE);
    SDL_EventState(SDL_DROPTEXT, SDL_DISABLE);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    screen = SdlScreen{};
    screen.arrow = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    screen.hand = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND);
    return true;
}

void sdlDestroyWindow() {
    closeSdlBox(nullptr);
    screen.frame = Frame{};
    screen.surface = nullptr;
    screen.surfaceLost = true;
    SDL_Window* window = screen.window;
    screen.window = nullptr;
    if (window != nullptr) {
        SDL_DestroyWindow(window);
    }
}

void sdlClose() {
    sdlDestroyWindow();
    SDL_Cursor* arrow = screen.arrow;
    SDL_Cursor* hand = screen.hand;
    screen.arrow = nullptr;
    screen.hand = nullptr;
    if (arrow != nullptr) {
        SDL_FreeCursor(arrow);
    }
    if (hand != nullptr) {
        SDL_FreeCursor(hand);
    }
    screen.dropPaths.clear();
    releaseBoxFont();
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
    screen.window = SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                     SDL_WINDOW_RESIZABLE);
    if (screen.window != nullptr) {
        SDL_GetWindowSize(screen.window, &w, &h);
        SDL_GetWindowPosition(screen.window, screenX, screenY);
    } else {
        // No window: the core still gets a size to lay out; presents then show nothing.
        *screenX = 0;
        *screenY = 0;
    }
    screen.reportedWidth = w;
    screen.reportedHeight = h;
    *width = w;
    *height = h;
}

void sdlPresent(const AreaPixels& area, const ScreenChange& change) {
    if (screen.window == nullptr || area.width <= 0 || area.height <= 0) {
        return;
    }
    if (!follows(area, change)) {
        keepWhole(area);
        showFrame();
        return;
    }
    screen.frame.turn = area.turn;
    for (int i = 0; i < change.count; ++i) {
        keepRect(area, clipped(change.rects[i], area.width, area.height));
    }
    if (screen.surfaceLost) {
        showFrame();
    } else {
        showChange(area, change);
    }
}

// The program's narrow strings are the file system's bytes: shown as UTF-8, as a file manager
// shows the same name.
void sdlSetTitle(const char* title) {
    if (screen.window != nullptr) {
        const std::string shown = validUtf8(title);
        SDL_SetWindowTitle(screen.window, shown.c_str());
        setX11Title(screen.window, shown);
    }
}

void sdlSetIcon(const std::uint32_t* pixels, int width, int height) {
    if (screen.window == nullptr || pixels == nullptr) {
        return;
    }
    // SDL copies the pixels into the window's icon; it never writes through this pointer.
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<std::uint32_t*>(pixels), width, height, 32, width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (icon == nullptr) {
        return;
    }
    SDL_SetWindowIcon(screen.window, icon);
    SDL_FreeSurface(icon);
}

void sdlSetCursor(CursorShape shape) {
    if (shape == CursorShape::None) {
        SDL_ShowCursor(SDL_DISABLE);
        return;
    }
    SDL_Cursor* cursor = shape == CursorShape::Hand ? screen.hand : screen.arrow;
    if (cursor != nullptr) {
        SDL_SetCursor(cursor);
    }
    SDL_ShowCursor(SDL_ENABLE);
}

void sdlSetCapture(bool captured) {
    // Without support the pointer is simply not captured: moves outside the window are missed.
    (void)SDL_CaptureMouse(captured ? SDL_TRUE : SDL_FALSE);
}

bool sdlOpenBox(HWND owner, const char* text, const char* caption, UINT type) {
    (void)owner; // the program has one window, and the box belongs to it
    return openSdlBox(screen.window, text, caption, type);
}

void sdlCloseBox() {
    closeSdlBox(screen.window);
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
    const Uint16 before = screen.modifiers;
    screen.modifiers = key.keysym.mod;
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
    screen.wheelRemainder += turn;
    const double whole = std::trunc(screen.wheelRemainder);
    if (whole == 0.0) {
        return false;
    }
    screen.wheelRemainder -= whole;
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
        screen.buttons |= flag;
    } else {
        screen.buttons &= static_cast<WORD>(~flag);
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
    screen.buttons = 0;
    for (const Uint8 button :
         {Uint8{SDL_BUTTON_LEFT}, Uint8{SDL_BUTTON_MIDDLE}, Uint8{SDL_BUTTON_RIGHT}}) {
        if (motion.state & SDL_BUTTON(button)) {
            screen.buttons |= buttonFlag(button);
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
        screen.surfaceLost = true; // SDL makes the window a new surface
        if (change.data1 == screen.reportedWidth && change.data2 == screen.reportedHeight) {
            return false;
        }
        screen.reportedWidth = change.data1;
        screen.reportedHeight = change.data2;
        event->type = InputType::Resize;
        event->width = change.data1;
        event->height = change.data2;
        return true;
    case SDL_WINDOWEVENT_MINIMIZED:
        if (screen.minimised) {
            return false;
        }
        screen.minimised = true;
        event->type = InputType::Minimise;
        return true;
    case SDL_WINDOWEVENT_RESTORED:
        // Also sent when a maximised window is restored; that change arrives as a Resize.
        if (!screen.minimised) {
            return false;
        }
        screen.minimised = false;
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
        screen.dropping = true;
        screen.dropPaths.clear();
        return false;
    case SDL_DROPFILE:
        if (!screen.dropping) {
            screen.dropping = true;
            screen.dropPaths.clear();
        }
        if (drop.file != nullptr) {
            screen.dropPaths.emplace_back(drop.file);
        }
        return false;
    case SDL_DROPCOMPLETE: {
        screen.dropping = false;
        if (screen.dropPaths.empty()) {
            return false;
        }
        event->type = InputType::Drop;
        event->paths = std::move(screen.dropPaths);
        screen.dropPaths.clear();
        // SDL does not say where the drop landed; the pointer is the best guess.
        SDL_GetMouseState(&event->x, &event->y);
        return true;
    }
    default:
        return false;
    }
}

bool translate(const SDL_Event& sdlEvent, InputEvent* event) {
    bool answered = false;
    if (takeBoxEvent(sdlEvent, &answered)) {
        event->type = InputType::BoxAnswered;
        return answered;
    }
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
    case SDL_SYSWMEVENT:
        if (isX11GraphicsExpose(sdlEvent.syswm.msg)) {
            showFrame(); // a scroll's source was hidden: what it moved is not all there
        }
        return false;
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

constexpr ScreenDriver SDL_SCREEN = {
    "sdl",        sdlOpen,    sdlClose,     sdlCreateWindow, sdlDestroyWindow, sdlPresent,
    sdlSetTitle,  sdlSetIcon, sdlSetCursor, sdlSetCapture,   sdlOpenBox,       sdlCloseBox,
    sdlNextInput, nullptr,    nullptr,      nullptr, // keeps no record of messages
};

} // namespace

const ScreenDriver* sdlScreen() {
    return &SDL_SCREEN;
}
