// The message box: laid out as a classic box (icon, text, one default OK button), drawn once into
// a picture of its own, shown in its own window and answered by OK, Return, Space or Escape.
#include "platform/posix/sdl/sdl_box.h"

#include "platform/posix/classic_colours.h"
#include "platform/posix/sdl/sdl_x11.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// The font comes from fonts-dejavu-core, which the package depends on.
constexpr const char* FONT_PATH = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int FONT_POINTS = 9;
constexpr int FONT_DPI = 96;
constexpr const char* DEFAULT_CAPTION = "Error";
constexpr const char* BUTTON_LABEL = "OK";

constexpr int MARGIN = 12;
constexpr int ICON_SIZE = 32;
constexpr int ICON_GAP = 12; // between the icon and the text
constexpr int BUTTON_WIDTH = 75;
constexpr int BUTTON_HEIGHT = 23;
constexpr int BUTTON_GAP = 16; // between the text and the button
constexpr int FOCUS_INSET = 4; // the dotted focus frame inside the button
constexpr std::uint32_t INFORMATION_BLUE = 0x0000FF;
constexpr std::uint32_t ERROR_RED = 0xFF0000;

enum class BoxIcon : std::uint8_t { None, Information, Error };

struct Area {
    int x;
    int y;
    int width;
    int height;

    bool contains(int px, int py) const {
        return px >= x && py >= y && px < x + width && py < y + height;
    }
};

struct Box {
    SDL_Window* window = nullptr;
    Uint32 id = 0;
    Uint32 closedId = 0; // events still queued for the last box are dropped
    SDL_Surface* picture = nullptr;
    BoxIcon icon = BoxIcon::None;
    std::vector<std::string> lines;
    int lineHeight = 0;
    Area text{};
    Area button{};
    bool held = false;    // the left button went down on OK and is not yet released
    bool pressed = false; // OK is drawn pushed in: held over it, or Space held
};

Box box;
TTF_Font* font = nullptr;
bool ttfStarted = false;

bool loadFont() {
    if (font != nullptr) {
        return true;
    }
    if (!ttfStarted) {
        if (TTF_Init() != 0) {
            return false;
        }
        ttfStarted = true;
    }
    font = TTF_OpenFontDPI(FONT_PATH, FONT_POINTS, FONT_DPI, FONT_DPI);
    return font != nullptr;
}

int textWidth(const std::string& text) {
    int width = 0;
    int height = 0;
    return text.empty() || TTF_SizeUTF8(font, text.c_str(), &width, &height) != 0 ? 0 : width;
}

// The longest start of text, ending on a character boundary, at most width wide; at least one
// character, so that every line makes progress.
std::size_t fittingBytes(const std::string& text, int width) {
    std::size_t fits = 0;
    for (std::size_t end = 1; end <= text.size(); ++end) {
        const bool boundary =
            end == text.size() || (static_cast<unsigned char>(text[end]) & 0xC0) != 0x80;
        if (!boundary) {
            continue;
        }
        if (fits != 0 && textWidth(text.substr(0, end)) > width) {
            break;
        }
        fits = end;
    }
    return fits;
}

// One paragraph broken at spaces into lines at most width wide, as a box wraps its text; a word
// longer than a line is broken where it reaches the edge.
void wrapParagraph(std::string paragraph, int width, std::vector<std::string>* lines) {
    while (textWidth(paragraph) > width) {
        std::size_t cut = paragraph.rfind(' ', fittingBytes(paragraph, width));
        const bool atSpace = cut != std::string::npos && cut > 0;
        if (!atSpace) {
            cut = fittingBytes(paragraph, width);
        }
        lines->push_back(paragraph.substr(0, cut));
        paragraph.erase(0, atSpace ? cut + 1 : cut);
    }
    lines->push_back(paragraph);
}

// Lines end at a line feed, with or without a carriage return before it.
std::vector<std::string> wrapText(const std::string& text, int width) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\n', start);
        std::string paragraph = text.substr(start, end == std::string::npos ? end : end - start);
        if (!paragraph.empty() && paragraph.back() == '\r') {
            paragraph.pop_back();
        }
        wrapParagraph(paragraph, width, &lines);
        if (end == std::string::npos) {
            return lines;
        }
        start = end + 1;
    }
}

BoxIcon iconOf(UINT type) {
    switch (type & 0xF0) {
    case MB_ICONINFORMATION:
        return BoxIcon::Information;
    case 0x10: // MB_ICONERROR
        return BoxIcon::Error;
    default:
        return BoxIcon::None;
    }
}

