// The 32-bit Windows viewer under Wine, driven from outside with ordinary window messages: after
// every step the scroll positions must be where the viewer's rules put them, the bars shown only
// where there is room to scroll, and the client area must equal velm render of the rows and
// columns that position shows. A failing step keeps its screenshot in failures/.
#include "tests/unit/scan_builder.h"
#include "tests/windows/wine_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int VK_ADD_KEY = 0x6B;
constexpr int VK_SUBTRACT_KEY = 0x6D;
constexpr int VK_F1_KEY = 0x70;
constexpr int VK_PRIOR_KEY = 0x21;
constexpr int VK_NEXT_KEY = 0x22;
constexpr int VK_END_KEY = 0x23;
constexpr int VK_HOME_KEY = 0x24;
constexpr int VK_LEFT_KEY = 0x25;
constexpr int VK_UP_KEY = 0x26;
constexpr int VK_RIGHT_KEY = 0x27;
constexpr int VK_DOWN_KEY = 0x28;
constexpr int KEY_SHIFT = 0x04;
constexpr int KEY_CONTROL = 0x08;
constexpr int KEY_MIDDLE = 0x10;
constexpr std::uint32_t GREY = 0x808080;
constexpr const char* FIRST_TITLE = "Dulcivane (F1 for more info)";

WineSession session;
std::string unavailable; // why the layer cannot run here; empty when it can
std::string work;        // a folder of this run's files

// One session for the whole program: Wine's start of a prefix is slow.
struct WineEnvironment : ::testing::Environment {
    void SetUp() override {
        for (const char* tool : {"wine", "wineboot", "wineserver", "Xvfb", "convert"}) {
            if (!programInstalled(tool)) {
                unavailable = std::string(tool) + " is not installed";
                return;
            }
        }
        if (!fileExists(WINDOWS_VIEWER)) {
            unavailable = std::string("there is no Windows build of the viewer at ") +
                          WINDOWS_VIEWER +
                          " (build the windows-i686 preset, or point "
                          "DULCIVANE_WINDOWS_BUILD at a Windows build)";
            return;
        }
        work = std::string(WORK_DIR) + "/run";
        runTool("rm -rf '" + work + "' && mkdir -p '" + work + "/Program Files' '" + work +
                "/roll scans' '" + std::string(WORK_DIR) + "/failures'");
        // The program sits in a folder with a space, as it usually does on Windows.
        runTool("cp '" + std::string(WINDOWS_VIEWER) + "' '" + work + "/Program Files/'");
        const std::string failure = startWineSession(&session, WINE_PREFIX, DRIVER_PROGRAM);
        if (!failure.empty()) {
            unavailable = failure;
        }
    }
    void TearDown() override { stopWineSession(&session); }
};

const ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new WineEnvironment);

std::string programCommand() {
    return "\"" + windowsPath(work + "/Program Files/dulcivane.exe") + "\"";
}

std::string makeDemo(const std::string& name, const std::string& options) {
    const std::string path = work + "/roll scans/" + name;
    int status = -1;
    runTool(std::string(VELM_PROGRAM) + " demo '" + path + "' " + options +
                " --force >/dev/null 2>&1",
            &status);
    return status == 0 ? path : "";
}

std::string writeFile(const std::string& name, const Bytes& bytes) {
    const std::string path = work + "/roll scans/" + name;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return out ? path : "";
}

struct Bar {
    int shown = 0; // the window style's bar bit
    int read = 0;
    int minimum = 0;
    int maximum = 0;
    int page = 0;
    int position = 0;
};

struct Shown {
    int width = 0; // client area
    int height = 0;
    Bar horz;
    Bar vert;
    int boxOpen = 0;
    std::string title;
};

bool parseState(const std::string& answer, Shown* state) {
    int consumed = 0;
    const int got = std::sscanf(
        answer.c_str(), "ok %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %n", &state->width,
        &state->height, &state->horz.shown, &state->vert.shown, &state->horz.read,
        &state->horz.minimum, &state->horz.maximum, &state->horz.page, &state->horz.position,
        &state->vert.read, &state->vert.minimum, &state->vert.maximum, &state->vert.page,
        &state->vert.position, &state->boxOpen, &consumed);
    if (got != 15) {
        return false;
    }
    state->title = answer.substr(static_cast<std::size_t>(consumed));
    return true;
}

