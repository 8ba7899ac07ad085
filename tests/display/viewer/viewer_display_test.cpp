// The Linux viewer in a private X server: a scan named on the command line must appear in the
// client area exactly as velm render draws the same rows, from line 0 at zoom 4.
#include "tests/display/xvfb_session.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// The bars lie right of and below the client area and are this thick when shown.
constexpr int BAR_THICKNESS = 17;

struct ViewerDisplayTest : ::testing::Test {
    XvfbSession server;
    pid_t viewer = -1;
    std::string folder;

    void SetUp() override {
        if (!xvfbInstalled() || !programInstalled("xdotool") || !programInstalled("import") ||
            !programInstalled("convert")) {
            GTEST_SKIP() << "Xvfb, xdotool and ImageMagick are needed for the display tests";
        }
        ASSERT_TRUE(startXvfb(&server)) << "Xvfb would not start";
        char pattern[] = "/tmp/dulcivane-viewer-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }

    void TearDown() override {
        if (viewer > 0) {
            kill(viewer, SIGTERM);
            waitpid(viewer, nullptr, 0);
        }
        stopXvfb(&server);
        if (!folder.empty()) {
            runTool("rm -rf '" + folder + "'");
        }
    }

    void startViewer(const std::string& path) {
        viewer = fork();
        ASSERT_GE(viewer, 0);
        if (viewer == 0) {
            execl(DULCIVANE_PROGRAM, DULCIVANE_PROGRAM, path.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }

    // velm render of the rows and columns a client area of width x height shows from the start.
    bool expectedPicture(const std::string& scan, int width, int height, Screenshot* picture) {
        const std::string png = folder + "/expected.png";
        const std::string ppm = folder + "/expected.ppm";
        int status = -1;
        runTool(std::string(VELM_PROGRAM) + " render '" + scan + "' --zoom 4 --from 0 --rows " +
                    std::to_string(height) + " --width " + std::to_string(width) + " -o '" + png +
                    "' --force",
                &status);
        if (status != 0) {
            return false;
        }
        runTool("convert '" + png + "' -depth 8 ppm:'" + ppm + "'", &status);
        return status == 0 && readPpm(ppm, picture);
    }
};

// The first pixel (x, y) in the client area where the shot differs from the expected picture;
// empty when none does.
std::string firstDifference(const Screenshot& shot, const Screenshot& expected) {
    for (int y = 0; y < expected.height; ++y) {
        for (int x = 0; x < expected.width; ++x) {
            if (shot.at(x, y) != expected.at(x, y)) {
                char text[96];
                std::snprintf(text, sizeof text, "(%d, %d): shown 0x%06X, expected 0x%06X", x, y,
                              shot.at(x, y), expected.at(x, y));
                return text;
            }
        }
    }
    return {};
}

TEST_F(ViewerDisplayTest, ScanOnTheCommandLineIsShownAsVelmRendersIt) {
    const std::string scan = folder + "/demo.velm";
    int status = -1;
    runTool(std::string(VELM_PROGRAM) + " demo '" + scan + "' --lines 6000 --width 1800", &status);
    ASSERT_EQ(status, 0) << "velm demo failed";

    startViewer(scan);
    // The title becomes the path once the file has opened.
    const std::string window = findWindow(scan, 10000);
    ASSERT_FALSE(window.empty()) << "no window titled with the scan's path";

    // Compare the part of the window that is client area whether or not each bar is shown.
    Screenshot shot;
    Screenshot expected;
    std::string difference = "no screenshot";
    for (int attempt = 0; attempt < 50 && !difference.empty(); ++attempt) {
        ASSERT_TRUE(screenshotWindow(window, &shot));
        ASSERT_GT(shot.width, BAR_THICKNESS);
        ASSERT_GT(shot.height, BAR_THICKNESS);
        if (expected.width != shot.width - BAR_THICKNESS ||
            expected.height != shot.height - BAR_THICKNESS) {
            ASSERT_TRUE(expectedPicture(scan, shot.width - BAR_THICKNESS,
                                        shot.height - BAR_THICKNESS, &expected));
        }
        difference = firstDifference(shot, expected);
        if (!difference.empty()) {
            sleepMs(100); // the first paint may not have reached the screen yet
        }
    }
    EXPECT_EQ(difference, "") << "the client area differs from velm render at " << difference;

    int exitStatus = 0;
    EXPECT_EQ(waitpid(viewer, &exitStatus, WNOHANG), 0) << "the viewer ended by itself";
}

} // namespace
