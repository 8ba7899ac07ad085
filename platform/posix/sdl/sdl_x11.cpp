// Titles, the message box's part and scrolls done through X directly, beside SDL's windows.
#include "platform/posix/sdl/sdl_x11.h"

#include <SDL_syswm.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

namespace {

// The length of the valid UTF-8 sequence at text, 0 when there is none: no overlong forms,
// no surrogates, nothing above U+10FFFF.
std::size_t sequenceLength(const unsigned char* text, std::size_t left) {
    const unsigned char lead = text[0];
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    unsigned char low = 0x80; // the range of the second byte, which rules out the bad forms
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (left < length || text[1] < low || text[1] > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (text[i] < 0x80 || text[i] > 0xBF) {
            return 0;
        }
    }
    return length;
}

} // namespace

std::string validUtf8(const char* bytes) {
    std::string text;
    if (bytes == nullptr) {
        return text;
    }
    const auto* at = reinterpret_cast<const unsigned char*>(bytes);
    std::size_t left = std::char_traits<char>::length(bytes);
    while (left > 0) {
        const std::size_t length = sequenceLength(at, left);
        if (length == 0) {
            text += "\xEF\xBF\xBD";
            ++at;
            --left;
        } else {
            text.append(reinterpret_cast<const char*>(at), length);
            at += length;
            left -= length;
        }
    }
    return text;
}

#if defined(SDL_VIDEO_DRIVER_X11)

namespace {

bool x11WindowOf(SDL_Window* window, Display** display, Window* xWindow) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE ||
        info.subsystem != SDL_SYSWM_X11) {
        return false;
    }
    *display = info.info.x11.display;
    *xWindow = info.info.x11.window;
    return true;
}

// The valid UTF-8 text as Latin-1; false when it holds a character beyond U+00FF.
bool toLatin1(const std::string& text, std::string* latin1) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            *latin1 += text[i];
        } else if ((byte == 0xC2 || byte == 0xC3) && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[++i]);
            *latin1 += static_cast<char>(((byte & 0x03) << 6) | (next & 0x3F));
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

void setX11Title(SDL_Window* window, const std::string& title) {
    Display* display = nullptr;
    Window xWindow = 0;
    if (!x11WindowOf(window, &display, &xWindow)) {
        return;
    }
    XChangeProperty(display, xWindow, XInternAtom(display, "_NET_WM_NAME", False),
                    XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()),
                    static_cast<int>(title.size()));
    // The legacy name: Latin-1 where that holds the title, otherwise compound text carrying the
    // UTF-8 whole, which every character survives (libX11's own conversion drops some, such as
    // the en dash, in most locales).
    std::string latin1;
    const bool isLatin1 = toLatin1(title, &latin1);
    const std::string text = isLatin1 ? latin1 : "\x1B%G" + title + "\x1B%@";
    XTextProperty property{};
    property.value = reinterpret_cast<unsigned char*>(const_cast<char*>(text.data()));
    property.encoding = isLatin1 ? XA_STRING : XInternAtom(display, "COMPOUND_TEXT", False);
    property.format = 8;
    property.nitems = text.size();
    XSetWMName(display, xWindow, &property);
    XFlush(display);
}

namespace {

constexpr std::size_t GONE_KEPT = 16; // the windows of the last boxes, enough for late requests

XID goneWindows[GONE_KEPT] = {};
std::size_t goneNext = 0;
XErrorHandler earlierHandler = nullptr;

int toleratingGoneWindows(Display* display, XErrorEvent* error) {
    if (error->error_code == BadWindow && error->resourceid != 0 &&
        std::find(std::begin(goneWindows), std::end(goneWindows), error->resourceid) !=
            std::end(goneWindows)) {
        return 0;
    }
    return earlierHandler != nullptr ? earlierHandler(display, error) : 0;
}

} // namespace

void forgetX11Window(SDL_Window* window) {
    Display* display = nullptr;
    Window xWindow = 0;
    if (!x11WindowOf(window, &display, &xWindow)) {
        return;
    }
    if (earlierHandler == nullptr) {
        earlierHandler = XSetErrorHandler(toleratingGoneWindows);
    }
    goneWindows[goneNext] = xWindow;
    goneNext = (goneNext + 1) % GONE_KEPT;
}