// The scan on show as the viewer should hold it: its size and the zoom, and the positions that
// the steps so far must have led to.
struct Model {
    int imageWidth = 0;
    int imageHeight = 0;
    int zoom = 4;
    int horz = 0;
    int vert = 0;
};

// The highest position a bar allows: the page is the client extent in source pixels.
int highest(int imageExtent, int clientExtent, int zoom) {
    return std::max(0, imageExtent - clientExtent * zoom);
}

// A test's viewer and its model, with the checks every step makes.
struct WindowsViewer : ::testing::Test {
    Model model;
    std::string scan;

    void SetUp() override {
        if (!unavailable.empty()) {
            GTEST_SKIP() << "the Windows layer cannot run: " << unavailable;
        }
    }

    void TearDown() override {
        if (unavailable.empty()) {
            // A viewer a failed test left running is ended by the next start or by quit.
            (void)driverCommand(&session, "state");
        }
    }

    std::string send(const std::string& command) {
        const std::string answer = driverCommand(&session, command);
        EXPECT_EQ(answer.rfind("ok", 0), 0u) << command << ": " << answer;
        return answer;
    }

    Shown state(const std::string& step) {
        Shown state;
        const std::string answer = driverCommand(&session, "state");
        EXPECT_TRUE(parseState(answer, &state)) << step << ": " << answer;
        return state;
    }

    void start(const std::string& arguments) {
        send("start " + programCommand() + (arguments.empty() ? "" : " " + arguments));
    }

    void closeAndExpectExitZero() { EXPECT_EQ(send("close"), "ok 0"); }

    // Applies a scroll of amount screen pixels to the model, clamped as the bar clamps.
    void scrollModel(int* position, int amount, int imageExtent, int clientExtent) {
        *position = std::clamp(*position - amount * model.zoom, 0,
                               highest(imageExtent, clientExtent, model.zoom));
    }
    void scrollVert(int amount, const Shown& now) {
        scrollModel(&model.vert, amount, model.imageHeight, now.height);
    }
    void scrollHorz(int amount, const Shown& now) {
        scrollModel(&model.horz, amount, model.imageWidth, now.width);
    }
    void zoomModel(int step, int anchorX, int anchorY, const Shown& after) {
        const int next = model.zoom + step;
        if (next < 1 || next > 4) {
            return;
        }
        model.horz += anchorX * model.zoom - anchorX * next;
        model.vert += anchorY * model.zoom - anchorY * next;
        model.zoom = next;
        model.horz = std::clamp(model.horz, 0, highest(model.imageWidth, after.width, model.zoom));
        model.vert =
            std::clamp(model.vert, 0, highest(model.imageHeight, after.height, model.zoom));
    }

    // The picture the client area must show at the viewer's present positions.
    bool expectedPicture(const Shown& now, Screenshot* picture) {
        picture->width = now.width;
        picture->height = now.height;
        picture->pixels.assign(static_cast<std::size_t>(now.width) * now.height, GREY);
        if (model.imageWidth == 0) {
            return true;
        }
        const int firstColumn = now.horz.position / model.zoom;
        const std::string png = work + "/expected.png";
        const std::string ppm = work + "/expected.ppm";
        int status = -1;
        runTool(std::string(VELM_PROGRAM) + " render '" + scan + "' --zoom " +
                    std::to_string(model.zoom) + " --from " +
                    std::to_string(now.vert.position / model.zoom) + " --rows " +
                    std::to_string(now.height) + " --width " +
                    std::to_string(firstColumn + now.width) + " -o '" + png +
                    "' --force && convert '" + png + "' -depth 8 ppm:'" + ppm + "'",
                &status);
        Screenshot rendered;
        if (status != 0 || !readPpm(ppm, &rendered)) {
            return false;
        }
        for (int y = 0; y < now.height; ++y) {
            for (int x = 0; x < now.width; ++x) {
                picture->pixels[static_cast<std::size_t>(y) * now.width + x] =
                    rendered.at(firstColumn + x, y);
            }
        }
        return true;
    }