// ---- Layout ---------------------------------------------------------------------------------

// Places the text, the icon and the button; the box's size is the returned area's.
Area layOut(const std::string& text, int widest) {
    const int iconSpace = box.icon == BoxIcon::None ? 0 : ICON_SIZE + ICON_GAP;
    box.lines = wrapText(text, std::max(widest - 2 * MARGIN - iconSpace, BUTTON_WIDTH));
    box.lineHeight = TTF_FontLineSkip(font);
    int width = 0;
    for (const std::string& line : box.lines) {
        width = std::max(width, textWidth(line));
    }
    const int height = static_cast<int>(box.lines.size()) * box.lineHeight;
    const int content = std::max(height, box.icon == BoxIcon::None ? 0 : ICON_SIZE);
    // Text shorter than the icon stands at the icon's middle.
    box.text = {MARGIN + iconSpace, MARGIN + (content - height) / 2, width, height};
    const int boxWidth = std::max(MARGIN + iconSpace + width + MARGIN, 2 * MARGIN + BUTTON_WIDTH);
    const int buttonTop = MARGIN + content + BUTTON_GAP;
    box.button = {(boxWidth - BUTTON_WIDTH) / 2, buttonTop, BUTTON_WIDTH, BUTTON_HEIGHT};
    return {0, 0, boxWidth, buttonTop + BUTTON_HEIGHT + MARGIN};
}

// ---- The picture ----------------------------------------------------------------------------

void fill(SDL_Surface* surface, Area area, std::uint32_t colour) {
    const SDL_Rect rect{area.x, area.y, area.width, area.height};
    SDL_FillRect(surface, &rect, colour); // the picture is 0x00RRGGBB, as the colours are
}

void setPixel(SDL_Surface* surface, int x, int y, std::uint32_t colour) {
    if (x >= 0 && y >= 0 && x < surface->w && y < surface->h) {
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<Uint8*>(surface->pixels) +
                                                     y * surface->pitch);
        row[x] = colour;
    }
}

// A disc of the given radius about the icon point (cx, cy), in whole pixels.
void disc(SDL_Surface* surface, int left, int top, double cx, double cy, double radius,
          std::uint32_t colour) {
    for (int y = 0; y < ICON_SIZE; ++y) {
        for (int x = 0; x < ICON_SIZE; ++x) {
            const double dx = x + 0.5 - cx;
            const double dy = y + 0.5 - cy;
            if (dx * dx + dy * dy <= radius * radius) {
                setPixel(surface, left + x, top + y, colour);
            }
        }
    }
}

// The information icon is a white disc with a blue "i", the error icon a red disc with a white
// cross; both lie on a grey shadow with a black rim.
void drawIcon(SDL_Surface* surface) {
    if (box.icon == BoxIcon::None) {
        return;
    }
    const int left = MARGIN;
    const int top = MARGIN;
    const bool information = box.icon == BoxIcon::Information;
    disc(surface, left, top, 17.0, 17.0, 14.5, CLASSIC_SHADOW);
    disc(surface, left, top, 15.0, 15.0, 14.5, CLASSIC_DARK);
    disc(surface, left, top, 15.0, 15.0, 13.5, information ? CLASSIC_LIGHT : ERROR_RED);
    if (information) {
        disc(surface, left, top, 15.0, 8.5, 2.3, INFORMATION_BLUE);
        fill(surface, {left + 13, top + 12, 4, 11}, INFORMATION_BLUE);
        fill(surface, {left + 11, top + 12, 2, 2}, INFORMATION_BLUE);
        fill(surface, {left + 11, top + 22, 8, 2}, INFORMATION_BLUE);
        return;
    }
    for (int step = -6; step <= 6; ++step) {
        for (int thick = -1; thick <= 1; ++thick) {
            setPixel(surface, left + 15 + step + thick, top + 15 + step, CLASSIC_LIGHT);
            setPixel(surface, left + 15 + step + thick, top + 15 - step, CLASSIC_LIGHT);
        }
    }
}

void drawText(SDL_Surface* surface, const std::string& text, int x, int y) {
    if (text.empty()) {
        return;
    }
    SDL_Surface* rendered = TTF_RenderUTF8_Blended(font, text.c_str(), SDL_Color{0, 0, 0, 255});
    if (rendered != nullptr) {
        SDL_Rect at{x, y, 0, 0};
        SDL_BlitSurface(rendered, nullptr, surface, &at);
        SDL_FreeSurface(rendered);
    }
}

