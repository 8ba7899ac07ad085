// The page velm tiles writes, opened from disk in a headless Chromium without a network: it waits
// for the page to say its first screen is drawn, then compares a screenshot with velm render.
#include "tests/support/browser.h"
#include "tests/velm/velm_runner.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Mean difference between the screenshot and the picture fitted to the screen's width from
// picture row top on, sampled at each screen pixel's centre.
double meanDifference(const Picture& shot, const Picture& picture, std::uint32_t top) {
    const double scale = double(picture.width) / shot.width;
    double sum = 0;
    for (std::uint32_t y = 0; y < shot.height; ++y) {
        const auto row = std::min<std::uint32_t>(
            top + static_cast<std::uint32_t>((y + 0.5) * scale), picture.height - 1);
        for (std::uint32_t x = 0; x < shot.width; ++x) {
            const auto column = static_cast<std::uint32_t>((x + 0.5) * scale);
            sum += std::abs(int(shot.grey[std::size_t{y} * shot.width + x]) -
                            int(picture.grey[std::size_t{row} * picture.width + column]));
        }
    }
    return sum / (double(shot.width) * shot.height);
}

// Opens the page in a new tab of the browser and waits until its first screen is drawn; the
// session to talk to that tab, and the page's title and bounds ("not drawn" when it never is).
struct OpenedPage {
    std::string session;
    std::string drawn;
};

OpenedPage openDrawnPage(Browser& browser, const fs::path& page) {
    const std::string target =
        field(call(browser, "Target.createTarget", "{\"url\":\"file://" + page.string() + "\"}"),
              "targetId");
    if (target.empty()) {
        return {"", "Chromium gave no page"};
    }
    const std::string session = field(call(browser, "Target.attachToTarget",
                                           "{\"targetId\":\"" + target + "\",\"flatten\":true}"),
                                      "sessionId");
    // The page's hook: data-drawn once the first screen's tiles are all drawn, and the bounds
    // (left, top, width, in the roll's widths) it shows.
    const std::string waitForDrawn =
        "new Promise((done) => { const start = Date.now(); const look = () => "
        "document.body.dataset.drawn ? done(document.title + '|' + document.body.dataset.bounds) "
        ": Date.now() - start > 30000 ? done('not drawn') : setTimeout(look, 50); look(); })";
    // The page may still be replacing the blank one the target opened with: ask again then.
    std::string answer;
    for (int attempt = 0; attempt < 20 && field(answer, "value").empty(); ++attempt) {
        answer = call(browser, "Runtime.evaluate",
                      "{\"expression\":\"" + waitForDrawn + "\",\"awaitPromise\":true}", session);
        usleep(100'000);
    }
    return {session, field(answer, "value")};
}

class TilesPageTest : public VelmRunner {
  protected:
    void TearDown() override {
        stopBrowser(browser); // before the profile folder goes
        VelmRunner::TearDown();
    }
    Browser browser;
};

TEST_F(TilesPageTest, PageFromDiskShowsTheRollsFirstScreenFittedToTheWidth) {
    const std::string chromium = findOnPath("chromium");
    if (chromium.empty()) {
        GTEST_SKIP() << "chromium is not on PATH (scripts/install-deps installs it)";
    }
    const std::string scan = demo("roll.velm", {"--lines", "6000", "--layout", "twin"});
    const fs::path out = dir / "page";
    const fs::path png = dir / "render.png";
    ASSERT_EQ(velm({"tiles", scan, out.string(), "--zoom", "4"}).exitCode, 0);
    ASSERT_EQ(velm({"render", scan, "--zoom", "4", "-o", png.string()}).exitCode, 0);
    const Picture picture = readPng(png);
    ASSERT_EQ(picture.width, 1000u);

    ASSERT_TRUE(startBrowser(browser, chromium, dir / "profile"));
    const OpenedPage opened = openDrawnPage(browser, out / "index.html");
    const std::string& session = opened.session;
    const std::string& drawn = opened.drawn;
    EXPECT_EQ(drawn, "roll.velm: 4000x6000 twin-array|0,0,1");
    const Bytes shotBytes = decodeBase64(
        field(call(browser, "Page.captureScreenshot", "{\"format\":\"png\"}", session), "data"));
    stopBrowser(browser);
    writeBytes(dir / "shot.png", shotBytes);

    const Picture shot = readPng(dir / "shot.png");
    ASSERT_EQ(shot.width, std::uint32_t{BROWSER_WIDTH});
    ASSERT_GT(shot.height, 100u); // the window less the browser's own frame
    // The browser smooths the enlarged picture, so only the edges of the holes differ; the next
    // screen down, a screen of another place, is far further off.
    const double atTop = meanDifference(shot, picture, 0);
    const double belowIt = meanDifference(shot, picture, shot.height * 1000 / BROWSER_WIDTH);
    EXPECT_LT(atTop, 8.0);
    EXPECT_GT(belowIt, 3 * atTop) << "the top differs by " << atTop;
}

// A roll many times taller than wide has, in place of the corner navigator, a strip beside it as
// tall as the window; a click at its foot brings the roll's end onto the screen.
TEST_F(TilesPageTest, ATallRollHasAStripBesideItThatGoesAlongTheRoll) {
    const std::string chromium = findOnPath("chromium");
    if (chromium.empty()) {
        GTEST_SKIP() << "chromium is not on PATH (scripts/install-deps installs it)";
    }
    const std::string scan = demo("tall.velm", {"--lines", "16000", "--width", "1000"});
    const fs::path out = dir / "page";
    ASSERT_EQ(velm({"tiles", scan, out.string(), "--zoom", "2"}).exitCode, 0);
    ASSERT_TRUE(startBrowser(browser, chromium, dir / "profile"));
    const OpenedPage opened = openDrawnPage(browser, out / "index.html");
    EXPECT_EQ(opened.drawn, "tall.velm: 1000x16000 single|0,0,1");
    const auto evaluate = [&](const std::string& expression) {
        return field(call(browser, "Runtime.evaluate",
                          "{\"expression\":\"String(" + expression + ")\"}", opened.session),
                     "value");
    };
    const std::string strip = "document.getElementById('strip')";
    EXPECT_EQ(evaluate("[document.body.classList.contains('tall'), " + strip +
                       ".clientHeight === window.innerHeight, " + strip +
                       ".getBoundingClientRect().right === window.innerWidth, "
                       "document.querySelector('.navigator') === null]"),
              "true,true,true,true");

    const int x = BROWSER_WIDTH - 12;
    const std::string y = evaluate("window.innerHeight - 1");
    for (const char* type : {"mousePressed", "mouseReleased"}) {
        call(browser, "Input.dispatchMouseEvent",
             std::string("{\"type\":\"") + type + "\",\"x\":" + std::to_string(x) + ",\"y\":" + y +
                 ",\"button\":\"left\",\"clickCount\":1}",
             opened.session);
    }
    // The screen's foot at the roll's foot (8000 rows at zoom 2, 16 widths of 500), and the
    // thumb at the strip's foot.
    const std::string end = "viewer.viewport.getBounds(true)";
    EXPECT_EQ(evaluate("Math.round(100 * (" + end + ".y + " + end + ".height))"), "1600");
    EXPECT_EQ(evaluate("Math.abs(thumb.offsetTop + thumb.offsetHeight - " + strip +
                       ".clientHeight) <= 1"),
              "true");
}

} // namespace
