// The Linux viewer's message boxes on a real X server, with no window manager and under
// openbox: the window under a box keeps showing the roll wherever the box goes, the box reads
// back as the user sees it and Return answers it, nothing of the viewer outlives it, and a path
// too long to open is said so.
#include "tests/display/box_readback.h"
#include "tests/display/viewer/viewer_fixture.h"

#include <cstring>

#include <sys/prctl.h>

namespace {

constexpr const char* ABOUT_TITLE = "About Dulcivane";
// The about text after its first line (the version's).
constexpr const char* ABOUT_REST =
    "\r\n"
    "\r\n"
    "Drop VELM file in window to view.\r\n"
    "\r\n"
    "Scrolling\r\n"
    "  Mouse     : Scroll bars or scroll wheel or drag middle mouse button (wheel)\r\n"
    "  Keyboard : Cursor left, right, up, down, Page up, Page down, Home, End.\r\n"
    "\r\n"
    "Zoom\r\n"
    "  Mouse     : Press and rotate scroll wheel or rotate scroll wheel with CTRL key pressed\r\n"
    "  Keyboard : [ + ] and [ - ] keys on numeric keypad.";
constexpr const char* FIRST_TITLE = "Dulcivane (F1 for more info)";
// Wide enough that a box fits beside the viewer's default window.
constexpr int SCREEN_WIDTH = 2600;
constexpr int SCREEN_HEIGHT = 1100;
// Room for a window manager's frame round a box.
constexpr int FRAME_ROOM = 40;

// The X server gives each client its own block of resource ids, this wide.
constexpr unsigned long CLIENT_ID_MASK = 0x1FFFFF;

// How many windows on the server belong to the client that made the window.
int windowsOfClient(const std::string& window) {
    const unsigned long client = std::strtoul(window.c_str(), nullptr, 0) & ~CLIENT_ID_MASK;
    const std::string tree = runTool("xwininfo -root -tree");
    int count = 0;
    for (std::size_t at = tree.find("0x"); at != std::string::npos; at = tree.find("0x", at + 2)) {
        count += (std::strtoul(tree.c_str() + at, nullptr, 16) & ~CLIENT_ID_MASK) == client;
    }
    return count;
}

struct ViewerBoxTest : ViewerDisplayTest, ::testing::WithParamInterface<bool> {
    pid_t manager = -1;

    bool withManager() const { return GetParam(); }

    // A screen that holds the viewer and a box beside it, with openbox when the case asks.
    void SetUp() override {
        ViewerDisplayTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        if (withManager() && !programInstalled("openbox")) {
            GTEST_SKIP() << "openbox is needed for the window-manager cases";
        }
        stopXvfb(&server);
        ASSERT_TRUE(startXvfb(&server, SCREEN_WIDTH, SCREEN_HEIGHT)) << "Xvfb would not start";
        if (withManager()) {
            startManager();
        }
    }

    void TearDown() override {
        if (viewer > 0) {
            kill(viewer, SIGTERM);
            waitpid(viewer, nullptr, 0);
            viewer = -1;
        }
        if (manager > 0) {
            kill(manager, SIGTERM);
            waitpid(manager, nullptr, 0);
        }
        ViewerDisplayTest::TearDown();
    }

    // openbox, ready once it names itself on the root window.
    void startManager() {
        manager = fork();
        ASSERT_GE(manager, 0);
        if (manager == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
            execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
            _exit(127);
        }
        for (int waited = 0; waited < 10000; waited += 50) {
            if (runTool("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null").find("window id") !=
                std::string::npos) {
                return;
            }
            sleepMs(50);
        }
        FAIL() << "openbox did not start";
    }

    // Keys typed now reach the window.
    void focus(const std::string& window) {
        runTool("xdotool mousemove --window " + window + " 40 40");
        runTool(std::string("xdotool ") +
                (withManager() ? "windowactivate --sync " : "windowfocus ") + window +
                " 2>/dev/null");
        sleepMs(100);
    }