void windowAreaOnScreen(SDL_Window* window, SDL_Rect* area) {
    Display* display = nullptr;
    Window xWindow = 0;
    XWindowAttributes attributes{};
    Window child = 0;
    if (!x11WindowOf(window, &display, &xWindow) ||
        XGetWindowAttributes(display, xWindow, &attributes) == 0 ||
        XTranslateCoordinates(display, xWindow, DefaultRootWindow(display), 0, 0, &area->x,
                              &area->y, &child) == 0) {
        SDL_GetWindowPosition(window, &area->x, &area->y);
        SDL_GetWindowSize(window, &area->w, &area->h);
        return;
    }
    area->w = attributes.width;
    area->h = attributes.height;
}

void markAsBox(SDL_Window* box, SDL_Window* owner, const std::string& title,
               const std::string& text) {
    Display* display = nullptr;
    Window xBox = 0;
    if (!x11WindowOf(box, &display, &xBox)) {
        return;
    }
    Display* ownerDisplay = nullptr;
    Window xOwner = 0;
    if (x11WindowOf(owner, &ownerDisplay, &xOwner)) {
        XSetTransientForHint(display, xBox, xOwner);
    }
    const Atom dialog = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    XChangeProperty(display, xBox, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&dialog), 1);
    const Atom modal = XInternAtom(display, "_NET_WM_STATE_MODAL", False);
    XChangeProperty(display, xBox, XInternAtom(display, "_NET_WM_STATE", False), XA_ATOM, 32,
                    PropModeAppend, reinterpret_cast<const unsigned char*>(&modal), 1);
    // Motif hints: functions move and close; decorations border, title and window menu.
    constexpr long FUNCTIONS_AND_DECORATIONS = 1 | 2;
    constexpr long MOVE_AND_CLOSE = 4 | 32;
    constexpr long BORDER_TITLE_MENU = 2 | 8 | 16;
    const long hints[5] = {FUNCTIONS_AND_DECORATIONS, MOVE_AND_CLOSE, BORDER_TITLE_MENU, 0, 0};
    const Atom motif = XInternAtom(display, "_MOTIF_WM_HINTS", False);
    XChangeProperty(display, xBox, motif, motif, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(hints), 5);
    XChangeProperty(display, xBox, XInternAtom(display, "_DULCIVANE_BOX_TEXT", False),
                    XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.data()),
                    static_cast<int>(text.size()));
    setX11Title(box, title);
}

bool copyX11Rows(SDL_Window* window, int width, int height, int shift) {
    Display* display = nullptr;
    Window xWindow = 0;
    if (!x11WindowOf(window, &display, &xWindow)) {
        return false;
    }
    const int kept = height - std::abs(shift);
    if (kept > 0 && width > 0) {
        // Graphics exposures on: a hidden part of the source comes back as a GraphicsExpose.
        GC context = XCreateGC(display, xWindow, 0, nullptr);
        XCopyArea(display, xWindow, xWindow, context, 0, std::max(-shift, 0),
                  static_cast<unsigned>(width), static_cast<unsigned>(kept), 0, std::max(shift, 0));
        XFreeGC(display, context);
    }
    return true;
}

bool isX11GraphicsExpose(const SDL_SysWMmsg* message) {
    return message != nullptr && message->subsystem == SDL_SYSWM_X11 &&
           message->msg.x11.event.type == GraphicsExpose;
}

#else

bool copyX11Rows(SDL_Window* window, int width, int height, int shift) {
    (void)window, (void)width, (void)height, (void)shift;
    return false;
}

bool isX11GraphicsExpose(const SDL_SysWMmsg* message) {
    (void)message;
    return false;
}

void setX11Title(SDL_Window* window, const std::string& title) {
    (void)window, (void)title;
}

void forgetX11Window(SDL_Window* window) {
    (void)window;
}

void windowAreaOnScreen(SDL_Window* window, SDL_Rect* area) {
    SDL_GetWindowPosition(window, &area->x, &area->y);
    SDL_GetWindowSize(window, &area->w, &area->h);
}

void markAsBox(SDL_Window* box, SDL_Window* owner, const std::string& title,
               const std::string& text) {
    (void)owner, (void)text;
    SDL_SetWindowTitle(box, title.c_str());
}

#endif
