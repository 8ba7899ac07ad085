// The Windows viewer (the 32-bit or the 64-bit build, one per layer) under Wine, driven from
// outside with ordinary window messages: after every step the scroll positions must be where the
// viewer's rules put them, the bars shown only where there is room to scroll, and the client area
// must equal the reference picture (the scan drawn as velm render draws it) at those positions. The
// navigation steps are the shared scenarios. A failing step keeps its screenshot in failures/.
#include "tests/scenarios/scenarios.h"
#include "tests/support/scan_builder.h"
#include "tests/windows/wine_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr int VK_F1_KEY = 0x70;
constexpr const char* FIRST_TITLE = "Dulcivane (F1 for more info)";

WineSession session;
std::string unavailable; // why the layer does not run here (a skip); empty when it can
std::string broken;      // why the layer could not be started here (a failure)
std::string work;        // a folder of this run's files

// One session for the whole program: Wine's start of a prefix is slow.
struct WineEnvironment : ::testing::Environment {
    void SetUp() override {
        unavailable = windowsLayerUnavailable();
        if (!unavailable.empty()) {
            return;
        }
        if (!fileExists(WINDOWS_VIEWER)) {
            unavailable = std::string("the ") + WINDOWS_LAYER +
                          " Windows layer did not run: there is no Windows build of the viewer "
                          "at " WINDOWS_VIEWER " (build the " WINDOWS_PRESET " preset)";
            return;
        }
        work = std::string(WORK_DIR) + "/run";
        runTool("rm -rf '" + work + "' && mkdir -p '" + work + "/Program Files' '" + work +
                "/roll scans' '" + std::string(WORK_DIR) + "/failures'");
        // The program sits in a folder with a space, as it usually does on Windows.
        runTool("cp '" + std::string(WINDOWS_VIEWER) + "' '" + work + "/Program Files/'");
        broken = startWineSession(&session, WINE_PREFIX, DRIVER_PROGRAM);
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
    writeBytes(path, bytes);
    return path;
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
    scenarios::Client client() const { return {width, height}; }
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

Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A test's viewer and its model, with the checks every step makes.
struct WindowsViewer : ::testing::Test {
    scenarios::Model model;
    std::string scan;
    Bytes scanBytes; // the file at scan, read when a picture is first expected of it
    std::string scanRead;

    void SetUp() override {
        if (!unavailable.empty()) {
            GTEST_SKIP() << unavailable;
        }
        ASSERT_EQ(broken, "") << "the Wine session did not start";
    }

    void TearDown() override {
        if (unavailable.empty() && broken.empty()) {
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

    static bool sameState(const Shown& a, const Shown& b) {
        const auto fields = [](const Shown& s) {
            return std::make_tuple(s.width, s.height, s.horz.shown, s.horz.maximum, s.horz.page,
                                   s.horz.position, s.vert.shown, s.vert.maximum, s.vert.page,
                                   s.vert.position, s.boxOpen, s.title);
        };
        return fields(a) == fields(b);
    }

    // The state once the viewer has caught up with what was posted. Under load the driver's
    // round trips have been seen to return before a posted zoom or open had taken effect, so
    // the state is read until two readings in a row agree and show what the step should leave,
    // for a few seconds at most; the checks then judge the last reading.
    Shown caughtUp(const std::string& step, const std::function<bool(const Shown&)>& done) {
        Shown last = state(step);
        for (int attempt = 0; attempt < 50; ++attempt) {
            const Shown next = state(step);
            if (sameState(last, next) && done(next)) {
                return next;
            }
            last = next;
            sleepMs(100);
        }
        return last;
    }

    // The positions and bars the model gives, for the client area shown.
    bool showsModel(const Shown& now, const scenarios::Model& expected) const {
        return now.horz.position == expected.horz && now.vert.position == expected.vert &&
               (now.horz.shown != 0) == scenarios::horzShown(expected, now.client()) &&
               (now.vert.shown != 0) == scenarios::vertShown(expected, now.client());
    }

    Shown openedState(int lineLength, int lines) {
        return caughtUp("open", [&](const Shown& now) {
            return now.horz.maximum == lineLength - 1 && now.vert.maximum == lines - 1;
        });
    }

    void start(const std::string& arguments) {
        send("start " + programCommand() + (arguments.empty() ? "" : " " + arguments));
    }

    void closeAndExpectExitZero() { EXPECT_EQ(send("close"), "ok 0"); }

    // The picture the client area must show at the model's positions.
    std::vector<std::uint32_t> expectedPicture(const Shown& now) {
        if (model.imageWidth != 0 && scanRead != scan) {
            scanBytes = readFile(scan);
            scanRead = scan;
        }
        return scenarios::referencePicture(scanBytes, model, now.client());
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
        EXPECT_EQ(now.horz.shown, scenarios::horzShown(model, now.client()) ? 1 : 0)
            << "horizontal bar shown";
        EXPECT_EQ(now.vert.shown, scenarios::vertShown(model, now.client()) ? 1 : 0)
            << "vertical bar shown";
        expectPicture(step, now);
    }

    // Compares the client area with the expected picture; the paint reaches the screen a little
    // after the viewer has done it, so a difference is looked at again for a few seconds.
    void expectPicture(const std::string& step, const Shown& now) {
        const std::vector<std::uint32_t> expected = expectedPicture(now);
        ASSERT_FALSE(expected.empty()) << step << ": the scan does not parse";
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
            difference =
                shot.width != now.width || shot.height != now.height
                    ? "the shot is " + std::to_string(shot.width) + "x" +
                          std::to_string(shot.height)
                    : scenarios::firstDifference(shot.pixels, shot.width, expected, now.client());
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
            ADD_FAILURE() << step << ": the client area differs from the reference at "
                          << difference << " (screenshot kept as " << kept << ")";
        }
    }

    // Opens the scenario's scan from the command line and sizes the window.
    void openScenario(const scenarios::Scenario& scenario) {
        scan = writeFile(std::string(scenario.name) + " roll.velm",
                         scenarios::scenarioScan(scenario.lineLength, scenario.lines));
        ASSERT_FALSE(scan.empty()) << "the scan could not be written";
        start("\"" + windowsPath(scan) + "\"");
        send("resize " + std::to_string(scenario.width) + " " + std::to_string(scenario.height));
        model = scenarios::Model{scenario.lineLength, scenario.lines, 4, 0, 0};
        const Shown now = openedState(scenario.lineLength, scenario.lines);
        EXPECT_EQ(now.horz.maximum, scenario.lineLength - 1);
        EXPECT_EQ(now.vert.maximum, scenario.lines - 1);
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
    const Shown now = openedState(1800, 6000);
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

// ---- Real input the scenarios do not give ----------------------------------------------------

// Each thumb is pressed with the real pointer, dragged away, part of the way back, and released:
// the roll stays where the thumb was left, drawn there, and the other bar does not move.
TEST_F(WindowsViewer, DraggingEitherThumbLeavesTheRollWhereTheThumbWasLeft) {
    scan = makeDemo("dragged roll.velm", "--lines 20000 --width 3000");
    ASSERT_FALSE(scan.empty()) << "velm demo failed";
    start("\"" + windowsPath(scan) + "\"");
    send("resize 500 400");
    model = scenarios::Model{3000, 20000, 4, 0, 0};
    (void)openedState(3000, 20000);
    for (const int bar : {1, 0}) {
        const std::string step = bar == 1 ? "vertical drag" : "horizontal drag";
        send("drag " + std::to_string(bar) + " 60 120 90");
        const auto moved = [bar](const Shown& now) {
            return (bar == 1 ? now.vert.position : now.horz.position) > 0;
        };
        const Shown now = caughtUp(step, moved);
        ASSERT_TRUE(moved(now)) << step << " left the position at 0";
        (bar == 1 ? model.vert : model.horz) = bar == 1 ? now.vert.position : now.horz.position;
        expectShown(step);
    }
    closeAndExpectExitZero();
}

TEST_F(WindowsViewer, AFileDroppedOnTheWindowOpens) {
    scan = makeDemo("dropped roll.velm", "--lines 6000 --width 1800");
    ASSERT_FALSE(scan.empty()) << "velm demo failed";
    start("");
    send("drop " + windowsPath(scan));
    const Shown now = openedState(1800, 6000);
    EXPECT_EQ(now.title, windowsPath(scan));
    model = scenarios::Model{1800, 6000, 4, 0, 0};
    expectShown("drop");
    closeAndExpectExitZero();
}

// The line index of a scan of 2,000,000 lines is one 8 MB block; with the viewer's address space
// taken until no 4 MB of it is free in one stretch, the heap refuses it.
TEST_F(WindowsViewer, ARefusedHeapBlockShowsItsMessageThenAGreyWindow) {
    HeaderFields fields;
    fields.lineCount = 2000000;
    const std::string path = writeFile("too many lines.velm", buildScan(fields, {{10}}));
    ASSERT_FALSE(path.empty());
    start("");
    send("squeeze");
    send("drop " + windowsPath(path));
    EXPECT_EQ(send("box"), "ok Error\tProblem with allocating heap memory");
    send("unsqueeze");
    const Shown now = state("after the box");
    EXPECT_EQ(now.title, windowsPath(path));
    expectShown("after the box");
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

// The driver's commands for an input, a line each; every input of the scenarios has them here.
std::string commandFor(const scenarios::Input& input) {
    using scenarios::InputKind;
    const auto numbers = [](std::initializer_list<int> values) {
        std::string text;
        for (const int value : values) {
            text += " " + std::to_string(value);
        }
        return text;
    };
    switch (input.kind) {
    case InputKind::Key:
        // A posted key carries no modifier state; the modifiers' own key-downs come first, as
        // they do when a user holds them.
        return std::string(input.keys & MK_SHIFT ? "key 16\n" : "") +
               (input.keys & MK_CONTROL ? "key 17\n" : "") + "key" + numbers({input.code});
    case InputKind::BarRequest:
        return (input.bar == SB_VERT ? "vscroll" : "hscroll") + numbers({input.code});
    case InputKind::Wheel:
        return "wheel" + numbers({input.turn, input.keys, input.x, input.y});
    case InputKind::MiddleDown:
        return "mdown" + numbers({input.x, input.y});
    case InputKind::MiddleMove:
        return "mmove" + numbers({input.x, input.y});
    case InputKind::MiddleUp:
        return "mup" + numbers({input.x, input.y});
    case InputKind::Resize:
        return "resize" + numbers({input.x, input.y});
    }
    return "unknown input";
}

class Navigation : public WindowsViewer,
                   public ::testing::WithParamInterface<scenarios::Scenario> {};

TEST_P(Navigation, EveryStepLeavesThePositionsAndThePictureTheModelGives) {
    const scenarios::Scenario& scenario = GetParam();
    openScenario(scenario);
    ASSERT_FALSE(HasFatalFailure());
    scenarios::Client before = state("before the steps").client();
    for (const scenarios::Step& step : scenario.steps) {
        std::istringstream commands(commandFor(step.input));
        for (std::string command; std::getline(commands, command);) {
            send(command);
        }
        const scenarios::Model earlier = model;
        const scenarios::Client after = caughtUp(step.name, [&](const Shown& now) {
                                            scenarios::Model expected = earlier;
                                            step.effect(expected, before, now.client());
                                            return showsModel(now, expected);
                                        }).client();
        step.effect(model, before, after);
        before = after;
        expectShown(step.name);
        if (HasFatalFailure()) {
            return;
        }
    }
    closeAndExpectExitZero();
}

INSTANTIATE_TEST_SUITE_P(Windows, Navigation, ::testing::ValuesIn(scenarios::navigationScenarios()),
                         CaseName{});

// ---- The about box ---------------------------------------------------------------------------

TEST_F(WindowsViewer, F1ShowsTheAboutBox) {
    start("");
    send("key " + std::to_string(VK_F1_KEY));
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
