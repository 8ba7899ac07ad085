// velm.exe, the Windows build of the companion tool, under Wine beside the Linux velm of this
// build: the same commands on the same files give the same reports, files and exit statuses, and
// render's pictures (written by the Windows Imaging Component there, libpng here) are the same
// pixel for pixel once decoded.
#include "tests/velm/velm_runner.h"
#include "tests/windows/wine_prefix.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

XvfbSession server;
std::string unavailable; // why the layer does not run here (a skip); empty when it can
std::string broken;      // why the layer could not be started here (a failure)
std::string work;        // rolls/ holds the inputs; linux/ and windows/ each side's outputs

struct WineEnvironment : ::testing::Environment {
    void SetUp() override {
        unavailable = windowsLayerUnavailable();
        if (!unavailable.empty()) {
            return;
        }
        if (!fileExists(WINDOWS_VELM)) {
            unavailable = std::string("the ") + WINDOWS_LAYER +
                          " Windows layer did not run: there is no Windows build of velm at " +
                          WINDOWS_VELM + " (build the " WINDOWS_PRESET " preset)";
            return;
        }
        work = std::string(WORK_DIR) + "/velm-run";
        runTool("rm -rf '" + work + "' && mkdir -p '" + work + "/rolls' '" + work + "/linux' '" +
                work + "/windows'");
        broken = startWinePrefix(&server, WINE_PREFIX, false, true);
    }
    void TearDown() override { stopWinePrefix(&server); }
};

const ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new WineEnvironment);

struct Outcome {
    int exitCode = -1;
    std::string output;
    std::string errors; // Windows side only
};

// The same arguments (relative to each side's own output folder) to both programs.
Outcome runLinux(const std::string& arguments) {
    Outcome outcome;
    outcome.output = runTool("cd '" + work + "/linux' && '" + std::string(VELM_EXECUTABLE) + "' " +
                                 arguments + " 2>/dev/null",
                             &outcome.exitCode);
    return outcome;
}

// Wine's own complaints in a program's standard error: its loader's and its server's lines.
std::string wineComplaints(const std::string& errors) {
    std::string complaints;
    std::size_t start = 0;
    while (start < errors.size()) {
        std::size_t end = errors.find('\n', start);
        end = end == std::string::npos ? errors.size() : end + 1;
        const std::string line = errors.substr(start, end - start);
        if (line.starts_with("wine: ") || line.starts_with("wineserver: ")) {
            complaints += line;
        }
        start = end;
    }
    return complaints;
}

// A run in which Wine itself failed is no answer of velm.exe's, whatever its exit status (Wine's
// loader exits 1 too, as velm does for a bad scan), so it fails the test as Wine's.
Outcome runWindows(const std::string& arguments) {
    Outcome outcome;
    outcome.output = runUnderWine(work + "/windows", WINDOWS_VELM, arguments, &outcome.exitCode,
                                  &outcome.errors);
    const std::string complaints = wineComplaints(outcome.errors);
    if (!complaints.empty()) {
        ADD_FAILURE() << "Wine failed to run velm.exe " << arguments << ":\n" << complaints;
    }
    return outcome;
}

void makeRoll(const std::string& name, const std::string& options) {
    const Outcome made = runLinux("demo ../rolls/" + name + " " + options + " --force");
    ASSERT_EQ(made.exitCode, 0) << "velm demo " << options;
}

#define SKIP_IF_UNAVAILABLE()                                                                      \
    if (!unavailable.empty()) {                                                                    \
        GTEST_SKIP() << unavailable;                                                               \
    }                                                                                              \
    ASSERT_EQ(broken, "") << "the Wine prefix did not start"

struct RenderCase {
    const char* roll;
    const char* demoOptions;
    const char* renderOptions;
};

// Every zoom and layout, and rows and columns beyond the scan, which are fill grey.
// clang-format off
const RenderCase RENDER_CASES[] = {
    {"single.velm",   "--lines 900 --width 3001",                "--zoom 1"},
    {"twin.velm",     "--lines 1400 --layout twin",              "--zoom 2"},
    {"bicolour.velm", "--lines 1000 --layout bicolour --seed 7", "--zoom 3 --from 200 --rows 300 --width 1700"},
    {"long.velm",     "--lines 40000 --width 700",               ""},
};
// clang-format on

