// A message box of the Linux screen read back from the X server, as a user would see it: its
// title (the window's names), its text (also kept in a property of the box window) and, from
// its pixels, its icon, its text and its raised OK button. Needs X_PEER and xvfb_session.h.
#pragma once

#include "tests/support/xvfb_session.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace boxes {

constexpr std::uint32_t FACE = 0xC0C0C0;
constexpr std::uint32_t LIGHT = 0xFFFFFF;
constexpr std::uint32_t SHADOW = 0x808080;
constexpr std::uint32_t DARK = 0x000000;
constexpr int BUTTON_LIGHT_RUN = 60; // the raised button's light top edge is at least this long

// The text the box says it shows: its _DULCIVANE_BOX_TEXT property, "" when it has none.
inline std::string textOf(const std::string& box) {
    const std::string shown =
        runTool(std::string(X_PEER) + " property " + box + " _DULCIVANE_BOX_TEXT 2>/dev/null");
    const std::string type = "UTF8_STRING ";
    return shown.rfind(type, 0) == 0 ? shown.substr(type.size()) : std::string();
}

// Where a window lies on the screen and how large it is, as xwininfo has it.
struct Geometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

inline Geometry geometryOf(const std::string& windowId) {
    const std::string info = runTool("xwininfo -id " + windowId);
    const auto field = [&info](const char* name) {
        const std::size_t at = info.find(name);
        return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + std::strlen(name));
    };
    return {field("Absolute upper-left X:"), field("Absolute upper-left Y:"), field("Width:"),
            field("Height:")};
}

// Whether no window titled title is left within timeoutMs.
inline bool goneWithin(const std::string& title, int timeoutMs) {
    for (int waited = 0; waited <= timeoutMs; waited += 50) {
        if (findWindow(title, 0).empty()) {
            return true;
        }
        sleepMs(50);
    }
    return false;
}

// _NET_WM_NAME (UTF-8) as x_peer reads it.
inline std::string titleOf(const std::string& box) {
    const std::string names = runTool(std::string(X_PEER) + " names " + box);
    const std::string type = "UTF8_STRING ";
    const std::size_t end = names.find('\n');
    return names.rfind(type, 0) == 0 ? names.substr(type.size(), end - type.size()) : std::string();
}

// The OK button: where its light top edge runs, found as the lowest long light run in the
// picture with the black frame two rows above and the shadowed, then black, bottom edges below.
struct Button {
    bool found = false;
    int left = 0;
    int top = 0; // the black frame's top row
    int width = 0;
    int height = 0;
};

inline Button findButton(const Screenshot& shot) {
    for (int y = shot.height - 1; y >= 2; --y) {
        for (int x = 0; x < shot.width; ++x) {
            int run = 0;
            while (x + run < shot.width && shot.at(x + run, y) == LIGHT) {
                ++run;
            }
            if (run < BUTTON_LIGHT_RUN) {
                x += run;
                continue;
            }
            if (shot.at(x, y - 2) != DARK || shot.at(x + run / 2, y - 2) != DARK) {
                x += run;
                continue;
            }
            // Down inside the left edge, clear of the label and the focus frame: face, then the
            // shadow and the two black rows of the bottom edge.
            const int column = x + 1;
            int bottom = y + 1;
            while (bottom < shot.height && shot.at(column, bottom) == FACE) {
                ++bottom;
            }
            if (bottom + 2 >= shot.height || shot.at(column, bottom) != SHADOW ||
                shot.at(column, bottom + 1) != DARK || shot.at(column, bottom + 2) != DARK) {
                return {};
            }
            return {true, x - 2, y - 2, run + 5, bottom + 3 - (y - 2)};
        }
    }
    return {};
}

// Dark pixels (text) inside the rectangle.
inline int darkPixels(const Screenshot& shot, int left, int top, int right, int bottom) {
    int dark = 0;
    for (int y = std::max(top, 0); y < std::min(bottom, shot.height); ++y) {
        for (int x = std::max(left, 0); x < std::min(right, shot.width); ++x) {
            const std::uint32_t pixel = shot.at(x, y);
            if ((pixel >> 16 & 0xFF) < 0x60 && (pixel >> 8 & 0xFF) < 0x60 &&
                (pixel & 0xFF) < 0x60) {
                ++dark;
            }
        }
    }
    return dark;
}

enum class Icon { None, Information, Error };

// The icon in the box's top-left corner, told by its colours: the information icon's blue "i"
// on white, the error icon's red disc with its white cross.
inline Icon iconOf(const Screenshot& shot) {
    bool blue = false;
    bool red = false;
    bool white = false;
    for (int y = 0; y < std::min(56, shot.height); ++y) {
        for (int x = 0; x < std::min(56, shot.width); ++x) {
            blue = blue || shot.at(x, y) == 0x0000FF;
            red = red || shot.at(x, y) == 0xFF0000;
            white = white || shot.at(x, y) == LIGHT;
        }
    }
    if (blue && white && !red) {
        return Icon::Information;
    }
    if (red && white && !blue) {
        return Icon::Error;
    }
    return Icon::None;
}

} // namespace boxes