// The default button: a black frame round a raised button, as the scroll bars' buttons are
// raised; pushed in, its label one pixel down and right. The dotted frame marks the focus.
void drawButton(SDL_Surface* surface) {
    const Area& b = box.button;
    fill(surface, b, CLASSIC_DARK);
    const Area inner{b.x + 1, b.y + 1, b.width - 2, b.height - 2};
    if (box.pressed) {
        fill(surface, inner, CLASSIC_SHADOW);
        fill(surface, {inner.x + 1, inner.y + 1, inner.width - 2, inner.height - 2}, CLASSIC_FACE);
    } else {
        fill(surface, inner, CLASSIC_DARK);
        fill(surface, {inner.x, inner.y, inner.width - 1, inner.height - 1}, CLASSIC_FACE);
        fill(surface, {inner.x + 1, inner.y + 1, inner.width - 2, inner.height - 2},
             CLASSIC_SHADOW);
        fill(surface, {inner.x + 1, inner.y + 1, inner.width - 3, inner.height - 3}, CLASSIC_LIGHT);
        fill(surface, {inner.x + 2, inner.y + 2, inner.width - 4, inner.height - 4}, CLASSIC_FACE);
    }
    const int shift = box.pressed ? 1 : 0;
    const Area focus{b.x + FOCUS_INSET, b.y + FOCUS_INSET, b.width - 2 * FOCUS_INSET,
                     b.height - 2 * FOCUS_INSET};
    for (int x = focus.x; x < focus.x + focus.width; x += 2) {
        setPixel(surface, x, focus.y, CLASSIC_DARK);
        setPixel(surface, x, focus.y + focus.height - 1, CLASSIC_DARK);
    }
    for (int y = focus.y; y < focus.y + focus.height; y += 2) {
        setPixel(surface, focus.x, y, CLASSIC_DARK);
        setPixel(surface, focus.x + focus.width - 1, y, CLASSIC_DARK);
    }
    const int labelWidth = textWidth(BUTTON_LABEL);
    drawText(surface, BUTTON_LABEL, b.x + (b.width - labelWidth) / 2 + shift,
             b.y + (b.height - TTF_FontHeight(font)) / 2 + shift);
}

void drawPicture() {
    SDL_Surface* surface = box.picture;
    fill(surface, {0, 0, surface->w, surface->h}, CLASSIC_FACE);
    drawIcon(surface);
    for (std::size_t i = 0; i < box.lines.size(); ++i) {
        drawText(surface, box.lines[i], box.text.x,
                 box.text.y + static_cast<int>(i) * box.lineHeight);
    }
    drawButton(surface);
}

void showPicture() {
    SDL_Surface* surface = SDL_GetWindowSurface(box.window);
    if (surface != nullptr) {
        SDL_BlitSurface(box.picture, nullptr, surface, nullptr);
        (void)SDL_UpdateWindowSurface(box.window);
    }
}

void setPressed(bool pressed) {
    if (pressed != box.pressed) {
        box.pressed = pressed;
        drawPicture();
        showPicture();
    }
}

// ---- Placement ------------------------------------------------------------------------------

int keptWithin(int start, int length, int boundStart, int boundLength) {
    return std::max(boundStart, std::min(start, boundStart + boundLength - length));
}

SDL_Rect screenOf(SDL_Window* owner) {
    SDL_Rect bounds{0, 0, 0, 0};
    const int display = owner != nullptr ? std::max(SDL_GetWindowDisplayIndex(owner), 0) : 0;
    (void)SDL_GetDisplayBounds(display, &bounds);
    return bounds;
}

// Centred over the owner's window, kept on the screen.
SDL_Point placeOver(SDL_Window* owner, const SDL_Rect& screen, int width, int height) {
    SDL_Rect area = screen;
    if (owner != nullptr) {
        windowAreaOnScreen(owner, &area);
    }
    return {keptWithin(area.x + (area.w - width) / 2, width, screen.x, screen.w),
            keptWithin(area.y + (area.h - height) / 2, height, screen.y, screen.h)};
}

// ---- Input ----------------------------------------------------------------------------------

