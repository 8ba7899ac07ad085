// The whole program, start to exit, on the headless screen: a test gives the command line and a
// script of steps, the real runMainWindow runs until the window closes, and the steps read back
// what a user would see. Scan files are made in a private temporary folder.
#pragma once

#include "app/main_window.h"
#include "app/viewer_state.h"
#include "display/row_renderer.h"
#include "platform/posix/headless/headless.h"
#include "platform/posix/posix_platform.h"
#include "tests/support/scan_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

constexpr const char* PROGRAM_NAME = "dulcivane";

// Runs the program with argv (the program's name first) under the script and returns its exit
// code. The state record starts zero-filled, as at process start; prepare, when given, runs on
// the fresh platform just before the program starts (to inject a fault, say).
inline int runProgram(const std::vector<std::string>& argv, std::vector<headless::Step> steps,
                      const headless::Options& options = {},
                      const std::function<void()>& prepare = nullptr) {
    resetViewerState();
    headless::reset(options);
    if (prepare) {
        prepare();
    }
    std::vector<const char*> arguments;
    for (const std::string& argument : argv) {
        arguments.push_back(argument.c_str());
    }
    setCommandLine(static_cast<int>(arguments.size()), arguments.data());
    headless::setScript(std::move(steps));
    return runMainWindow(GetModuleHandleA(nullptr));
}

// The same with the usual program name and the given arguments after it.
inline int runViewer(const std::vector<std::string>& arguments, std::vector<headless::Step> steps,
                     const headless::Options& options = {},
                     const std::function<void()>& prepare = nullptr) {
    std::vector<std::string> argv{PROGRAM_NAME};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return runProgram(argv, std::move(steps), options, prepare);
}

// A temporary folder for scan files, removed with everything in it at the end of the test.
class ScanFolder {
  public:
    ScanFolder() : folder_(makeScratchFolder("/tmp/dulcivane-app")) {
        EXPECT_FALSE(folder_.empty()) << "no temporary folder";
    }
    ~ScanFolder() { removeScratchFolder(folder_); }
    ScanFolder(const ScanFolder&) = delete;
    ScanFolder& operator=(const ScanFolder&) = delete;

    const std::string& directory() const { return folder_; }
    std::string path(const std::string& name) const { return folder_ + "/" + name; }

    // Writes bytes as the file name and returns its path.
    std::string write(const std::string& name, const Bytes& bytes) {
        const std::string full = path(name);
        writeBytes(full, bytes);
        return full;
    }

  private:
    std::string folder_;
};

// A single-array scan (width 3 or more) whose every line differs from its neighbours and whose
// runs fall at different columns, so that a row or column drawn from the wrong place shows.
inline Bytes patternScan(std::uint16_t width, std::uint32_t lines) {
    HeaderFields fields;
    fields.scanWidth = width;
    fields.lineCount = lines;
    Bytes bytes = buildHeader(fields);
    bytes.reserve(HEADER_SIZE + std::size_t{lines} * 8); // the longest scan is asked for too
    for (std::uint32_t i = 0; i < lines; ++i) {
        // A multiplicative hash: no period that a scroll of whole rows could line up with.
        const std::uint32_t hash = (i + 1) * 2654435761u;
        const auto off = static_cast<std::uint16_t>((hash >> 8) % (width / 2u));
        const auto on = static_cast<std::uint16_t>(1 + (hash >> 20) % (width / 3u));
        appendLine(bytes, {off, on, static_cast<std::uint16_t>(width - off - on)});
    }
    return bytes;
}

// Describes the first differing client pixel of two pictures, or gives "" when they agree.
inline std::string firstDifference(const std::vector<std::uint32_t>& shown,
                                   const std::vector<std::uint32_t>& expected, int width) {
    if (shown.size() != expected.size()) {
        return "sizes differ: " + std::to_string(shown.size()) + " and " +
               std::to_string(expected.size()) + " pixels";
    }
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (shown[i] != expected[i]) {
            char text[128];
            std::snprintf(text, sizeof text, "pixel (%d, %d) is 0x%06X, expected 0x%06X",
                          static_cast<int>(i % static_cast<std::size_t>(width)),
                          static_cast<int>(i / static_cast<std::size_t>(width)), shown[i],
                          expected[i]);
            return text;
        }
    }
    return "";
}

// What the client area must show: a fresh render of the rows and columns on show at the bars'
// current positions and the current zoom, FILL_GREY beyond the scan. Reads the open scan
// through the state record, so it is called from a step while the window exists.
inline std::vector<std::uint32_t> freshRender() {
    const int width = headless::clientWidth();
    const int height = headless::clientHeight();
    if (width <= 0 || height <= 0) {
        return {};
    }
    const std::uint32_t zoom = viewerState.zoom;
    const auto horizontal = static_cast<std::uint32_t>(headless::bar(SB_HORZ).pos);
    const auto vertical = static_cast<std::uint32_t>(headless::bar(SB_VERT).pos);
    const auto rows = static_cast<std::uint32_t>(height);
    const std::uint32_t ringWidth =
        std::max(viewerState.imageWidth / zoom, static_cast<std::uint32_t>(width));

    std::vector<std::uint32_t> ring(std::size_t{ringWidth} * rows);
    renderRows(vertical, 0, rows, ringWidth, rows, viewerState.imageWidth, viewerState.imageHeight,
               zoom, ring.data());

    std::vector<std::uint32_t> picture;
    picture.reserve(std::size_t{ringWidth} * rows);
    for (std::uint32_t y = 0; y < rows; ++y) {
        const std::uint32_t ringRow = (vertical / zoom + y) % rows;
        for (std::uint32_t x = 0; x < static_cast<std::uint32_t>(width); ++x) {
            const std::uint32_t column = horizontal / zoom + x;
            picture.push_back(column < ringWidth ? ring[std::size_t{ringRow} * ringWidth + column]
                                                 : FILL_GREY);
        }
    }
    return picture;
}

// Saves the window area for a failing check, so that the picture can be looked at.
inline std::string savedPicture() {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name =
        test != nullptr ? std::string(test->test_suite_name()) + "." + test->name() : "unnamed";
    std::replace(name.begin(), name.end(), '/', '_');
    const std::string path = "/tmp/dulcivane-" + name + ".png";
    return headless::savePng(path) ? " (window saved as " + path + ")" : "";
}

inline void expectScreenIsFreshRender() {
    const std::string difference =
        firstDifference(headless::clientPixels(), freshRender(), headless::clientWidth());
    EXPECT_EQ(difference, "") << "the client area is not a fresh render at zoom "
                              << viewerState.zoom << ", positions " << headless::bar(SB_HORZ).pos
                              << ", " << headless::bar(SB_VERT).pos << savedPicture();
}

inline void expectScreenIsAllGrey() {
    const std::vector<std::uint32_t> shown = headless::clientPixels();
    const std::vector<std::uint32_t> grey(shown.size(), FILL_GREY);
    EXPECT_FALSE(shown.empty()) << "no client area";
    EXPECT_EQ(firstDifference(shown, grey, headless::clientWidth()), "")
        << "the client area is not all FILL_GREY" << savedPicture();
}

// A step that checks the screen against a fresh render; put one after each input step.
inline void checkScreen() {
    expectScreenIsFreshRender();
}
