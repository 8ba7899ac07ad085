// The Linux viewer in a private X server: a scan named on the command line must appear in the
// client area exactly as velm render draws the same rows, from line 0 at zoom 4.
#include "tests/support/xvfb_session.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The bars lie right of and below the client area and are this thick when shown.
constexpr int BAR_THICKNESS = 17;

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
        folder = makeScratchFolder("/tmp/dulcivane-viewer");
        ASSERT_FALSE(folder.empty());
    }

    void TearDown() override { endViewerSession(viewer, &server, folder); }

    // errors: a file for the viewer's standard error, or "" to leave it as it is.
    void startViewer(const std::string& path, const std::string& errors = "") {
        viewer = fork();
        ASSERT_GE(viewer, 0);
        if (viewer == 0) {
            if (!errors.empty()) {
                const int file = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                dup2(file, STDERR_FILENO);
            }
            execl(DULCIVANE_PROGRAM, DULCIVANE_PROGRAM, path.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }

    // A demo scan made by velm in the folder; its path, or "" when velm failed.
    std::string makeDemo(const std::string& name, const std::string& options) {
        const std::string path = folder + "/" + name;
        int status = -1;
        runTool(std::string(VELM_PROGRAM) + " demo '" + path + "' " + options, &status);
        return status == 0 ? path : "";
    }

    // The viewer's exit code, once it has ended within the time; -1 when it has not.
    int exitCodeWithin(int timeoutMs) {
        for (int waited = 0; waited <= timeoutMs; waited += 20) {
            int status = 0;
            if (waitpid(viewer, &status, WNOHANG) == viewer) {
                viewer = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            sleepMs(20);
        }
        return -1;
    }

    // Compares the part of the window that is client area whether or not each bar is shown,
    // until it matches or a few seconds have gone by; the last difference, "" when it matched.
    std::string waitForPicture(const std::string& window, const std::string& scan) {
        Screenshot shot;
        Screenshot expected;
        std::string difference = "no screenshot";
        for (int attempt = 0; attempt < 50 && !difference.empty(); ++attempt) {
            if (!screenshotWindow(window, &shot) || shot.width <= BAR_THICKNESS ||
                shot.height <= BAR_THICKNESS) {
                return "no usable screenshot";
            }
            if (expected.width != shot.width - BAR_THICKNESS ||
                expected.height != shot.height - BAR_THICKNESS) {
                if (!expectedPicture(scan, shot.width - BAR_THICKNESS, shot.height - BAR_THICKNESS,
                                     &expected)) {
                    return "velm render failed";
                }
            }
            difference = firstDifference(shot, expected);
            if (!difference.empty()) {
                sleepMs(100); // the paint may not have reached the screen yet
            }
        }
        return difference;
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

TEST_F(ViewerDisplayTest, ScanOnTheCommandLineIsShownAsVelmRendersItAndClosingExitsWithZero) {
    const std::string scan = makeDemo("demo.velm", "--lines 6000 --width 1800");
    ASSERT_FALSE(scan.empty()) << "velm demo failed";

    startViewer(scan);
    // The title becomes the path once the file has opened.
    const std::string window = findWindow(scan, 10000);
    ASSERT_FALSE(window.empty()) << "no window titled with the scan's path";
    const std::string difference = waitForPicture(window, scan);
    EXPECT_EQ(difference, "") << "the client area differs from velm render at " << difference;

    int status = -1;
    runTool(std::string(X_PEER) + " close " + window, &status);
    EXPECT_EQ(status, 0) << "the window did not take the close request";
    EXPECT_EQ(exitCodeWithin(5000), 0);
}

TEST_F(ViewerDisplayTest, ADroppedScanReplacesTheShownOne) {
    const std::string first = makeDemo("first.velm", "--lines 3000 --width 3000");
    const std::string second = makeDemo("second.velm", "--lines 4000 --width 1200 --layout twin");
    ASSERT_FALSE(first.empty() || second.empty()) << "velm demo failed";

    startViewer(first);
    const std::string window = findWindow(first, 10000);
    ASSERT_FALSE(window.empty()) << "no window titled with the first scan's path";
    ASSERT_EQ(waitForPicture(window, first), "");

    int status = -1;
    runTool(std::string(X_PEER) + " drop " + window + " 100 100 '" + second + "'", &status);
    ASSERT_EQ(status, 0) << "the window did not take the drop";
    ASSERT_FALSE(findWindow(second, 10000).empty()) << "the title did not become the new path";
    const std::string difference = waitForPicture(window, second);
    EXPECT_EQ(difference, "") << "the client area differs from velm render at " << difference;
}

TEST_F(ViewerDisplayTest, ARefusalIsShownInABoxOrWithoutCoreFontsOnStandardError) {
    struct FontCase {
        bool coreFonts;
        const char* name;
    };
    for (const FontCase fontCase : {FontCase{true, "fonts"}, FontCase{false, "no-fonts"}}) {
        SCOPED_TRACE(fontCase.name);
        endViewerSession(viewer, &server, "");
        viewer = -1;
        ASSERT_TRUE(startXvfb(&server, 1280, 1024, fontCase.coreFonts)) << "Xvfb would not start";
        const std::string scan = folder + "/" + fontCase.name + ".velm";
        const std::string errors = folder + "/" + fontCase.name + ".txt";
        runTool("head -c 40 /dev/zero > '" + scan + "'");

        startViewer(scan, errors);
        const std::string window = findWindow(scan, 10000);
        ASSERT_FALSE(window.empty()) << "no window titled with the scan's path";
        const std::string box = findWindow("Error", fontCase.coreFonts ? 10000 : 2000);
        if (fontCase.coreFonts) {
            EXPECT_FALSE(box.empty()) << "no box with the refusal";
            runTool("xdotool windowfocus --sync " + box + " key Return");
        } else {
            EXPECT_TRUE(box.empty()) << "a box came up without fonts";
        }
        // Either way the viewer goes on, with an empty window, until it is closed.
        int status = -1;
        runTool(std::string(X_PEER) + " close " + window, &status);
        EXPECT_EQ(status, 0) << "the window did not take the close request";
        EXPECT_EQ(exitCodeWithin(5000), 0);
        EXPECT_EQ(runTool("cat '" + errors + "'"),
                  fontCase.coreFonts ? "" : "dulcivane: VELM file is impossibly small");
    }
}

} // namespace
