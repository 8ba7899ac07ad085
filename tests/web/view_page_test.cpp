// The roll page (view.html) in headless Chromium: a scan opened from disk through its file picker,
// and a scan on nginx read through its line index, drawn pixel for pixel as velm render draws the
// same rows; and every kind of bad input giving its message and no picture.
#include "tests/support/browser.h"
#include "tests/support/web_server.h"
#include "tests/velm/velm_runner.h"
#include "tests/web/cutting_server.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

namespace {

constexpr const char* WAIT_MS = "30000";

// What the page shows: the last screen drawn (zoom, top row, left column) and the canvas's grey.
struct Shown {
    std::string drawn;
    std::string message;
    Picture canvas;
};

struct Layout {
    const char* name;
    const char* option;
};
constexpr Layout LAYOUTS[] = {{"single", "single"}, {"twin", "twin-array"}, {"bi", "bi-colour"}};

class ViewPageTest : public ::testing::Test, public VelmFolder {
  protected:
    void SetUp() override {
        chromium = findOnPath("chromium");
        nginx = findOnPath("nginx").empty() ? "/usr/sbin/nginx" : findOnPath("nginx");
        if (chromium.empty() || access(nginx.c_str(), X_OK) != 0) {
            GTEST_SKIP() << "chromium or nginx is missing (scripts/install-deps installs them)";
        }
        makeFolder("view-page");
        // nginx's workers run as nobody when the test is root: the site must be readable to all.
        site = dir / "site";
        fs::create_directories(site / "page");
        fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
        fs::copy(ROLL_PAGE_DIR, site / "page", fs::copy_options::recursive);
        ASSERT_TRUE(startBrowser(browser, chromium, dir / "profile", false));
    }
    void TearDown() override {
        stopBrowser(browser);
        stopWebServer(server);
        stopCuttingServer(cutter);
        removeFolder();
    }

    void serve() {
        ASSERT_TRUE(startWebServer(server, nginx, NGINX_CONFIG, site, dir / "nginx"))
            << readText(dir / "nginx" / "error.log");
    }
    std::string siteUrl(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(server.port) + "/" + path;
    }
    void serveCutting() { ASSERT_TRUE(startCuttingServer(cutter, site)); }
    std::string cutterUrl(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(cutter.port) + "/" + path;
    }

    // A demo roll in the site, with its index beside it.
    std::string roll(const std::string& name, const Layout& layout) {
        const std::string scan =
            demo("site/" + name, {"--lines", "6000", "--width", "1000", "--layout", layout.option});
        EXPECT_EQ(velm({"index", scan}).exitCode, 0);
        return scan;
    }

    // Opens url in a new tab, closing the last one, which would go on fetching its strip.
    std::string open(const std::string& url) {
        if (!target.empty()) {
            call(browser, "Target.closeTarget", "{\"targetId\":\"" + target + "\"}");
        }
        target = field(call(browser, "Target.createTarget", "{\"url\":" + jsonString(url) + "}"),
                       "targetId");
        return field(call(browser, "Target.attachToTarget",
                          "{\"targetId\":\"" + target + "\",\"flatten\":true}"),
                     "sessionId");
    }

    // The value of a JavaScript expression (a string), promises awaited.
    std::string evaluate(const std::string& session, const std::string& expression) {
        const std::string params = "{\"expression\":" + jsonString(expression) +
                                   ",\"awaitPromise\":true,\"returnByValue\":true}";
        return field(call(browser, "Runtime.evaluate", params, session), "value");
    }

