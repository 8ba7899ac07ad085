// The navigation scenarios, written once and played on every platform: each step is an input and
// what it must do to a model of the scroll positions and zoom. After each step a platform checks
// its positions against the model and its client area against referencePicture, which draws the
// model's view with the same code velm render uses. Nothing here knows how input is made or how
// the screen is read.
#pragma once

#include "app/viewer_state.h"
#include "display/row_renderer.h"
#include "navigation/zoom.h"
#include "scan/scan_file.h"
#include "scan/scan_format.h"
#include "tests/support/scan_builder.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace scenarios {

// ---- Inputs ----------------------------------------------------------------------------------
// Pointer coordinates are client coordinates; a resize gives the window's new size as the
// platform measures a window.

enum class InputKind : std::uint8_t {
    Key,        // code: virtual key; keys: MK_SHIFT and MK_CONTROL for the modifiers held
    BarRequest, // bar: SB_HORZ or SB_VERT; code: the request (SB_LINEDOWN ...)
    Wheel,      // turn (120 a notch, positive away from the user), keys (MK_*), x, y
    MiddleDown, // x, y
    MiddleMove, // x, y
    MiddleUp,   // x, y
    Resize,     // x, y: the new width and height
};

struct Input {
    InputKind kind;
    int code = 0;
    int bar = 0;
    int turn = 0;
    int keys = 0;
    int x = 0;
    int y = 0;
};

inline Input key(WPARAM virtualKey, int modifiers = 0) {
    return {InputKind::Key, static_cast<int>(virtualKey), 0, 0, modifiers};
}
inline Input vertBar(int request) {
    return {InputKind::BarRequest, request, SB_VERT};
}
inline Input horzBar(int request) {
    return {InputKind::BarRequest, request, SB_HORZ};
}
inline Input wheel(int turn, int keys, int x, int y) {
    return {InputKind::Wheel, 0, 0, turn, keys, x, y};
}
inline Input middleDown(int x, int y) {
    return {InputKind::MiddleDown, 0, 0, 0, 0, x, y};
}
inline Input middleMove(int x, int y) {
    return {InputKind::MiddleMove, 0, 0, 0, 0, x, y};
}
inline Input middleUp(int x, int y) {
    return {InputKind::MiddleUp, 0, 0, 0, 0, x, y};
}
inline Input resize(int width, int height) {
    return {InputKind::Resize, 0, 0, 0, 0, width, height};
}

// A wheel message zooms when it carries Ctrl or the wheel button; one message is one zoom step.
inline bool zooms(const Input& input) {
    return input.kind == InputKind::Wheel && (input.keys & (MK_CONTROL | MK_MBUTTON)) != 0;
}

// ---- The model -------------------------------------------------------------------------------

struct Client {
    int width = 0;
    int height = 0;
};

// The scan on show as the viewer should hold it, and where the steps so far must have led.
struct Model {
    int imageWidth = 0;
    int imageHeight = 0;
    int zoom = 4;
    int horz = 0;
    int vert = 0;
};

// The highest position a bar allows: its page is the client extent in source pixels.
inline int highest(int imageExtent, int clientExtent, int zoom) {
    return std::max(0, imageExtent - clientExtent * zoom);
}

// A bar is shown exactly while there is room to scroll.
inline bool horzShown(const Model& model, const Client& client) {
    return highest(model.imageWidth, client.width, model.zoom) > 0;
}
inline bool vertShown(const Model& model, const Client& client) {
    return highest(model.imageHeight, client.height, model.zoom) > 0;
}

// The client area a window of area width x height (client plus shown bars of the given
// thickness) settles on, starting from the bars shown before: for platforms that cannot read
// the client size back.
inline Client clientOfArea(const Model& model, int width, int height, int thickness,
                           bool horzBefore, bool vertBefore) {
    bool horz = horzBefore;
    bool vert = vertBefore;
    Client client{width - (vert ? thickness : 0), height - (horz ? thickness : 0)};
    for (int round = 0; round < 4; ++round) {
        horz = horzShown(model, client);
        client.height = height - (horz ? thickness : 0);
        vert = vertShown(model, client);
        client.width = width - (vert ? thickness : 0);
    }
    return client;
}

