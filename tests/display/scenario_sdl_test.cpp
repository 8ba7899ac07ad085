// The shared navigation scenarios on the Linux viewer in a private X server, with real input
// from xdotool: keys by their keysyms, the wheel as buttons 4 and 5 with modifiers held, the
// middle-button drag, clicks on the bars' arrows and tracks, and the window resized. The bars'
// positions cannot be read from outside, so after each step the client area (the window less
// the bars the model says are shown) must settle on the reference picture at the model's
// positions. Inputs X cannot make are left out here and said so: a wheel turn that is not whole
// notches, several notches in one zoom message, a wheel outside the window, and a request no
// part of a bar sends.
#include "tests/scenarios/scenarios.h"
#include "tests/support/xvfb_session.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using scenarios::Client;
using scenarios::Input;
using scenarios::InputKind;

// The core draws its bars this thick at the right and bottom edges of the window.
constexpr int BAR_THICKNESS = 17;
constexpr int MIN_THUMB = 8;
constexpr int SETTLE_SHOTS = 60;

// clang-format off
struct KeyRow {
    WPARAM virtualKey;
    const char* keysym;
};
constexpr KeyRow KEYSYMS[] = {
//   virtual key    X keysym
    {VK_UP,         "Up"},
    {VK_DOWN,       "Down"},
    {VK_PRIOR,      "Prior"},
    {VK_NEXT,       "Next"},
    {VK_HOME,       "Home"},
    {VK_END,        "End"},
    {VK_LEFT,       "Left"},
    {VK_RIGHT,      "Right"},
    {VK_ADD,        "KP_Add"},
    {VK_SUBTRACT,   "KP_Subtract"},
};
// clang-format on

const char* keysymOf(int virtualKey) {
    for (const KeyRow& row : KEYSYMS) {
        if (row.virtualKey == static_cast<WPARAM>(virtualKey)) {
            return row.keysym;
        }
    }
    return nullptr;
}

// Where along a bar of the given length the part for a request lies, from the model's range and
// position, as the core lays its bars out: arrows at the ends, the thumb in proportion to the
// page. -1 when the bar has no such part now.
int alongBar(int request, int length, int imageExtent, int clientExtent, int zoom, int position) {
    const int arrow = std::min(BAR_THICKNESS, length / 2);
    if (request == SB_LINEUP) {
        return arrow / 2;
    }
    if (request == SB_LINEDOWN) {
        return length - arrow / 2 - 1;
    }
    const int track = length - 2 * arrow;
    const int page = clientExtent * zoom;
    const int last = scenarios::highest(imageExtent, clientExtent, zoom);
    const int thumb = static_cast<int>(
        std::max<long long>(MIN_THUMB, static_cast<long long>(track) * page / imageExtent));
    if (last <= 0 || thumb > track) {
        return -1;
    }
    const int thumbStart =
        arrow + static_cast<int>(static_cast<long long>(track - thumb) * position / last);
    // A few pixels of track on the pressed side, so that rounding cannot put the thumb there.
    if (request == SB_PAGEUP) {
        return thumbStart - arrow >= 4 ? (arrow + thumbStart) / 2 : -1;
    }
    if (request == SB_PAGEDOWN) {
        const int end = length - arrow;
        return end - (thumbStart + thumb) >= 4 ? (thumbStart + thumb + end) / 2 : -1;
    }
    return -1;
}

struct ScenarioSdl : ::testing::TestWithParam<scenarios::Scenario> {
    XvfbSession server;
    pid_t viewer = -1;
    std::string folder;
    std::string window;
    int originX = 0; // the window's top-left on the screen
    int originY = 0;
    int areaWidth = 0; // the window: client plus bars
    int areaHeight = 0;
    bool horzShown = false;
    bool vertShown = false;
    bool middleHeld = false; // a middle press of a step not yet released
    scenarios::Model model;
    Bytes scan;
    std::vector<std::string> leftOut;

    void SetUp() override {
        if (!xvfbInstalled() || !programInstalled("xdotool") || !programInstalled("import")) {
            GTEST_SKIP() << "Xvfb, xdotool and ImageMagick are needed for the display tests";
        }
        // Room around the largest window of the scenarios, above it for a drag past its top.
        ASSERT_TRUE(startXvfb(&server, 1600, 1200)) << "Xvfb would not start";
        folder = makeScratchFolder("/tmp/dulcivane-scenario");
        ASSERT_FALSE(folder.empty());
    }