Uint32 windowOf(const SDL_Event& event) {
    switch (event.type) {
    case SDL_WINDOWEVENT:
        return event.window.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        return event.key.windowID;
    case SDL_MOUSEMOTION:
        return event.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        return event.button.windowID;
    case SDL_MOUSEWHEEL:
        return event.wheel.windowID;
    default:
        return 0;
    }
}

bool isAnswerKey(SDL_Keycode key) {
    return key == SDLK_RETURN || key == SDLK_KP_ENTER || key == SDLK_ESCAPE;
}

// Return, Enter and Escape answer at once; Space pushes the button in and answers on release.
bool takeKey(const SDL_KeyboardEvent& key) {
    const bool down = key.type == SDL_KEYDOWN;
    if (key.keysym.sym == SDLK_SPACE) {
        if (down) {
            setPressed(true);
            return false;
        }
        return box.pressed;
    }
    return down && isAnswerKey(key.keysym.sym);
}

// A click answers when the left button goes down and comes up again over OK; held, the button
// is pushed in only while the pointer is over it.
bool takePointer(const SDL_Event& event) {
    switch (event.type) {
    case SDL_MOUSEBUTTONDOWN:
        if (event.button.button == SDL_BUTTON_LEFT &&
            box.button.contains(event.button.x, event.button.y)) {
            box.held = true;
            setPressed(true);
        }
        return false;
    case SDL_MOUSEMOTION:
        if (box.held) {
            setPressed(box.button.contains(event.motion.x, event.motion.y));
        }
        return false;
    case SDL_MOUSEBUTTONUP:
        if (event.button.button != SDL_BUTTON_LEFT || !box.held) {
            return false;
        }
        box.held = false;
        setPressed(false);
        return box.button.contains(event.button.x, event.button.y);
    default:
        return false;
    }
}

} // namespace

bool openSdlBox(SDL_Window* owner, const char* text, const char* caption, UINT type) {
    closeSdlBox(nullptr);
    if (!loadFont()) {
        return false;
    }
    const std::string shown = validUtf8(text);
    const std::string title = validUtf8(caption != nullptr ? caption : DEFAULT_CAPTION);
    const SDL_Rect screen = screenOf(owner);
    box.icon = iconOf(type);
    const Area size = layOut(shown, screen.w > 0 ? screen.w * 5 / 8 : 800);
    box.picture =
        SDL_CreateRGBSurfaceWithFormat(0, size.width, size.height, 32, SDL_PIXELFORMAT_RGB888);
    const SDL_Point at = placeOver(owner, screen, size.width, size.height);
    box.window = box.picture == nullptr
                     ? nullptr
                     : SDL_CreateWindow(title.c_str(), at.x, at.y, size.width, size.height,
                                        SDL_WINDOW_HIDDEN | SDL_WINDOW_SKIP_TASKBAR);
    if (box.window == nullptr) {
        closeSdlBox(nullptr);
        return false;
    }
    box.id = SDL_GetWindowID(box.window);
    markAsBox(box.window, owner, title, shown);
    drawPicture();
    SDL_ShowWindow(box.window);
    showPicture();
    SDL_RaiseWindow(box.window);
    (void)SDL_SetWindowInputFocus(box.window);
    return true;
}

void closeSdlBox(SDL_Window* owner) {
    if (box.window != nullptr) {
        box.closedId = box.id;
        forgetX11Window(box.window);
        SDL_DestroyWindow(box.window);
        if (owner != nullptr) {
            (void)SDL_SetWindowInputFocus(owner);
        }
    }
    if (box.picture != nullptr) {
        SDL_FreeSurface(box.picture);
    }
    const Uint32 closedId = box.closedId;
    box = Box{};
    box.closedId = closedId;
}

bool takeBoxEvent(const SDL_Event& event, bool* answered) {
    *answered = false;
    const Uint32 window = windowOf(event);
    if (window == 0) {
        return false;
    }
    if (box.window == nullptr || window != box.id) {
        return window == box.closedId;
    }
    switch (event.type) {
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED) {
            showPicture();
        }
        *answered = event.window.event == SDL_WINDOWEVENT_CLOSE;
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        *answered = takeKey(event.key);
        break;
    default:
        *answered = takePointer(event);
        break;
    }
    return true;
}

void releaseBoxFont() {
    closeSdlBox(nullptr);
    if (font != nullptr) {
        TTF_CloseFont(font);
        font = nullptr;
    }
    if (ttfStarted) {
        TTF_Quit();
        ttfStarted = false;
    }
}