// Scrolls by amount screen pixels (positive towards the start), clamped as the bar clamps.
inline void scrollVert(Model& model, int amount, const Client& client) {
    model.vert = std::clamp(model.vert - amount * model.zoom, 0,
                            highest(model.imageHeight, client.height, model.zoom));
}
inline void scrollHorz(Model& model, int amount, const Client& client) {
    model.horz = std::clamp(model.horz - amount * model.zoom, 0,
                            highest(model.imageWidth, client.width, model.zoom));
}
// A step of the zoom about a client point: the content under it stays unless a range end clamps.
inline void zoomAbout(Model& model, int step, int x, int y, const Client& after) {
    const int next = model.zoom + step;
    if (next < static_cast<int>(ZOOM_MIN) || next > static_cast<int>(ZOOM_MAX)) {
        return;
    }
    model.horz += x * model.zoom - x * next;
    model.vert += y * model.zoom - y * next;
    model.zoom = next;
    model.horz = std::clamp(model.horz, 0, highest(model.imageWidth, after.width, model.zoom));
    model.vert = std::clamp(model.vert, 0, highest(model.imageHeight, after.height, model.zoom));
}

// What a step does to the model, given the client area before and after it.
using Effect = std::function<void(Model&, const Client& before, const Client& after)>;

inline Effect vert(int amount) {
    return [amount](Model& m, const Client&, const Client& after) { scrollVert(m, amount, after); };
}
inline Effect horz(int amount) {
    return [amount](Model& m, const Client&, const Client& after) { scrollHorz(m, amount, after); };
}
// Keypad zoom anchors at the centre of the client area the key was pressed in.
inline Effect centreZoom(int step) {
    return [step](Model& m, const Client& before, const Client& after) {
        zoomAbout(m, step, before.width / 2, before.height / 2, after);
    };
}
inline Effect pointerZoom(int step, int x, int y) {
    return [step, x, y](Model& m, const Client&, const Client& after) {
        zoomAbout(m, step, x, y, after);
    };
}
// A drag step moves the scan with the pointer: horizontally first, then vertically.
inline Effect drag(int dx, int dy) {
    return [dx, dy](Model& m, const Client&, const Client& after) {
        scrollHorz(m, dx, after);
        scrollVert(m, dy, after);
    };
}
// A resize keeps the positions unless the new ranges clamp them.
inline Effect clampBoth() {
    return [](Model& m, const Client&, const Client& after) {
        m.horz = std::clamp(m.horz, 0, highest(m.imageWidth, after.width, m.zoom));
        m.vert = std::clamp(m.vert, 0, highest(m.imageHeight, after.height, m.zoom));
    };
}
inline Effect unchanged() {
    return [](Model&, const Client&, const Client&) {};
}

// ---- The scenarios ---------------------------------------------------------------------------

struct Step {
    std::string name;
    Input input;
    Effect effect;
};

struct Scenario {
    const char* name;
    int lines;      // of a single-array scenarioScan
    int lineLength; // likewise
    int width;      // the window is sized to this first
    int height;
    std::vector<Step> steps;
};

// Parameterised cases print as their names.
inline void PrintTo(const Scenario& scenario, std::ostream* out) {
    *out << scenario.name;
}