    // The part of the window that the box and its frame cover.
    static Covered coveredBy(const std::string& window, const std::string& box) {
        const boxes::Geometry under = boxes::geometryOf(window);
        const boxes::Geometry over = boxes::geometryOf(box);
        return {over.x - under.x - FRAME_ROOM, over.y - under.y - FRAME_ROOM,
                over.x - under.x + over.width + FRAME_ROOM,
                over.y - under.y + over.height + FRAME_ROOM};
    }
};

TEST_P(ViewerBoxTest, TheAboutBoxReadsBackAndTheRollUnderItIsPaintedWhereverItGoes) {
    const std::string scan = makeDemo("about.velm", "--lines 6000 --width 1800");
    ASSERT_FALSE(scan.empty()) << "velm demo failed";
    const std::string errors = folder + "/errors.txt";
    startViewer(scan, errors);
    const std::string window = findWindow(scan, 10000);
    ASSERT_FALSE(window.empty()) << "no window titled with the scan's path";
    ASSERT_EQ(waitForPicture(window, scan), "");

    focus(window);
    runTool("xdotool key F1");
    const std::string box = findWindow(ABOUT_TITLE, 10000);
    ASSERT_FALSE(box.empty()) << "no about box";
    EXPECT_EQ(boxes::titleOf(box), ABOUT_TITLE);
    const std::string text = boxes::textOf(box);
    EXPECT_EQ(text.rfind("Dulcivane ", 0), 0u) << text;
    EXPECT_EQ(text.substr(text.find("\r\n")), ABOUT_REST);
    Screenshot shot;
    ASSERT_TRUE(screenshotWindow(box, &shot));
    const boxes::Button button = boxes::findButton(shot);
    ASSERT_TRUE(button.found) << "no raised OK button";
    EXPECT_EQ(boxes::iconOf(shot), boxes::Icon::Information);
    EXPECT_GT(boxes::darkPixels(shot, 0, 0, shot.width, button.top), 1000) << "no text shown";

    // Over the middle of the window, and the roll all round it.
    const boxes::Geometry under = boxes::geometryOf(window);
    const boxes::Geometry over = boxes::geometryOf(box);
    EXPECT_LE(std::abs(over.x + over.width / 2 - (under.x + under.width / 2)), FRAME_ROOM);
    EXPECT_LE(std::abs(over.y + over.height / 2 - (under.y + under.height / 2)), FRAME_ROOM);
    std::string difference = waitForPicture(window, scan, 0, coveredBy(window, box));
    EXPECT_EQ(difference, "") << "beside the box: " << difference;

    // Moved off the window, the box leaves no trace of itself behind.
    const int besideX =
        under.x >= over.width + 2 * FRAME_ROOM ? FRAME_ROOM : under.x + under.width + FRAME_ROOM;
    runTool("xdotool windowmove " + box + " " + std::to_string(besideX) + " " +
            std::to_string(FRAME_ROOM));
    for (int waited = 0; waited < 3000 && boxes::geometryOf(box).x == over.x; waited += 50) {
        sleepMs(50);
    }
    ASSERT_NE(boxes::geometryOf(box).x, over.x) << "the box did not move";
    difference = waitForPicture(window, scan);
    EXPECT_EQ(difference, "") << "where the box was: " << difference;

    runTool("xdotool key Return"); // the box still has the keyboard
    EXPECT_TRUE(boxes::goneWithin(ABOUT_TITLE, 5000)) << "Return did not answer the box";
    // The keyboard is the window's again: Page Down moves the roll by a page of 100 rows.
    focus(window);
    runTool("xdotool key Next");
    difference = waitForPicture(window, scan, 100);
    EXPECT_EQ(difference, "") << "after Page Down: " << difference;
    // Still running, and with nothing to say (an X error would have ended it here).
    EXPECT_EQ(waitpid(viewer, nullptr, WNOHANG), 0) << "the viewer ended";
    EXPECT_EQ(runTool("cat '" + errors + "'"), "");
}

TEST_P(ViewerBoxTest, EndingTheViewerWithABoxUpLeavesNoWindowOfIt) {
    const std::string scan = folder + "/short.velm";
    runTool("head -c 40 /dev/zero > '" + scan + "'");
    startViewer(scan);
    const std::string window = findWindow(scan, 10000);
    ASSERT_FALSE(window.empty()) << "no window titled with the scan's path";
    ASSERT_FALSE(findWindow("Error", 10000).empty()) << "no box with the refusal";
    ASSERT_GE(windowsOfClient(window), 2) << "the window and its box are the viewer's";

    kill(viewer, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(viewer, &status, 0), viewer);
    viewer = -1;
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    EXPECT_TRUE(boxes::goneWithin("Error", 3000)) << "the box outlived the viewer";
    EXPECT_TRUE(boxes::goneWithin(scan, 3000)) << "the window outlived the viewer";
    int left = windowsOfClient(window);
    for (int waited = 0; waited < 3000 && left != 0; waited += 50) {
        sleepMs(50);
        left = windowsOfClient(window);
    }
    EXPECT_EQ(left, 0) << "windows of the viewer's left on the server";
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, ViewerBoxTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& manager) {
                             return manager.param ? std::string("Openbox") : std::string("None");
                         });

// A scan four folders deep in an archive's tree, 309 characters from the root, is refused with
// a box that says why, and the first title stays.
TEST_F(ViewerDisplayTest, APathTooLongToOpenIsSaidInABox) {
    std::string deepest = folder;
    for (const char* name :
         {"Piano roll archive, scanned collection", "Reproducing rolls, 1905 to 1930",
          "Red rolls, box 17", "Side A, second scan"}) {
        deepest += std::string("/") + name;
    }
    runTool("mkdir -p '" + deepest + "'");
    const std::string scan = deepest + "/" + std::string(309 - deepest.size() - 6, 'r') + ".velm";
    runTool(std::string(VELM_PROGRAM) + " demo '" + scan + "' --lines 600 --width 800");
    ASSERT_EQ(scan.size(), 309u);
    ASSERT_EQ(runTool("test -f '" + scan + "' && echo yes"), "yes") << "velm demo failed";

    startViewer(scan);
    const std::string box = findWindow("Error", 10000);
    ASSERT_FALSE(box.empty()) << "no box";
    EXPECT_EQ(boxes::textOf(box), "VELM file path is too long to open (at most 259 characters)");
    EXPECT_FALSE(findWindow(FIRST_TITLE, 0).empty()) << "the first title did not stay";
    runTool("xdotool key Return");
    EXPECT_TRUE(boxes::goneWithin("Error", 5000)) << "Return did not answer the box";
}

} // namespace
