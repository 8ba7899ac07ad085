// The page velm tiles writes, opened from disk in a headless Chromium without a network: it waits
// for the page to say its first screen is drawn, then compares a screenshot with velm render.
// Chromium is driven over its debugging pipe (JSON messages ending in NUL on fds 3 and 4).
#include "tests/velm/velm_runner.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int SCREEN_WIDTH = 800;
constexpr int SCREEN_HEIGHT = 600;
constexpr auto ANSWER_TIMEOUT = std::chrono::seconds(60);

std::string findOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "";
    for (std::size_t start = 0; start <= folders.size();) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        const fs::path candidate = fs::path(folders.substr(start, end - start)) / name;
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate.string();
        }
        start = end + 1;
    }
    return "";
}

struct Browser {
    pid_t pid = -1;
    int commands = -1; // our end of Chromium's fd 3
    int answers = -1;  // our end of Chromium's fd 4
    std::string unread;
    int lastId = 0;
};

// Starts Chromium with a new empty profile; as root only without its sandbox, which refuses root.
// Where the kernel lets us, it runs in a network namespace of its own, with no network at all.
bool startBrowser(Browser& browser, const std::string& chromium, const fs::path& profile) {
    int toBrowser[2];
    int fromBrowser[2];
    if (pipe(toBrowser) != 0 || pipe(fromBrowser) != 0) {
        return false;
    }
    std::vector<std::string> arguments;
    const bool root = geteuid() == 0;
    const std::string unshare = findOnPath("unshare");
    if (root && !unshare.empty() && std::system("unshare -n true 2>/dev/null") == 0) {
        arguments = {unshare, "-n"};
    }
    arguments.insert(
        arguments.end(),
        {chromium, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
         "--disable-background-networking", "--disable-component-update", "--disable-sync",
         "--remote-debugging-pipe", "--user-data-dir=" + profile.string(),
         "--window-size=" + std::to_string(SCREEN_WIDTH) + "," + std::to_string(SCREEN_HEIGHT)});
    if (root) {
        arguments.push_back("--no-sandbox");
    }
    arguments.push_back("about:blank");
    browser.pid = fork();
    if (browser.pid == 0) {
        // Move both ends out of the way first, so that fds 3 and 4 are free to take them.
        const int in = fcntl(toBrowser[0], F_DUPFD, 10);
        const int out = fcntl(fromBrowser[1], F_DUPFD, 10);
        dup2(in, 3);
        dup2(out, 4);
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, 1);
        dup2(quiet, 2);
        // Only the pipe is passed on: Chromium takes a stray inherited descriptor for its own.
        for (int fd = 5; fd < 1024; ++fd) {
            close(fd);
        }
        std::vector<char*> argv;
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(toBrowser[0]);
    close(fromBrowser[1]);
    browser.commands = toBrowser[1];
    browser.answers = fromBrowser[0];
    return browser.pid > 0;
}

// Asks Chromium to close, so that it takes its helper processes with it; kills it if it will not.
void stopBrowser(Browser& browser) {
    if (browser.pid > 0) {
        const std::string closing = "{\"id\":0,\"method\":\"Browser.close\"}";
        (void)!write(browser.commands, closing.c_str(), closing.size() + 1); // killed below anyway
        for (int wait = 0; wait < 50; ++wait) {
            if (waitpid(browser.pid, nullptr, WNOHANG) == browser.pid) {
                browser.pid = -1;
                break;
            }
            usleep(100'000);
        }
    }
    if (browser.pid > 0) {
        kill(browser.pid, SIGKILL);
        waitpid(browser.pid, nullptr, 0);
        browser.pid = -1;
    }
    if (browser.commands >= 0) {
        close(browser.commands);
        close(browser.answers);
        browser.commands = browser.answers = -1;
    }
}

// The string value of the first "key":"..." in a message (the values asked for hold no quotes).
std::string field(const std::string& message, const std::string& key) {
    const std::string marker = "\"" + key + "\":\"";
    const std::size_t at = message.find(marker);
    if (at == std::string::npos) {
        return "";
    }
    const std::size_t start = at + marker.size();
    return message.substr(start, message.find('"', start) - start);
}

// Sends one command and returns its answer, passing over the events in between; "" on timeout.
std::string call(Browser& browser, const std::string& method, const std::string& params,
                 const std::string& session = "") {
    const int id = ++browser.lastId;
    std::string message =
        "{\"id\":" + std::to_string(id) + ",\"method\":\"" + method + "\",\"params\":" + params;
    message += session.empty() ? "}" : ",\"sessionId\":\"" + session + "\"}";
    message.push_back('\0');
    if (write(browser.commands, message.data(), message.size()) !=
        static_cast<ssize_t>(message.size())) {
        return "";
    }
    const std::string answerStart = "{\"id\":" + std::to_string(id) + ",";
    const auto deadline = std::chrono::steady_clock::now() + ANSWER_TIMEOUT;
    while (std::chrono::steady_clock::now() < deadline) {
        for (std::size_t end = browser.unread.find('\0'); end != std::string::npos;
             end = browser.unread.find('\0')) {
            std::string one = browser.unread.substr(0, end);
            browser.unread.erase(0, end + 1);
            if (one.rfind(answerStart, 0) == 0) {
                return one;
            }
        }
        pollfd ready{browser.answers, POLLIN, 0};
        char buffer[65536];
        if (poll(&ready, 1, 1000) > 0) {
            const ssize_t got = read(browser.answers, buffer, sizeof buffer);
            if (got <= 0) {
                return "";
            }
            browser.unread.append(buffer, static_cast<std::size_t>(got));
        }
    }
    return "";
}

Bytes decodeBase64(const std::string& text) {
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    Bytes bytes;
    std::uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        const std::size_t value = alphabet.find(c);
        if (value == std::string::npos) {
            continue; // padding
        }
        bits = bits << 6 | static_cast<std::uint32_t>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes.push_back(static_cast<std::uint8_t>(bits >> count & 0xFF));
        }
    }
    return bytes;
}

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
    ASSERT_EQ(shot.width, std::uint32_t{SCREEN_WIDTH});
    ASSERT_GT(shot.height, 100u); // the window less the browser's own frame
    // The browser smooths the enlarged picture, so only the edges of the holes differ; the next
    // screen down, a screen of another place, is far further off.
    const double atTop = meanDifference(shot, picture, 0);
    const double belowIt = meanDifference(shot, picture, shot.height * 1000 / SCREEN_WIDTH);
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

    const int x = SCREEN_WIDTH - 12;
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