TEST(WindowsVelm, RendersTheSamePixelsAsLinux) {
    SKIP_IF_UNAVAILABLE();
    for (const RenderCase& test : RENDER_CASES) {
        SCOPED_TRACE(std::string(test.roll) + " " + test.renderOptions);
        makeRoll(test.roll, test.demoOptions);
        const std::string arguments = std::string("render ../rolls/") + test.roll + " " +
                                      test.renderOptions + " -o out.png --force";
        ASSERT_EQ(runLinux(arguments).exitCode, 0);
        const Outcome ran = runWindows(arguments);
        ASSERT_EQ(ran.exitCode, 0) << ran.errors;
        const Picture linux = readPng(work + "/linux/out.png");
        const Picture windows = readPng(work + "/windows/out.png");
        ASSERT_GT(linux.width, 0u);
        EXPECT_EQ(windows.width, linux.width);
        EXPECT_EQ(windows.height, linux.height);
        EXPECT_TRUE(windows.grey == linux.grey) << "the pictures differ";
    }
}

TEST(WindowsVelm, RenderWritesNothingWhenRefused) {
    SKIP_IF_UNAVAILABLE();
    makeRoll("refused.velm", "--lines 50");
    // Over its own input, and into a folder that does not exist.
    for (const char* output : {"../rolls/refused.velm", "missing/out.png"}) {
        const Outcome windows =
            runWindows(std::string("render ../rolls/refused.velm -o ") + output + " --force");
        EXPECT_EQ(windows.exitCode,
                  runLinux(std::string("render ../rolls/refused.velm -o ") + output + " --force")
                      .exitCode);
        EXPECT_EQ(windows.exitCode, 2) << output;
    }
    EXPECT_EQ(runLinux("check ../rolls/refused.velm").exitCode, 0);
    EXPECT_EQ(listFolder(work + "/windows"), listFolder(work + "/linux"));
}

TEST(WindowsVelm, EveryOtherCommandAnswersAsOnLinux) {
    SKIP_IF_UNAVAILABLE();
    makeRoll("good.velm", "--lines 3000 --layout twin");
    writeBytes(work + "/rolls/cut.velm", readBytes(work + "/rolls/good.velm"));
    runTool("truncate -s -7 '" + work + "/rolls/cut.velm'");
    // clang-format off
    const char* const COMMANDS[] = {
        "check ../rolls/good.velm ../rolls/cut.velm",
        "check --json ../rolls/good.velm",
        "check ../rolls/absent.velm",
        "info ../rolls/good.velm",
        "demo made.velm --lines 2500 --layout bicolour --seed 99",
        "render",
        "no-such-command",
    };
    // clang-format on
    for (const char* command : COMMANDS) {
        const Outcome linux = runLinux(command);
        const Outcome windows = runWindows(command);
        EXPECT_EQ(windows.exitCode, linux.exitCode) << command;
        EXPECT_EQ(windows.output, linux.output) << command;
    }
    const Bytes made = readBytes(work + "/linux/made.velm");
    EXPECT_GT(made.size(), 52u);
    EXPECT_TRUE(readBytes(work + "/windows/made.velm") == made) << "velm demo wrote other bytes";
}

// velm.exe's own resources, read from the file: a version naming it and the drawing's icon with
// every image the .ico holds.
TEST(WindowsVelm, CarriesItsVersionAndTheDrawingsIcon) {
    if (!unavailable.empty()) {
        GTEST_SKIP() << unavailable;
    }
    const std::string velm = std::string("'") + WINDOWS_VELM + "'";
    const std::string version = runTool("wrestool -x --raw --type=16 " + velm + " | tr -d '\\0'");
    EXPECT_NE(version.find("OriginalFilename"), std::string::npos) << "no version resource";
    EXPECT_NE(version.find("velm.exe"), std::string::npos) << version;
    EXPECT_NE(version.find(DULCIVANE_VERSION), std::string::npos) << version;

    std::ifstream ico(DESKTOP_ICON, std::ios::binary);
    unsigned char header[6] = {};
    ASSERT_TRUE(ico.read(reinterpret_cast<char*>(header), sizeof header)) << DESKTOP_ICON;
    const int images = header[4] | header[5] << 8;
    EXPECT_EQ(runTool("wrestool -l --type=3 " + velm + " | wc -l"), std::to_string(images));
    EXPECT_EQ(runTool("wrestool -l --type=14 " + velm + " | wc -l"), "1");
}

} // namespace