    // Waits until the page has drawn a screen other than before, or said what is wrong.
    Shown waitForPage(const std::string& session, const std::string& before = "") {
        const std::string expression =
            "new Promise((done) => { const start = Date.now(); const look = () => { "
            "const d = document.body.dataset; "
            "if (d.message) done('message|' + d.message); "
            "else if (d.drawn && d.drawn !== '" +
            before + "') done('drawn|' + d.drawn); else if (Date.now() - start > " + WAIT_MS +
            ") done('timeout|' + location.href + ' ' + "
            "document.getElementById('status').textContent); "
            "else setTimeout(look, 20); }; look(); })";
        std::string answer;
        // The page may still be replacing the blank one the target opened with: ask again then.
        for (int attempt = 0; attempt < 50 && answer.empty(); ++attempt) {
            answer = evaluate(session, expression);
            if (answer.empty()) {
                usleep(100'000);
            }
        }
        Shown shown;
        const std::size_t bar = answer.find('|');
        const std::string kind = answer.substr(0, bar);
        const std::string value = bar == std::string::npos ? "" : answer.substr(bar + 1);
        (kind == "drawn" ? shown.drawn : shown.message) = value;
        if (kind == "drawn") {
            shown.canvas = canvasGrey(session);
        }
        return shown;
    }

    Picture canvasGrey(const std::string& session) {
        const std::string answer = evaluate(
            session,
            "(() => { const c = document.getElementById('roll'); "
            "const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data; "
            "let text = ''; for (let i = 0; i < d.length; i += 4 * 4096) { "
            "const grey = []; for (let j = i; j < Math.min(d.length, i + 4 * 4096); j += 4) "
            "grey.push(d[j]); text += String.fromCharCode(...grey); } "
            "return c.width + 'x' + c.height + ':' + btoa(text); })()");
        Picture picture;
        const std::size_t x = answer.find('x');
        const std::size_t colon = answer.find(':');
        if (x == std::string::npos || colon == std::string::npos) {
            return picture;
        }
        picture.width = static_cast<std::uint32_t>(std::stoul(answer.substr(0, x)));
        picture.height = static_cast<std::uint32_t>(std::stoul(answer.substr(x + 1, colon - x)));
        picture.grey = decodeBase64(answer.substr(colon + 1));
        return picture;
    }

    // velm render of the rows the page says it drew, as wide as its canvas.
    Picture rendered(const std::string& scan, const Shown& shown) {
        const std::size_t comma = shown.drawn.find(',');
        const std::string zoom = shown.drawn.substr(0, comma);
        const std::string top = shown.drawn.substr(comma + 1, shown.drawn.rfind(',') - comma - 1);
        const fs::path png = dir / "render.png";
        const RunResult result =
            velm({"render", scan, "--zoom", zoom, "--from", top, "--rows",
                  std::to_string(shown.canvas.height), "--width",
                  std::to_string(shown.canvas.width), "-o", png.string(), "--force"});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return readPng(png);
    }

    void expectSamePixels(const std::string& scan, const Shown& shown, const std::string& where) {
        ASSERT_FALSE(shown.drawn.empty()) << where << ": " << shown.message;
        ASSERT_GT(shown.canvas.width, 100u) << where;
        const Picture expected = rendered(scan, shown);
        ASSERT_EQ(expected.width, shown.canvas.width) << where;
        ASSERT_EQ(expected.height, shown.canvas.height) << where;
        std::size_t differing = 0;
        for (std::size_t i = 0; i < expected.grey.size(); ++i) {
            differing += expected.grey[i] != shown.canvas.grey[i];
        }
        EXPECT_EQ(differing, 0u) << where << " (" << shown.drawn << ")";
    }

    void pressKey(const std::string& session, const std::string& key, int virtualKey) {
        for (const char* type : {"rawKeyDown", "keyUp"}) {
            call(browser, "Input.dispatchKeyEvent",
                 std::string("{\"type\":\"") + type + "\",\"key\":\"" + key + "\",\"code\":\"" +
                     key + "\",\"windowsVirtualKeyCode\":" + std::to_string(virtualKey) + "}",
                 session);
        }
    }

    // Opens a scan on disk through the page's file picker.
    Shown openFromDisk(const std::string& scan, const std::string& query = "") {
        const std::string session =
            open("file://" + (site / "page" / "view.html").string() + query);
        lastSession = session;
        waitForPicker(session);
        pickFile(session, "file", scan);
        return waitForPage(session);
    }

    // Gives the file input of that id the file at path, as a user's pick does.
    void pickFile(const std::string& session, const std::string& id, const std::string& path) {
        const std::string input =
            field(call(browser, "Runtime.evaluate",
                       "{\"expression\":\"document.getElementById('" + id + "')\"}", session),
                  "objectId");
        call(browser, "DOM.setFileInputFiles",
             "{\"files\":[" + jsonString(path) + "],\"objectId\":" + jsonString(input) + "}",
             session);
    }

    void waitForPicker(const std::string& session) {
        for (int attempt = 0; attempt < 50; ++attempt) {
            if (evaluate(session, "document.body.dataset.ready || ''") == "yes") {
                return;
            }
            usleep(100'000);
        }
    }

    std::string chromium;
    std::string nginx;
    fs::path site;
    Browser browser;
    std::string target;
    std::string lastSession; // the tab openFromDisk opened
    WebServer server;
    CuttingServer cutter;
};

TEST_F(ViewPageTest, ScanFromDiskIsDrawnAsVelmRenderDrawsItAtEveryZoom) {
    for (const Layout& layout : LAYOUTS) {
        const std::string scan = roll(std::string(layout.name) + ".velm", layout);
        for (int zoom = 1; zoom <= 4; ++zoom) {
            const Shown shown = openFromDisk(scan, "?zoom=" + std::to_string(zoom) + "&line=1001");
            expectSamePixels(scan, shown,
                             std::string(layout.name) + " zoom " + std::to_string(zoom));
            EXPECT_NE(shown.drawn.substr(2, 2), "0,") << "the screen should start past the top";
        }
    }
}

TEST_F(ViewPageTest, ScanOnAWebServerIsDrawnAsVelmRenderDrawsItAtEveryZoomAndAtItsEnd) {
    serve();
    for (const Layout& layout : LAYOUTS) {
        const std::string name = std::string(layout.name) + ".velm";
        const std::string scan = roll(name, layout);
        for (int zoom = 1; zoom <= 4; ++zoom) {
            const std::string session = open(siteUrl(
                "page/view.html?scan=../" + name + "&zoom=" + std::to_string(zoom) + "&line=1001"));
            const Shown first = waitForPage(session);
            expectSamePixels(scan, first, name + " zoom " + std::to_string(zoom));
            if (zoom == 3) {
                pressKey(session, "End", 0x23);
                const Shown last = waitForPage(session, first.drawn);
                expectSamePixels(scan, last, name + " at the end");
            }
        }
    }
}

// The keypad's plus and minus zoom about the window's centre as the viewer does: the position
// moves by the centre times the change of zoom, and the picture is the render of the new place.
TEST_F(ViewPageTest, KeypadZoomKeepsTheCentreAsTheViewerDoes) {
    const std::string scan = roll("roll.velm", LAYOUTS[1]);
    const Shown start = openFromDisk(scan, "?zoom=4&line=1000");
    ASSERT_EQ(start.drawn, "4,250,0") << start.message;
    const std::uint32_t centre = start.canvas.height / 2;
    const std::string session = lastSession;
    pressKey(session, "NumpadAdd", 0x6B);
    const Shown in = waitForPage(session, start.drawn);
    EXPECT_EQ(in.drawn, "3," + std::to_string((1000 + centre) / 3) + ",0");
    expectSamePixels(scan, in, "zoomed in");
    pressKey(session, "NumpadSubtract", 0x6D);
    const Shown out = waitForPage(session, in.drawn);
    EXPECT_EQ(out.drawn, "4,250,0");
    expectSamePixels(scan, out, "zoomed out again");
}

// What the viewer says of an invalid scan is what the page says, word for word.
TEST_F(ViewPageTest, InvalidScanFromDiskGivesTheViewersMessageAndNoPicture) {
    const std::string whole = roll("whole.velm", LAYOUTS[1]);
    const Bytes bytes = readBytes(whole);
    writeBytes(dir / "tiny.velm", Bytes(bytes.begin(), bytes.begin() + 40));
    writeBytes(dir / "cut.velm", Bytes(bytes.begin(), bytes.begin() + bytes.size() / 2));
    for (const char* name : {"tiny.velm", "cut.velm"}) {
        const RunResult check = velm({"check", file(name)});
        ASSERT_EQ(check.exitCode, 1);
        const std::string viewerSays = check.out.substr(check.out.find(": ") + 2);
        const Shown shown = openFromDisk(file(name));
        EXPECT_EQ(shown.message + "\n", viewerSays) << name;
        EXPECT_EQ(shown.drawn, "") << name;
    }
}

// A scan of many slices, read by the page's reader workers while it walks them: drawn deep down
// as velm render draws it; cut short in a later slice or at a slice's end, or spoilt in the
// middle, it gets the viewer's message.
TEST_F(ViewPageTest, ScanOfManySlicesFromDiskIsWalkedInOrder) {
    const std::string scan =
        demo("site/long.velm", {"--lines", "150000", "--width", "1000", "--layout", "twin-array"});
    expectSamePixels(scan, openFromDisk(scan, "?zoom=1&line=140000"), "deep in the scan");
    const Bytes bytes = readBytes(scan);
    ASSERT_GT(bytes.size(), std::size_t{20} << 20);
    // The page's slices are 1, 2, 4 and 8 MiB long, then 8 MiB each: 15 MiB is a slice's end.
    Bytes spoilt = bytes;
    std::fill_n(spoilt.begin() + (std::size_t{11} << 20), 64, std::uint8_t{0xFF});
    const Bytes cases[] = {Bytes(bytes.begin(), bytes.begin() + (std::size_t{15} << 20)),
                           Bytes(bytes.begin(), bytes.begin() + (std::size_t{15} << 20) + 1),
                           Bytes(bytes.begin(), bytes.begin() + bytes.size() * 3 / 4), spoilt};
    for (const Bytes& damaged : cases) {
        writeBytes(dir / "damaged.velm", damaged);
        const RunResult check = velm({"check", file("damaged.velm")});
        ASSERT_EQ(check.exitCode, 1) << damaged.size();
        const Shown shown = openFromDisk(file("damaged.velm"));
        EXPECT_EQ(shown.message + "\n", check.out.substr(check.out.find(": ") + 2))
            << damaged.size();
        EXPECT_EQ(shown.drawn, "") << damaged.size();
    }
}

TEST_F(ViewPageTest, BadIndexOrServerGivesItsMessageAndNoPicture) {
    serve();
    const std::string scan = roll("roll.velm", LAYOUTS[1]);
    const std::string other = roll("other.velm", LAYOUTS[0]);
    fs::copy_file(other + "idx", site / "stale.velmidx");
    fs::copy_file(scan, site / "stale.velm");
    writeBytes(site / "foreign.velmidx", Bytes(4096, 7));
    fs::copy_file(scan, site / "foreign.velm");
    Bytes index = readBytes(scan + "idx");
    index.resize(index.size() - 4);
    writeBytes(site / "damaged.velmidx", index);
    fs::copy_file(scan, site / "damaged.velm");
    fs::copy_file(scan + "idx", site / "missing.velmidx");
    fs::copy_file(scan, site / "unindexed.velm");
    struct Case {
        const char* scan;
        const char* message;
    };
    // clang-format off
    const Case cases[] = {
        {"stale.velm",         "The line index does not belong to this scan as it is now: run velm index again"},
        {"foreign.velm",       "This is not a VELM line index"},
        {"damaged.velm",       "The line index is damaged or cut short"},
        {"norange/roll.velm",  "The server does not answer range requests, so the roll cannot be read a part at a time"},
        {"missing.velm",       "The scan http://127.0.0.1:PORT/missing.velm is not on the server (HTTP 404)"},
        {"unindexed.velm",     "The line index http://127.0.0.1:PORT/unindexed.velmidx is not on the server (HTTP 404): make it with velm index and put it beside the scan"},
    };
    // clang-format on
    for (const Case& one : cases) {
        std::string expected = one.message;
        replaceAll(expected, "PORT", std::to_string(server.port));
        const Shown shown =
            waitForPage(open(siteUrl(std::string("page/view.html?scan=/") + one.scan)));
        EXPECT_EQ(shown.message, expected) << one.scan;
        EXPECT_EQ(shown.drawn, "") << one.scan;
    }
}

// A scan cut short on the server after the page has read its index: the next lines asked for
// give a message, and the page keeps no picture.
TEST_F(ViewPageTest, ScanCutShortOnTheServerGivesAMessageAndNoPicture) {
    serve();
    const std::string scan = roll("roll.velm", LAYOUTS[2]);
    const std::string session = open(siteUrl("page/view.html?scan=../roll.velm"));
    const Shown first = waitForPage(session);
    ASSERT_FALSE(first.drawn.empty()) << first.message;
    fs::resize_file(scan, fs::file_size(scan) / 2);
    pressKey(session, "End", 0x23);
    const Shown cut = waitForPage(session, first.drawn);
    EXPECT_EQ(cut.message, "The scan on the server has changed since the page opened it");
    EXPECT_EQ(evaluate(session, "document.body.dataset.drawn ? 'drawn' : 'none'"), "none");
}

} // namespace

// Answers that stop short of the length their headers promise, from the test's own server: the
// index, the scan's header, the first screen's lines, and the lines of a later screen.
TEST_F(ViewPageTest, AnswerCutShortGivesAMessageAndNoPicture) {
    serveCutting();
    roll("roll.velm", LAYOUTS[1]);
    struct Case {
        const char* what;
        AnswerRule rule;
        bool afterFirstScreen;
    };
    const Case cases[] = {
        {"index", {"/roll.velmidx", ""}, false},
        {"header", {"/roll.velm", "open"}, false},
        {"first screen", {"/roll.velm", "screen"}, false},
        {"jump to the end", {"/roll.velm", "screen"}, true},
    };
    for (const Case& one : cases) {
        setAnswerRule(cutter, one.afterFirstScreen ? AnswerRule{} : one.rule);
        const int cutBefore = cutter.cut;
        const std::string session = open(cutterUrl("page/view.html?scan=../roll.velm&zoom=1"));
        std::string before;
        if (one.afterFirstScreen) {
            const Shown first = waitForPage(session);
            ASSERT_FALSE(first.drawn.empty()) << first.message;
            before = first.drawn;
            setAnswerRule(cutter, one.rule);
            pressKey(session, "End", 0x23);
        }
        const Shown shown = waitForPage(session, before);
        EXPECT_EQ(shown.message, "The server's answer was cut short") << one.what;
        EXPECT_EQ(evaluate(session, "document.body.dataset.drawn ? 'drawn' : 'none'"), "none")
            << one.what;
        EXPECT_GT(cutter.cut, cutBefore) << one.what;
    }
}

// The strip's rows under the screen are drawn from the lines fetched for it: every request of the
// strip's own is cut short, and those rows still come, each the 4:1 row velm render draws,
// narrowed to the strip's columns.
TEST_F(ViewPageTest, StripRowsUnderTheScreenComeFromItsLines) {
    serveCutting();
    setAnswerRule(cutter, {"/roll.velm", "strip"});
    const std::string scan = roll("roll.velm", LAYOUTS[0]);
    const std::string session =
        open(cutterUrl("page/view.html?scan=../roll.velm&zoom=1&line=3000"));
    const Shown shown = waitForPage(session);
    ASSERT_EQ(shown.drawn, "1,3000,0") << shown.message;
    // "height width rows; k:grey,grey,...;..." once the strip has rows.
    const std::string answer = evaluate(
        session, "new Promise((done) => { const look = () => { const s = rollPage.strip; "
                 "const rows = s.rows.map((r, k) => r && k + ':' + r.join(',')).filter((r) => r); "
                 "rows.length ? done(s.rows.length + ' ' + s.width + ';' + rows.join(';')) : "
                 "setTimeout(look, 20); }; look(); })");
    std::istringstream parts(answer);
    std::uint32_t height = 0;
    std::uint32_t width = 0;
    parts >> height >> width;
    ASSERT_GT(height, 0u) << answer;
    const std::uint32_t rows = (6000 + 3) / 4;
    std::string row;
    std::getline(parts, row, ';');
    int seen = 0;
    for (; std::getline(parts, row, ';'); ++seen) {
        const std::uint32_t k = static_cast<std::uint32_t>(std::stoul(row));
        const std::uint32_t stripRow = std::min(rows - 1, k * rows / height);
        EXPECT_GE(stripRow * 4, 3000u) << k;
        EXPECT_LE(stripRow * 4 + 4, 3000 + shown.canvas.height) << k;
        const fs::path png = dir / "strip.png";
        ASSERT_EQ(velm({"render", scan, "--zoom", "4", "--from", std::to_string(stripRow), "--rows",
                        "1", "--width", std::to_string(width), "-o", png.string(), "--force"})
                      .exitCode,
                  0);
        const Picture rendered = readPng(png);
        std::string expected = std::to_string(k) + ":";
        for (std::uint32_t c = 0; c < 64; ++c) {
            const std::uint32_t from = c * width / 64;
            const std::uint32_t to = std::max(from + 1, (c + 1) * width / 64);
            std::uint32_t sum = 0;
            for (std::uint32_t x = from; x < to; ++x) {
                sum += rendered.grey[x];
            }
            expected +=
                (c > 0 ? "," : "") + std::to_string((2 * sum + (to - from)) / (2 * (to - from)));
        }
        EXPECT_EQ(row, expected);
    }
    EXPECT_GT(seen, 0);
    EXPECT_GT(cutter.cut, 0) << "the strip's own requests should have been made and cut";
}

// A scan dropped on the page opens; then a wheel notch, a middle-button drag and a click on the
// strip each move the picture as the viewer moves it, drawn as velm render draws the rows.
TEST_F(ViewPageTest, DropWheelDragAndStripMoveThePictureAsTheViewerDoes) {
    const std::string scan = roll("roll.velm", LAYOUTS[1]);
    const std::string session = open("file://" + (site / "page" / "view.html").string());
    waitForPicker(session);
    // The File as the picker gives it, from an input of the test's that the page does not watch.
    evaluate(session, "(() => { const i = document.createElement('input'); i.type = 'file'; "
                      "i.id = 'dropped'; document.body.append(i); return 'ok'; })()");
    pickFile(session, "dropped", scan);
    evaluate(session, "(() => { const t = new DataTransfer(); "
                      "t.items.add(document.getElementById('dropped').files[0]); "
                      "document.getElementById('roll').dispatchEvent(new DragEvent('drop', "
                      "{dataTransfer: t, bubbles: true, cancelable: true})); return 'ok'; })()");
    const Shown dropped = waitForPage(session);
    ASSERT_EQ(dropped.drawn, "4,0,0") << dropped.message;
    expectSamePixels(scan, dropped, "dropped");

    const auto mouse = [&](const std::string& type, int x, int y, const std::string& more) {
        call(browser, "Input.dispatchMouseEvent",
             "{\"type\":\"" + type + "\",\"x\":" + std::to_string(x) +
                 ",\"y\":" + std::to_string(y) + more + "}",
             session);
    };
    // One notch towards the user: 120 screen pixels down the roll, 480 lines at 4:1.
    mouse("mouseWheel", 200, 300, ",\"deltaX\":0,\"deltaY\":120");
    const Shown wheeled = waitForPage(session, dropped.drawn);
    EXPECT_EQ(wheeled.drawn, "4,120,0");
    expectSamePixels(scan, wheeled, "after the wheel");

    // The picture follows the pointer: dragged 50 pixels up, it shows 50 rows further down.
    mouse("mousePressed", 200, 300, ",\"button\":\"middle\",\"buttons\":4,\"clickCount\":1");
    mouse("mouseMoved", 200, 250, ",\"button\":\"middle\",\"buttons\":4");
    mouse("mouseReleased", 200, 250, ",\"button\":\"middle\",\"buttons\":0,\"clickCount\":1");
    const Shown dragged = waitForPage(session, wheeled.drawn);
    EXPECT_EQ(dragged.drawn, "4,170,0");
    expectSamePixels(scan, dragged, "after the drag");

    // A click on the strip centres the screen on the line at that height of the whole roll.
    const int stripHeight = static_cast<int>(dragged.canvas.height);
    const int clickY = stripHeight / 2;
    mouse("mousePressed", BROWSER_WIDTH - 32, 33 + clickY,
          ",\"button\":\"left\",\"buttons\":1,\"clickCount\":1");
    mouse("mouseReleased", BROWSER_WIDTH - 32, 33 + clickY,
          ",\"button\":\"left\",\"buttons\":0,\"clickCount\":1");
    const Shown jumped = waitForPage(session, dragged.drawn);
    const double line = std::floor(double(clickY) / stripHeight * 6000 - stripHeight * 4 / 2.0);
    EXPECT_EQ(jumped.drawn, "4," + std::to_string(int(line) / 4) + ",0");
    expectSamePixels(scan, jumped, "after the click on the strip");
}

// A local scan is read again as its lines come on screen: one cut short on disk after the page
// opened it gives a message, never a picture of other bytes.
TEST_F(ViewPageTest, ScanChangedOnDiskAfterOpeningGivesAMessageAndNoPicture) {
    const std::string scan = roll("roll.velm", LAYOUTS[0]);
    const Shown first = openFromDisk(scan, "?zoom=1");
    ASSERT_EQ(first.drawn, "1,0,0") << first.message;
    fs::resize_file(scan, fs::file_size(scan) / 2);
    pressKey(lastSession, "End", 0x23);
    const Shown cut = waitForPage(lastSession, first.drawn);
    EXPECT_EQ(cut.message, "The scan can no longer be read from disk: it has changed or gone "
                           "since the page opened it");
    EXPECT_EQ(evaluate(lastSession, "document.body.dataset.drawn ? 'drawn' : 'none'"), "none");
}

// A scan opened while the lines of the one before are still on their way: those lines, when
// they come, are dropped, and the picture stays the new scan's.
TEST_F(ViewPageTest, AnOpenOvertakenByAnotherGivesWayToIt) {
    serveCutting();
    roll("slow.velm", LAYOUTS[2]);
    const std::string scan = roll("other.velm", LAYOUTS[1]);
    setAnswerRule(cutter, {"/slow.velm", "screen", false, 1500});
    const std::string session = open(cutterUrl("page/view.html?scan=../slow.velm&zoom=1"));
    waitForPicker(session);
    ASSERT_EQ(evaluate(session, "new Promise((done) => { const look = () => "
                                "document.title.startsWith('slow.velm') ? done('opened') : "
                                "setTimeout(look, 10); look(); })"),
              "opened");
    pickFile(session, "file", scan);
    const Shown shown = waitForPage(session);
    expectSamePixels(scan, shown, "the later scan");
    usleep(2'500'000); // the first scan's lines have come by now
    Shown later;
    later.drawn = evaluate(session, "document.body.dataset.drawn || ''");
    later.message = evaluate(session, "document.body.dataset.message || ''");
    later.canvas = canvasGrey(session);
    EXPECT_EQ(later.message, "");
    expectSamePixels(scan, later, "once the first scan's lines came");
}