    static std::string firstDifference(const Screenshot& shot, const Screenshot& expected) {
        if (shot.width != expected.width || shot.height != expected.height) {
            return "the shot is " + std::to_string(shot.width) + "x" + std::to_string(shot.height) +
                   ", the client area " + std::to_string(expected.width) + "x" +
                   std::to_string(expected.height);
        }
        for (int y = 0; y < expected.height; ++y) {
            for (int x = 0; x < expected.width; ++x) {
                if (shot.at(x, y) != expected.at(x, y)) {
                    char text[96];
                    std::snprintf(text, sizeof text, "(%d, %d) shows 0x%06X, expected 0x%06X", x, y,
                                  shot.at(x, y), expected.at(x, y));
                    return text;
                }
            }
        }
        return {};
    }

    // The checks after a step: no box open, the positions of the model, each bar shown exactly
    // when there is room to scroll, and the picture.
    void expectShown(const std::string& step) {
        SCOPED_TRACE("step: " + step);
        const Shown now = state(step);
        EXPECT_EQ(now.boxOpen, 0);
        ASSERT_EQ(now.horz.read, 1) << "the hook could not read the horizontal bar";
        ASSERT_EQ(now.vert.read, 1) << "the hook could not read the vertical bar";
        EXPECT_EQ(now.horz.position, model.horz) << "horizontal position";
        EXPECT_EQ(now.vert.position, model.vert) << "vertical position";
        EXPECT_EQ(now.horz.shown, highest(model.imageWidth, now.width, model.zoom) > 0 ? 1 : 0)
            << "horizontal bar shown";
        EXPECT_EQ(now.vert.shown, highest(model.imageHeight, now.height, model.zoom) > 0 ? 1 : 0)
            << "vertical bar shown";
        expectPicture(step, now);
    }

    // Compares the client area with the expected picture; the paint reaches the screen a little
    // after the viewer has done it, so a difference is looked at again for a few seconds.
    void expectPicture(const std::string& step, const Shown& now) {
        Screenshot expected;
        ASSERT_TRUE(expectedPicture(now, &expected)) << step << ": velm render failed";
        const std::string shotPath = work + "/shot.ppm";
        std::string difference = "no screenshot";
        Screenshot shot;
        for (int attempt = 0; attempt < 30 && !difference.empty(); ++attempt) {
            if (attempt > 0) {
                sleepMs(100);
            }
            const std::string answer = driverCommand(&session, "shot " + windowsPath(shotPath));
            if (answer.rfind("ok", 0) != 0 || !readPpm(shotPath, &shot)) {
                difference = "no screenshot: " + answer;
                continue;
            }
            difference = firstDifference(shot, expected);
        }
        if (!difference.empty()) {
            const ::testing::TestInfo* test =
                ::testing::UnitTest::GetInstance()->current_test_info();
            std::string name =
                std::string(test->test_suite_name()) + "." + test->name() + "-" + step + ".ppm";
            std::replace(name.begin(), name.end(), '/', '_');
            std::replace(name.begin(), name.end(), ' ', '_');
            const std::string kept = std::string(WORK_DIR) + "/failures/" + name;
            runTool("cp '" + shotPath + "' '" + kept + "'");
            ADD_FAILURE() << step << ": the client area differs from velm render at " << difference
                          << " (screenshot kept as " << kept << ")";
        }
    }

    // Opens a single-array demo scan from the command line and sizes the window to outer width
    // x height.
    void openDemo(int lines, int lineLength, int width, int height) {
        scan = makeDemo("navigation roll.velm", "--lines " + std::to_string(lines) + " --width " +
                                                    std::to_string(lineLength));
        ASSERT_FALSE(scan.empty()) << "velm demo failed";
        start("\"" + windowsPath(scan) + "\"");
        send("resize " + std::to_string(width) + " " + std::to_string(height));
        model = Model{lineLength, lines, 4, 0, 0};
        const Shown now = state("open");
        EXPECT_EQ(now.horz.maximum, lineLength - 1);
        EXPECT_EQ(now.vert.maximum, lines - 1);
        expectShown("open");
    }
};

// ---- Opening from the command line -----------------------------------------------------------

struct CommandLineCase {
    const char* name;
    bool quoted;
};

// Cases print as their names.
void PrintTo(const CommandLineCase& row, std::ostream* out) {
    *out << row.name;
}