inline std::vector<Scenario> navigationScenarios() {
    const int shift = MK_SHIFT;
    const int control = MK_CONTROL;
    const int wheelButton = MK_MBUTTON;
    return {
        {"KeysScrollAndZoomAboutTheCentre",
         6000,
         4000,
         640,
         480,
         {
             {"Down", key(VK_DOWN), vert(-10)},
             {"Page Down", key(VK_NEXT), vert(-100)},
             {"Up", key(VK_UP), vert(10)},
             {"Page Up past the start", key(VK_PRIOR), vert(100)},
             {"Up at the start", key(VK_UP), unchanged()},
             {"End", key(VK_END), vert(-100000000)},
             {"Down at the end", key(VK_DOWN), unchanged()},
             {"Home", key(VK_HOME), vert(100000000)},
             {"Right", key(VK_RIGHT), horz(-10)},
             {"Right again", key(VK_RIGHT), horz(-10)},
             {"Left", key(VK_LEFT), horz(10)},
             {"Page Down again", key(VK_NEXT), vert(-100)},
             {"Down with Shift held", key(VK_DOWN, shift), vert(-10)},
             {"Up with Ctrl held", key(VK_UP, control), vert(10)},
             {"Keypad plus to 3", key(VK_ADD), centreZoom(-1)},
             {"Keypad plus to 2", key(VK_ADD), centreZoom(-1)},
             {"Keypad plus to 1", key(VK_ADD), centreZoom(-1)},
             {"Keypad plus at 1", key(VK_ADD), unchanged()},
             {"Keypad minus to 2", key(VK_SUBTRACT), centreZoom(1)},
             {"Bar line down", vertBar(SB_LINEDOWN), vert(-10)},
             {"Bar page down", vertBar(SB_PAGEDOWN), vert(-100)},
             {"Bar line right", horzBar(SB_LINERIGHT), horz(-10)},
             {"Bar page left", horzBar(SB_PAGELEFT), horz(100)},
             {"Bar line up", vertBar(SB_LINEUP), vert(10)},
             {"Bar thumb position is default processing", vertBar(SB_THUMBPOSITION), unchanged()},
             {"End at zoom 2", key(VK_END), vert(-100000000)},
             {"Keypad minus near the end", key(VK_SUBTRACT), centreZoom(1)},
         }},
        {"TheWheelScrollsOrZoomsAboutThePointerAndTheMiddleButtonDrags",
         6000,
         4000,
         640,
         480,
         {
             {"Wheel towards the user", wheel(-120, 0, 100, 100), vert(-120)},
             {"Wheel away with Shift", wheel(60, shift, 100, 100), vert(60)},
             {"Wheel towards with Shift, a notch", wheel(-120, shift, 100, 100), vert(-120)},
             {"Ctrl wheel away", wheel(120, control, 150, 90), pointerZoom(-1, 150, 90)},
             {"Wheel button wheel away", wheel(240, wheelButton, 300, 200),
              pointerZoom(-1, 300, 200)},
             {"Ctrl wheel towards outside the window", wheel(-120, control, -40, -30),
              pointerZoom(1, -40, -30)},
             {"Wheel button wheel towards, a notch", wheel(-120, wheelButton, 500, 400),
              pointerZoom(1, 500, 400)},
             {"Middle button down", middleDown(300, 300), unchanged()},
             {"Drag up and left", middleMove(250, 200), drag(-50, -100)},
             {"Drag past the top edge", middleMove(270, -40), drag(20, -240)},
             {"Middle button up", middleUp(270, -40), unchanged()},
             {"Move after the drag", middleMove(100, 100), unchanged()},
         }},
        {"TheWheelButtonZoomsDuringADragWhichGoesOnOverTheNewZoom",
         6000,
         4000,
         640,
         480,
         {
             {"Page Down", key(VK_NEXT), vert(-100)},
             {"Middle button down", middleDown(300, 300), unchanged()},
             {"Drag down and right", middleMove(280, 330), drag(-20, 30)},
             {"Wheel away with the button held", wheel(120, wheelButton, 280, 330),
              pointerZoom(-1, 280, 330)},
             {"The drag goes on from its last point", middleMove(200, 250), drag(-80, -80)},
             {"Wheel towards with the button held", wheel(-120, wheelButton, 200, 250),
              pointerZoom(1, 200, 250)},
             {"Drag on", middleMove(240, 200), drag(40, -50)},
             {"Middle button up", middleUp(240, 200), unchanged()},
             {"Plain wheel after the drag", wheel(-120, 0, 240, 200), vert(-120)},
         }},
        {"AResizeRefitsTheBarsAndRepaintsTheWholeWindow",
         3000,
         4000,
         640,
         480,
         {
             {"End", key(VK_END), vert(-100000000)},
             {"Right", key(VK_RIGHT), horz(-10)},
             {"Taller", resize(700, 640), clampBoth()},
             {"Smaller", resize(300, 200), clampBoth()},
             {"Tall enough for every row", resize(1200, 1000), clampBoth()},
         }},
    };
}

// ---- The scan and the expected picture -------------------------------------------------------

