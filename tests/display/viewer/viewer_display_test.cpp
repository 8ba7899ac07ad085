// The Linux viewer in a private X server: a scan named on the command line must appear in the
// client area exactly as velm render draws the same rows, from line 0 at zoom 4.
#include "tests/display/box_readback.h"
#include "tests/display/viewer/viewer_fixture.h"

namespace {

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

// The box draws its own text, so a server without core fonts shows it all the same.
TEST_F(ViewerDisplayTest, ARefusalIsShownInABoxWithOrWithoutCoreFonts) {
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
        const std::string box = findWindow("Error", 10000);
        ASSERT_FALSE(box.empty()) << "no box with the refusal";
        EXPECT_EQ(boxes::textOf(box), "VELM file is impossibly small");
        Screenshot shot;
        ASSERT_TRUE(screenshotWindow(box, &shot));
        const boxes::Button button = boxes::findButton(shot);
        ASSERT_TRUE(button.found) << "no OK button";
        EXPECT_GT(boxes::darkPixels(shot, 0, 0, shot.width, button.top), 100) << "no text shown";
        EXPECT_EQ(boxes::iconOf(shot), boxes::Icon::None);
        runTool("xdotool key Return"); // the box has the keyboard
        EXPECT_TRUE(boxes::goneWithin("Error", 5000)) << "Return did not answer the box";
        // The viewer goes on, with an empty window, until it is closed.
        int status = -1;
        runTool(std::string(X_PEER) + " close " + window, &status);
        EXPECT_EQ(status, 0) << "the window did not take the close request";
        EXPECT_EQ(exitCodeWithin(5000), 0);
        EXPECT_EQ(runTool("cat '" + errors + "'"), "");
    }
}

} // namespace