class CommandLine : public WindowsViewer, public ::testing::WithParamInterface<CommandLineCase> {};

// The scan's path holds spaces; quoted or not, everything after the program's name is the path.
TEST_P(CommandLine, APathWithSpacesOpensFromItsFirstLineAtZoomFour) {
    scan = makeDemo("demo roll.velm", "--lines 6000 --width 1800");
    ASSERT_FALSE(scan.empty()) << "velm demo failed";
    const std::string path = windowsPath(scan);
    start(GetParam().quoted ? "\"" + path + "\"" : path);
    const Shown now = state("open");
    EXPECT_EQ(now.title, path);
    EXPECT_EQ(now.horz.maximum, 1799);
    EXPECT_EQ(now.vert.maximum, 5999);
    model.imageWidth = 1800;
    model.imageHeight = 6000;
    expectShown("open");
    closeAndExpectExitZero();
}

INSTANTIATE_TEST_SUITE_P(Windows, CommandLine,
                         ::testing::Values(CommandLineCase{"Quoted", true},
                                           CommandLineCase{"Unquoted", false}),
                         CaseName{});

TEST_F(WindowsViewer, WithoutAnArgumentTheWindowIsGreyUnderItsFirstTitle) {
    start("");
    const Shown now = state("start");
    EXPECT_EQ(now.title, FIRST_TITLE);
    expectShown("start");
    closeAndExpectExitZero();
}

// ---- Files that are refused ------------------------------------------------------------------

struct RefusedCase {
    const char* name;
    std::function<Bytes()> bytes; // null: the path names a folder
    const char* message;          // "": no box, and the title stays as it was
};

Bytes withHeader(void (*change)(HeaderFields&), std::vector<Runs> lines = {{10}}) {
    HeaderFields fields;
    change(fields);
    return buildScan(fields, lines);
}

void PrintTo(const RefusedCase& row, std::ostream* out) {
    *out << row.name;
}

class Refused : public WindowsViewer, public ::testing::WithParamInterface<RefusedCase> {};

// The box has the failure's text and the platform's own caption; afterwards the window is grey
// with no bars, under the refused file's path.
TEST_P(Refused, ShowsItsMessageThenAGreyWindow) {
    const RefusedCase& row = GetParam();
    std::string path;
    if (row.bytes) {
        path = writeFile(std::string("refused ") + row.name + ".velm", row.bytes());
    } else {
        path = work + "/roll scans/a folder.velm";
        runTool("mkdir -p '" + path + "'");
    }
    ASSERT_FALSE(path.empty());
    start("\"" + windowsPath(path) + "\"");
    if (*row.message != '\0') {
        EXPECT_EQ(send("box"), std::string("ok Error\t") + row.message);
    }
    const Shown now = state("after the box");
    EXPECT_EQ(now.title, *row.message != '\0' ? windowsPath(path) : FIRST_TITLE);
    expectShown("after the box");
    closeAndExpectExitZero();
}

const RefusedCase REFUSED[] = {
    {"Empty", [] { return Bytes{}; }, "VELM file is impossibly small"},
    {"HeaderOnly", [] { return buildHeader({}); }, "VELM file is impossibly small"},
    {"ScanWidth", [] { return withHeader([](HeaderFields& f) { f.scanWidth = 4001; }); },
     "Defined VELM Scan Width is too large"},
    {"RollTempo", [] { return withHeader([](HeaderFields& f) { f.rollTempo = 501; }); },
     "Defined Roll Tempo is outside limits"},
    {"Crossover", [] { return withHeader([](HeaderFields& f) { f.twinArrayCrossover = 10; }); },
     "Twin Array Crossover is outside limits"},
    {"CombinedFormat",
     [] {
         return withHeader([](HeaderFields& f) {
             f.qualifier = 150;
             f.formatFlagsWord = 0x64;
         });
     },
     "Combined Twin Array and Bi-Colour format not currently supported"},
    {"LineCount", [] { return withHeader([](HeaderFields& f) { f.lineCount = 2000001; }); },
     "Number of scan lines defined in header is outside limits"},
    {"RunLengths",
     [] {
         return withHeader([](HeaderFields&) {}, {{5, 6}});
     },
     "VELM run-length encoded data does not match line length in header"},
    {"EndOfData",
     [] {
         return withHeader([](HeaderFields& f) { f.lineCount = 3; }, {{10}, {4, 6}});
     },
     "VELM end of data reached before end of file (as indicated by line count in header)"},
    {"DataLeftOver",
     [] {
         Bytes bytes = withHeader([](HeaderFields& f) { f.lineCount = 2; }, {{10}, {3, 7}});
         bytes.push_back(0);
         return bytes;
     },
     "VELM data stops short of line count indicated in header"},
    {"Folder", nullptr, ""},
};

