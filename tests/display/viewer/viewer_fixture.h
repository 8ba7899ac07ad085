// The Linux viewer in a private X server, for the tests that run it whole: starting it, scans
// made by velm demo, and its client area compared with velm render of the rows it shows.
#pragma once

#include "tests/support/xvfb_session.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

// The bars lie right of and below the client area and are this thick when shown.
constexpr int BAR_THICKNESS = 17;

// A part of the window that another window lies over, in the window's coordinates.
struct Covered {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    bool contains(int x, int y) const { return x >= left && y >= top && x < right && y < bottom; }
};

// The first pixel (x, y) in the client area, outside the covered part, where the shot differs
// from the expected picture; empty when none does.
inline std::string firstDifference(const Screenshot& shot, const Screenshot& expected,
                                   const Covered& covered = {}) {
    for (int y = 0; y < expected.height; ++y) {
        for (int x = 0; x < expected.width; ++x) {
            if (shot.at(x, y) != expected.at(x, y) && !covered.contains(x, y)) {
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

    // Compares the part of the window that is client area whether or not each bar is shown, from
    // screen row from of the scan at zoom 4 and outside what is covered, until it matches or a
    // few seconds have gone by; the last difference, "" when it matched.
    std::string waitForPicture(const std::string& window, const std::string& scan, int from = 0,
                               const Covered& covered = {}) {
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
                                     &expected, from)) {
                    return "velm render failed";
                }
            }
            difference = firstDifference(shot, expected, covered);
            if (!difference.empty()) {
                sleepMs(100); // the paint may not have reached the screen yet
            }
        }
        return difference;
    }

    // velm render of the rows and columns a client area of width x height shows from screen row
    // from on.
    bool expectedPicture(const std::string& scan, int width, int height, Screenshot* picture,
                         int from = 0) {
        const std::string png = folder + "/expected.png";
        const std::string ppm = folder + "/expected.ppm";
        int status = -1;
        runTool(std::string(VELM_PROGRAM) + " render '" + scan + "' --zoom 4 --from " +
                    std::to_string(from) + " --rows " + std::to_string(height) + " --width " +
                    std::to_string(width) + " -o '" + png + "' --force",
                &status);
        if (status != 0) {
            return false;
        }
        runTool("convert '" + png + "' -depth 8 ppm:'" + ppm + "'", &status);
        return status == 0 && readPpm(ppm, picture);
    }
};