    void TearDown() override { endViewerSession(viewer, &server, folder); }

    static void xdotool(const std::string& arguments) {
        int status = 0;
        runTool("xdotool " + arguments, &status);
        ASSERT_EQ(status, 0) << "xdotool " << arguments;
    }

    std::string screenPoint(int x, int y) const {
        return std::to_string(originX + x) + " " + std::to_string(originY + y);
    }

    Client client() const {
        return {areaWidth - (vertShown ? BAR_THICKNESS : 0),
                areaHeight - (horzShown ? BAR_THICKNESS : 0)};
    }

    // Opens the scenario's scan from the command line, places the window with room around it,
    // gives it the keyboard and sizes it.
    void openScenario(const scenarios::Scenario& scenario) {
        scan = scenarios::scenarioScan(scenario.lineLength, scenario.lines);
        const std::string path = folder + "/scenario.velm";
        {
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(scan.data()),
                      static_cast<std::streamsize>(scan.size()));
            ASSERT_TRUE(out.good()) << "the scan could not be written";
        }
        viewer = fork();
        ASSERT_GE(viewer, 0);
        if (viewer == 0) {
            execl(DULCIVANE_PROGRAM, DULCIVANE_PROGRAM, path.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        window = findWindow(path, 10000);
        ASSERT_FALSE(window.empty()) << "no window titled with the scan's path";
        xdotool("windowmove --sync " + window + " 100 100");
        const std::string geometry = runTool("xdotool getwindowgeometry --shell " + window);
        ASSERT_EQ(
            std::sscanf(geometry.c_str() + geometry.find("X="), "X=%d\nY=%d", &originX, &originY),
            2)
            << geometry;
        const std::string wanted = std::to_string(std::strtoul(window.c_str(), nullptr, 0));
        for (int waited = 0; waited < 2000; waited += 50) {
            runTool("xdotool windowfocus " + window + " 2>/dev/null");
            if (runTool("xdotool getwindowfocus 2>/dev/null") == wanted) {
                break;
            }
            sleepMs(50);
        }
        model = scenarios::Model{scenario.lineLength, scenario.lines, 4, 0, 0};
        resizeTo(scenario.width, scenario.height);
        expectSettledPicture("open");
    }

    void resizeTo(int width, int height) {
        xdotool("windowsize " + window + " " + std::to_string(width) + " " +
                std::to_string(height));
        areaWidth = width;
        areaHeight = height;
    }

    // The window settles on the model's picture: two screenshots in a row agree and show it.
    void expectSettledPicture(const std::string& step) {
        SCOPED_TRACE("step: " + step);
        const Client shown = scenarios::clientOfArea(model, areaWidth, areaHeight, BAR_THICKNESS,
                                                     horzShown, vertShown);
        horzShown = shown.height < areaHeight;
        vertShown = shown.width < areaWidth;
        const std::vector<std::uint32_t> expected = scenarios::referencePicture(scan, model, shown);
        ASSERT_FALSE(expected.empty()) << "the scan does not parse";
        Screenshot previous;
        std::string difference = "no screenshot";
        for (int attempt = 0; attempt < SETTLE_SHOTS; ++attempt) {
            Screenshot shot;
            if (!screenshotWindow(window, &shot)) {
                difference = "no screenshot";
            } else if (shot.width != areaWidth || shot.height != areaHeight) {
                difference = "the window is " + std::to_string(shot.width) + "x" +
                             std::to_string(shot.height);
            } else {
                difference = scenarios::firstDifference(shot.pixels, shot.width, expected, shown);
                if (difference.empty() && shot.pixels == previous.pixels) {
                    return;
                }
            }
            previous = shot;
        }
        ADD_FAILURE() << "the client area did not settle on the reference at zoom " << model.zoom
                      << ", positions " << model.horz << ", " << model.vert << ": " << difference;
    }

    // Makes the input with xdotool; "" when done, otherwise why this platform leaves it out.
    std::string make(const Input& input) {
        const Client now = client();
        switch (input.kind) {
        case InputKind::Key: {
            const char* keysym = keysymOf(input.code);
            if (keysym == nullptr) {
                return "no keysym for the key";
            }
            const std::string held = std::string(input.keys & MK_SHIFT ? "shift+" : "") +
                                     (input.keys & MK_CONTROL ? "ctrl+" : "");
            xdotool("key " + held + keysym);
            return {};
        }
        case InputKind::BarRequest: {
            const bool vertical = input.bar == SB_VERT;
            const int along = vertical ? alongBar(input.code, now.height, model.imageHeight,
                                                  now.height, model.zoom, model.vert)
                                       : alongBar(input.code, now.width, model.imageWidth,
                                                  now.width, model.zoom, model.horz);
            if (along < 0 || !(vertical ? vertShown : horzShown)) {
                return "no part of the bar sends this request now";
            }
            const int across = BAR_THICKNESS / 2;
            xdotool("mousemove " +
                    (vertical ? screenPoint(now.width + across, along)
                              : screenPoint(along, now.height + across)) +
                    " click 1");
            return {};
        }
        case InputKind::Wheel: {
            if (input.turn == 0 || input.turn % WHEEL_DELTA != 0) {
                return "X turns the wheel by whole notches only";
            }
            const int notches = std::abs(input.turn) / WHEEL_DELTA;
            if (scenarios::zooms(input) && notches > 1) {
                return "X sends one message a notch, and each zoom message is one step";
            }
            if (input.x < 0 || input.y < 0 || input.x >= now.width || input.y >= now.height) {
                return "X gives the wheel to the window under the pointer only";
            }
            std::string press;
            std::string release;
            if (input.keys & MK_SHIFT) {
                press += " keydown shift";
                release = " keyup shift" + release;
            }
            if (input.keys & MK_CONTROL) {
                press += " keydown ctrl";
                release = " keyup ctrl" + release;
            }
            // A wheel button already held for a drag stays held: pressing it again would start
            // the drag afresh.
            if ((input.keys & MK_MBUTTON) != 0 && !middleHeld) {
                press += " mousedown 2";
                release = " mouseup 2" + release;
            }
            const std::string button = input.turn > 0 ? "4" : "5";
            xdotool("mousemove " + screenPoint(input.x, input.y) + press + " click --repeat " +
                    std::to_string(notches) + " " + button + release);
            return {};
        }
        case InputKind::MiddleDown:
            xdotool("mousemove " + screenPoint(input.x, input.y) + " mousedown 2");
            middleHeld = true;
            return {};
        case InputKind::MiddleMove:
            xdotool("mousemove " + screenPoint(input.x, input.y));
            return {};
        case InputKind::MiddleUp:
            xdotool("mousemove " + screenPoint(input.x, input.y) + " mouseup 2");
            middleHeld = false;
            return {};
        case InputKind::Resize:
            resizeTo(input.x, input.y);
            return {};
        }
        return "unknown input";
    }
};

TEST_P(ScenarioSdl, EveryStepSettlesOnThePictureTheModelGives) {
    const scenarios::Scenario& scenario = GetParam();
    openScenario(scenario);
    ASSERT_FALSE(HasFatalFailure());
    for (const scenarios::Step& step : scenario.steps) {
        const Client before = client();
        const std::string reason = make(step.input);
        ASSERT_FALSE(HasFatalFailure()) << step.name;
        if (!reason.empty()) {
            leftOut.push_back(step.name + " (" + reason + ")");
            continue;
        }
        // The bars the step leaves depend only on the zoom and the window, so the zoom is had
        // first with the client area before, then the step is applied with the one after.
        scenarios::Model trial = model;
        step.effect(trial, before, before);
        const scenarios::Model kept = model;
        model.zoom = trial.zoom;
        const Client after = scenarios::clientOfArea(model, areaWidth, areaHeight, BAR_THICKNESS,
                                                     horzShown, vertShown);
        model = kept;
        step.effect(model, before, after);
        expectSettledPicture(step.name);
        if (HasFatalFailure()) {
            return;
        }
    }
    for (const std::string& step : leftOut) {
        std::printf("left out on this platform: %s\n", step.c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(Sdl, ScenarioSdl, ::testing::ValuesIn(scenarios::navigationScenarios()),
                         CaseName{});

} // namespace