INSTANTIATE_TEST_SUITE_P(Windows, Refused, ::testing::ValuesIn(REFUSED), CaseName{});

// ---- Navigation ------------------------------------------------------------------------------

// What an input does to the model, given what was shown before it and after it.
using Effect = std::function<void(WindowsViewer&, const Shown& before, const Shown& after)>;

struct Step {
    std::string name;
    std::string command;
    Effect expect;
};

void runSteps(WindowsViewer& test, const std::vector<Step>& steps) {
    Shown before = test.state("before the steps");
    for (const Step& step : steps) {
        test.send(step.command);
        const Shown after = test.state(step.name);
        step.expect(test, before, after);
        before = after;
        test.expectShown(step.name);
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
    }
}

std::string key(int code) {
    return "key " + std::to_string(code);
}

Effect vert(int amount) {
    return [amount](WindowsViewer& t, const Shown&, const Shown& after) {
        t.scrollVert(amount, after);
    };
}
Effect horz(int amount) {
    return [amount](WindowsViewer& t, const Shown&, const Shown& after) {
        t.scrollHorz(amount, after);
    };
}
// Keypad zoom anchors at the centre of the client area the key was pressed in.
Effect centreZoom(int step) {
    return [step](WindowsViewer& t, const Shown& before, const Shown& after) {
        t.zoomModel(step, before.width / 2, before.height / 2, after);
    };
}
Effect wheelZoom(int step, int x, int y) {
    return [step, x, y](WindowsViewer& t, const Shown&, const Shown& after) {
        t.zoomModel(step, x, y, after);
    };
}
// A drag step moves the scan with the pointer: horizontally first, then vertically.
Effect drag(int dx, int dy) {
    return [dx, dy](WindowsViewer& t, const Shown&, const Shown& after) {
        t.scrollHorz(dx, after);
        t.scrollVert(dy, after);
    };
}
// A resize keeps the positions unless the new ranges clamp them.
const Effect clampBoth = [](WindowsViewer& t, const Shown&, const Shown& after) {
    t.model.horz =
        std::clamp(t.model.horz, 0, highest(t.model.imageWidth, after.width, t.model.zoom));
    t.model.vert =
        std::clamp(t.model.vert, 0, highest(t.model.imageHeight, after.height, t.model.zoom));
};
const Effect unchanged = [](WindowsViewer&, const Shown&, const Shown&) {};

TEST_F(WindowsViewer, KeysScrollAndZoomAboutTheCentre) {
    openDemo(6000, 4000, 640, 480);
    ASSERT_FALSE(HasFatalFailure());
    runSteps(*this, {
                        {"Down", key(VK_DOWN_KEY), vert(-10)},
                        {"Page Down", key(VK_NEXT_KEY), vert(-100)},
                        {"Up", key(VK_UP_KEY), vert(10)},
                        {"Page Up past the start", key(VK_PRIOR_KEY), vert(100)},
                        {"Up at the start", key(VK_UP_KEY), unchanged},
                        {"End", key(VK_END_KEY), vert(-100000000)},
                        {"Down at the end", key(VK_DOWN_KEY), unchanged},
                        {"Home", key(VK_HOME_KEY), vert(100000000)},
                        {"Right", key(VK_RIGHT_KEY), horz(-10)},
                        {"Right again", key(VK_RIGHT_KEY), horz(-10)},
                        {"Left", key(VK_LEFT_KEY), horz(10)},
                        {"Page Down again", key(VK_NEXT_KEY), vert(-100)},
                        {"Keypad plus to 3", key(VK_ADD_KEY), centreZoom(-1)},
                        {"Keypad plus to 2", key(VK_ADD_KEY), centreZoom(-1)},
                        {"Keypad plus to 1", key(VK_ADD_KEY), centreZoom(-1)},
                        {"Keypad plus at 1", key(VK_ADD_KEY), unchanged},
                        {"Keypad minus to 2", key(VK_SUBTRACT_KEY), centreZoom(1)},
                        {"Bar line down", "vscroll 1", vert(-10)},
                        {"Bar page down", "vscroll 3", vert(-100)},
                        {"Bar line right", "hscroll 1", horz(-10)},
                        {"Bar page left", "hscroll 2", horz(100)},
                        {"Bar thumb position is default processing", "vscroll 4", unchanged},
                        {"End at zoom 2", key(VK_END_KEY), vert(-100000000)},
                        {"Keypad minus near the end", key(VK_SUBTRACT_KEY), centreZoom(1)},
                    });
    closeAndExpectExitZero();
}