// A single-array scan whose every line has two on runs at places that drift from line to line,
// so that a row or a column shown from the wrong place differs from the reference.
inline Bytes scenarioScan(int lineLength, int lines) {
    const auto width = static_cast<std::uint32_t>(lineLength);
    HeaderFields fields;
    fields.scanWidth = static_cast<std::uint16_t>(width);
    fields.lineCount = static_cast<std::uint32_t>(lines);
    std::vector<Runs> body;
    body.reserve(static_cast<std::size_t>(lines));
    for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(lines); ++i) {
        const std::uint32_t mix = (i ^ 0x5BD1E995u) * 0x9E3779B1u;
        const std::uint32_t firstOff = (i * 7 + mix % 97) % (width / 3);
        const std::uint32_t firstOn = 1 + (mix >> 11) % (width / 8);
        const std::uint32_t secondOff = (mix >> 19) % (width / 4);
        const std::uint32_t secondOn = 1 + (mix >> 5) % (width / 8);
        const std::uint32_t rest = width - firstOff - firstOn - secondOff - secondOn;
        body.push_back({static_cast<std::uint16_t>(firstOff), static_cast<std::uint16_t>(firstOn),
                        static_cast<std::uint16_t>(secondOff), static_cast<std::uint16_t>(secondOn),
                        static_cast<std::uint16_t>(rest)});
    }
    return buildScan(fields, body);
}

// What a client area of the given size must show of the file at the model's zoom and positions,
// FILL_GREY beyond the scan; empty when the file does not parse. The file is parsed afresh and
// drawn by renderRows, as velm render draws it. The state record is set aside meanwhile and put
// back, so that this can be called while the viewer itself runs in this process.
inline std::vector<std::uint32_t> referencePicture(const Bytes& file, const Model& model,
                                                   const Client& client) {
    if (client.width <= 0 || client.height <= 0) {
        return {};
    }
    const auto width = static_cast<std::uint32_t>(client.width);
    const auto rows = static_cast<std::uint32_t>(client.height);
    std::vector<std::uint32_t> picture(std::size_t{width} * rows, FILL_GREY);
    if (model.imageWidth == 0) {
        return picture;
    }
    // The viewer's own file, mapping and index stay with the saved record, untouched.
    const ViewerState saved = viewerState;
    viewerState.fileHandle = nullptr;
    viewerState.mappingHandle = nullptr;
    viewerState.lineIndex = nullptr;
    HeldScan held = openScanBytes(file.data(), static_cast<std::uint32_t>(file.size()));
    const auto zoom = static_cast<std::uint32_t>(model.zoom);
    const std::uint32_t firstColumn = static_cast<std::uint32_t>(model.horz) / zoom;
    const std::uint32_t firstRow = static_cast<std::uint32_t>(model.vert) / zoom;
    const std::uint32_t ringWidth = firstColumn + width;
    std::vector<std::uint32_t> ring(std::size_t{ringWidth} * rows);
    const bool valid = held.error == ScanError::None;
    if (valid) {
        renderRows(0, firstRow, rows, ringWidth, rows, held.lineLength, held.lineCount, zoom,
                   ring.data());
    }
    closeScanFile(held);
    viewerState = saved;
    if (!valid) {
        return {};
    }
    for (std::uint32_t y = 0; y < rows; ++y) {
        const std::uint32_t* from = ring.data() + std::size_t{ringWidth} * ((firstRow + y) % rows);
        std::copy(from + firstColumn, from + ringWidth, picture.begin() + std::size_t{width} * y);
    }
    return picture;
}

// The first pixel at which a shown client area differs from the expected one, as text; "" when
// they agree. shown may be wider than the client area (a window with its bars): stride is its
// row length.
inline std::string firstDifference(const std::vector<std::uint32_t>& shown, int stride,
                                   const std::vector<std::uint32_t>& expected,
                                   const Client& client) {
    if (expected.size() != static_cast<std::size_t>(client.width) * client.height ||
        stride < client.width ||
        shown.size() < static_cast<std::size_t>(stride) * static_cast<std::size_t>(client.height)) {
        return "the picture is smaller than the client area " + std::to_string(client.width) + "x" +
               std::to_string(client.height);
    }
    for (int y = 0; y < client.height; ++y) {
        for (int x = 0; x < client.width; ++x) {
            const std::uint32_t got = shown[static_cast<std::size_t>(y) * stride + x];
            const std::uint32_t want = expected[static_cast<std::size_t>(y) * client.width + x];
            if (got != want) {
                char text[96];
                std::snprintf(text, sizeof text, "(%d, %d) shows 0x%06X, expected 0x%06X", x, y,
                              got, want);
                return text;
            }
        }
    }
    return {};
}

} // namespace scenarios