TEST_F(WindowsViewer, TheWheelScrollsOrZoomsAboutThePointerAndTheMiddleButtonDrags) {
    openDemo(6000, 4000, 640, 480);
    ASSERT_FALSE(HasFatalFailure());
    runSteps(*this,
             {
                 {"Wheel towards the user", "wheel -120 0 100 100", vert(-120)},
                 {"Wheel away with Shift", "wheel 60 " + std::to_string(KEY_SHIFT) + " 100 100",
                  vert(60)},
                 {"Ctrl wheel away", "wheel 120 " + std::to_string(KEY_CONTROL) + " 150 90",
                  wheelZoom(-1, 150, 90)},
                 {"Wheel button wheel away", "wheel 240 " + std::to_string(KEY_MIDDLE) + " 300 200",
                  wheelZoom(-1, 300, 200)},
                 {"Ctrl wheel towards outside the window",
                  "wheel -120 " + std::to_string(KEY_CONTROL) + " -40 -30", wheelZoom(1, -40, -30)},
                 {"Middle button down", "mdown 300 300", unchanged},
                 {"Drag up and left", "mmove 250 200", drag(-50, -100)},
                 {"Drag past the top edge", "mmove 270 -40", drag(20, -240)},
                 {"Middle button up", "mup 270 -40", unchanged},
                 {"Move after the drag", "mmove 100 100", unchanged},
             });
    closeAndExpectExitZero();
}

TEST_F(WindowsViewer, AResizeRefitsTheBarsAndRepaintsTheWholeWindow) {
    openDemo(3000, 4000, 640, 480);
    ASSERT_FALSE(HasFatalFailure());
    runSteps(*this, {
                        {"End", key(VK_END_KEY), vert(-100000000)},
                        {"Right", key(VK_RIGHT_KEY), horz(-10)},
                        {"Taller", "resize 700 640", clampBoth},
                        {"Smaller", "resize 300 200", clampBoth},
                        {"Tall enough for every row", "resize 1200 1000", clampBoth},
                    });
    closeAndExpectExitZero();
}

// ---- The about box ---------------------------------------------------------------------------

TEST_F(WindowsViewer, F1ShowsTheAboutBox) {
    start("");
    send(key(VK_F1_KEY));
    const std::string answer = send("box");
    const std::string prefix = "ok About Dulcivane\t";
    ASSERT_EQ(answer.rfind(prefix, 0), 0u) << answer;
    const std::string text = answer.substr(prefix.size());
    const std::size_t firstBreak = text.find("\\n");
    ASSERT_NE(firstBreak, std::string::npos);
    EXPECT_NE(text.substr(0, firstBreak).find("Dulcivane"), std::string::npos);
    EXPECT_EQ(text.substr(firstBreak),
              "\\n\\nDrop VELM file in window to view.\\n\\nScrolling"
              "\\n  Mouse     : Scroll bars or scroll wheel or drag middle mouse button (wheel)"
              "\\n  Keyboard : Cursor left, right, up, down, Page up, Page down, Home, End."
              "\\n\\nZoom"
              "\\n  Mouse     : Press and rotate scroll wheel or rotate scroll wheel with CTRL key "
              "pressed"
              "\\n  Keyboard : [ + ] and [ - ] keys on numeric keypad.");
    expectShown("after the box");
    closeAndExpectExitZero();
}

} // namespace
