// The roll page (view.html) in headless Chromium with the largest twin-array roll: over HTTP from
// nginx, the first picture after the page starts loading, a jump to the roll's end, the bytes
// nginx sent for that screen beside the bytes of its lines, and the renderers' resident memory;
// from disk, the page's validation (read in slices, walked as the viewer walks) beside velm check
// of the same file, medians of several opens, and the page's memory beside the scan's size. A
// plain program.
#include "bench/bench_data.h"
#include "bench/bench_process.h"
#include "scan/index_file.h"
#include "scan/scan_format.h"
#include "tests/support/browser.h"
#include "tests/support/web_server.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const DemoSettings TWIN = {MAX_SCAN_LINES, MAX_SCAN_WIDTH, DemoLayout::TwinArray, 1};
constexpr double FIRST_PICTURE_GOAL_MS = 2000;
constexpr double JUMP_GOAL_MS = 1000;
constexpr double BYTES_GOAL = 2.0;
constexpr double VALIDATION_GOAL = 3.0;
constexpr int LOCAL_OPENS = 5; // from disk, each beside a velm check of its own

struct Page {
    Browser* browser;
    std::string target;
    std::string session;
};

Page openPage(Browser& browser, const std::string& url) {
    Page page{&browser, "", ""};
    page.target = field(call(browser, "Target.createTarget", "{\"url\":" + jsonString(url) + "}"),
                        "targetId");
    page.session = field(call(browser, "Target.attachToTarget",
                              "{\"targetId\":\"" + page.target + "\",\"flatten\":true}"),
                         "sessionId");
    return page;
}

// The value of an expression that gives a string, promises awaited; asked again while the page
// is still replacing the blank one its tab opened with.
std::string evaluate(Page& page, const std::string& expression) {
    const std::string params = "{\"expression\":" + jsonString(expression) +
                               ",\"awaitPromise\":true,\"returnByValue\":true}";
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string value =
            field(call(*page.browser, "Runtime.evaluate", params, page.session), "value");
        if (!value.empty()) {
            return value;
        }
        usleep(50'000);
    }
    return "";
}

// Waits for the page's first screen (or its message); "" on timeout.
const char* const WAIT_FOR_SCREEN =
    "new Promise((done) => { const look = () => document.body.dataset.message ? "
    "done('message ' + document.body.dataset.message) : document.body.dataset.drawn ? "
    "done('drawn') : setTimeout(look, 2); look(); })";

// Presses End and waits for its screen: the milliseconds, as the page's clock tells them.
const char* const JUMP_TO_END =
    "new Promise((done) => { const before = document.body.dataset.drawn; "
    "const start = performance.now(); window.dispatchEvent(new KeyboardEvent('keydown', "
    "{code: 'End', key: 'End'})); const look = () => document.body.dataset.drawn !== before ? "
    "done(String(performance.now() - start)) : setTimeout(look, 1); look(); })";

std::uint32_t indexWord(const std::vector<char>& index, std::size_t offset) {
    std::uint32_t value = 0;
    for (int b = 3; b >= 0; --b) {
        value = value << 8 | static_cast<std::uint8_t>(index[offset + static_cast<std::size_t>(b)]);
    }
    return value;
}

// The bytes of the lines shown by rows top to top + rows - 1 at zoom 4, by the index.
double screenLineBytes(const std::vector<char>& index, std::uint64_t scanSize, std::uint32_t top,
                       std::uint32_t rows) {
    const std::uint32_t lines = indexWord(index, INDEX_OFFSET_LINE_COUNT);
    const std::uint32_t first = std::min(lines, top * 4);
    const std::uint32_t end = std::min(lines, (top + rows) * 4);
    const auto at = [&](std::uint32_t line) {
        return line >= lines ? scanSize : indexWord(index, INDEX_HEAD_SIZE + 4 * line);
    };
    return double(at(end) - at(first));
}

// nginx's bytes for answers marked purpose, from line skip of its access log on.
double loggedBytes(const fs::path& log, std::size_t skip, const std::string& purpose,
                   std::size_t& lines) {
    std::ifstream in(log);
    std::string line;
    double bytes = 0;
    lines = 0;
    for (; std::getline(in, line); ++lines) {
        if (lines >= skip && line.find("\"" + purpose + "\"") != std::string::npos) {
            std::istringstream words(line);
            std::string method, uri, status;
            double sent = 0;
            words >> method >> uri >> status >> sent;
            bytes += sent;
        }
    }
    return bytes;
}

pid_t parentOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) {
        return 0;
    }
    std::istringstream rest(text.substr(close + 2));
    std::string state;
    pid_t parent = 0;
    rest >> state >> parent;
    return parent;
}

bool descendsFrom(pid_t pid, pid_t ancestor) {
    for (int depth = 0; pid > 1 && depth < 16; ++depth) {
        pid = parentOf(pid);
        if (pid == ancestor) {
            return true;
        }
    }
    return false;
}

// The resident memory of the page's own renderer process (the page and its worker), in bytes: the
// anonymous memory of the largest of this browser's renderers. Their file-backed pages are
// Chromium's own code, shared by all; the others are the blank tab and a spare renderer.
double rendererMemory(pid_t browser) {
    double bytes = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos ||
            !descendsFrom(std::stoi(name), browser)) {
            continue;
        }
        std::ifstream commandLine(entry.path() / "cmdline");
        const std::string text((std::istreambuf_iterator<char>(commandLine)), {});
        if (text.find("--type=renderer") == std::string::npos) {
            continue;
        }
        std::ifstream status(entry.path() / "status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("RssAnon:", 0) == 0) {
                bytes = std::max(bytes, std::stod(line.substr(8)) * 1024);
            }
        }
    }
    return bytes;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// One open of the scan from disk through the page's file picker, in a new tab.
struct LocalOpen {
    Page page;
    std::string opened; // "drawn", or the page's message
    double seconds;     // from the file being picked to the first screen
    double validateMs;  // the page's validation, reading the slices included
    double walkMs;      // the walk over the slices alone
};

LocalOpen openFromDisk(Browser& browser, const fs::path& page, const fs::path& scan) {
    LocalOpen open{openPage(browser, "file://" + page.string()), "", 0, 0, 0};
    evaluate(open.page, "document.body.dataset.ready || ''");
    const std::string input =
        field(call(browser, "Runtime.evaluate",
                   "{\"expression\":\"document.getElementById('file')\"}", open.page.session),
              "objectId");
    const auto picked = std::chrono::steady_clock::now();
    call(browser, "DOM.setFileInputFiles",
         "{\"files\":[" + jsonString(scan.string()) + "],\"objectId\":" + jsonString(input) + "}",
         open.page.session);
    open.opened = evaluate(open.page, WAIT_FOR_SCREEN);
    open.seconds = secondsSince(picked);
    const auto pageFigure = [&](const char* name) {
        return std::stod("0" + evaluate(open.page, std::string("String(window.rollPage.roll ? "
                                                               "window.rollPage.roll.") +
                                                       name + " : '')"));
    };
    open.validateMs = pageFigure("validateMs");
    open.walkMs = pageFigure("walkMs");
    return open;
}

struct Row {
    std::string what;
    double figure;
    double limit;
    double goal;
    std::string unit;
};

bool report(const std::vector<Row>& rows) {
    bool met = true;
    std::printf("\n%-58s %12s %12s %7s %6s\n", "figure", "value", "limit", "ratio", "goal");
    for (const Row& row : rows) {
        const double ratio = row.figure / row.limit;
        const bool ok = ratio <= row.goal;
        met = met && ok;
        std::printf("%-58s %10.1f %s %10.1f %s %7.2f %6.2f %s\n", row.what.c_str(), row.figure,
                    row.unit.c_str(), row.limit, row.unit.c_str(), ratio, row.goal,
                    ok ? "met" : "NOT MET");
    }
    return met;
}

} // namespace

int main() {
    const std::string chromium = findOnPath("chromium");
    const std::string nginx = access("/usr/sbin/nginx", X_OK) == 0 ? "/usr/sbin/nginx" : "";
    if (chromium.empty() || nginx.empty()) {
        std::fputs("bench_view_page: chromium and nginx are needed (scripts/install-deps)\n",
                   stderr);
        return 1;
    }
    std::string scan;
    if (!writeDemoFile(TWIN, scan)) {
        return 1;
    }
    std::string folder = (fs::temp_directory_path() / "bench-view-page-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) {
        return 1;
    }
    const fs::path dir = folder;
    const fs::path site = dir / "site";
    fs::create_directories(site);
    fs::permissions(dir, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec |
                             fs::perms::group_read | fs::perms::group_exec);
    fs::copy(ROLL_PAGE_DIR, site, fs::copy_options::recursive);
    const fs::path served = site / "roll.velm";
    fs::rename(scan, served);
    fs::permissions(served, fs::perms::others_read, fs::perm_options::add);
    double peakBytes = 0;
    const double indexSeconds = timeProgram(VELM_EXECUTABLE, {"index", served.string()}, peakBytes);
    const double checkSeconds = timeProgram(VELM_EXECUTABLE, {"check", served.string()}, peakBytes);
    std::ifstream indexFile(site / "roll.velmidx", std::ios::binary);
    const std::vector<char> index((std::istreambuf_iterator<char>(indexFile)), {});
    const std::uint64_t scanSize = fs::file_size(served);
    std::printf("roll: %s, %.1f MiB; index %.1f MiB, made in %.2f s; velm check %.3f s\n",
                served.c_str(), double(scanSize) / 1048576, double(index.size()) / 1048576,
                indexSeconds, checkSeconds);

    WebServer server;
    Browser browser;
    std::vector<Row> rows;
    int status = 1;
    if (indexSeconds >= 0 && checkSeconds >= 0 &&
        startWebServer(server, nginx, NGINX_CONFIG, site, dir / "nginx") &&
        startBrowser(browser, chromium, dir / "profile", false)) {
        // Over HTTP: the first picture, then a jump to the end and what it fetched.
        const std::string base = "http://127.0.0.1:" + std::to_string(server.port) + "/";
        Page remote = openPage(browser, base + "view.html?scan=roll.velm");
        const std::string first = evaluate(remote, WAIT_FOR_SCREEN);
        const double firstMs =
            std::stod("0" + evaluate(remote, "String(window.rollPage.firstDrawnMs || '')"));
        usleep(500'000); // let the strip's first samples come, as a user would
        std::size_t logLines = 0;
        loggedBytes(server.state / "access.log", 0, "screen", logLines);
        const double jumpMs = std::stod("0" + evaluate(remote, JUMP_TO_END));
        usleep(200'000); // the access log is written as each answer ends
        std::size_t seen = 0;
        const double sent = loggedBytes(server.state / "access.log", logLines, "screen", seen);
        const std::string drawn = evaluate(remote, "document.body.dataset.drawn");
        const std::uint32_t rowsShown = static_cast<std::uint32_t>(
            std::stoul("0" + evaluate(remote, "String(document.getElementById('roll').height)")));
        const std::uint32_t top =
            static_cast<std::uint32_t>(std::stoul("0" + drawn.substr(drawn.find(',') + 1)));
        const double lineBytes = screenLineBytes(index, scanSize, top, rowsShown);
        usleep(3'000'000); // the strip goes on refining: memory once it has
        const double memory = rendererMemory(browser.pid);
        std::printf("over HTTP: %s, first picture %.0f ms after the page began loading; End "
                    "drawn in %.0f ms (rows %u.., %u rows); nginx sent %.0f bytes for it, its "
                    "lines are %.0f bytes; the page's renderer holds %.1f MiB\n",
                    first.c_str(), firstMs, jumpMs, top, rowsShown, sent, lineBytes,
                    memory / 1048576);
        rows.push_back({"first picture over HTTP (ms after the page began loading)", firstMs,
                        FIRST_PICTURE_GOAL_MS, 1.0, "ms"});
        rows.push_back({"jump to the end drawn (ms from End)", jumpMs, JUMP_GOAL_MS, 1.0, "ms"});
        rows.push_back({"bytes sent for the end's screen / its lines' bytes", sent, lineBytes,
                        BYTES_GOAL, "B "});
        rows.push_back({"page's renderer, anonymous resident memory / the scan's size",
                        memory / 1048576, double(scanSize) / 1048576, 1.0, "MiB"});
        call(browser, "Target.closeTarget", "{\"targetId\":\"" + remote.target + "\"}");

        // From disk, through the picker, several times: reading and validation in the worker,
        // each open beside a velm check just before it, the figures their medians.
        std::vector<double> checkMs, validateMs, walkMs;
        LocalOpen local{};
        for (int open = 0; open < LOCAL_OPENS; ++open) {
            if (open > 0) {
                call(browser, "Target.closeTarget", "{\"targetId\":\"" + local.page.target + "\"}");
            }
            checkMs.push_back(1000 *
                              timeProgram(VELM_EXECUTABLE, {"check", served.string()}, peakBytes));
            local = openFromDisk(browser, site / "view.html", served);
            validateMs.push_back(local.validateMs);
            walkMs.push_back(local.walkMs);
            std::printf("from disk: %s %.2f s after the file was picked; validation %.0f ms "
                        "(%.2f x velm check's %.0f ms just before), of which the walk over the "
                        "slices %.0f ms\n",
                        local.opened.c_str(), local.seconds, local.validateMs,
                        local.validateMs / checkMs.back(), checkMs.back(), local.walkMs);
        }
        usleep(3'000'000); // the strip goes on refining: memory once it has
        const double localMemory = rendererMemory(browser.pid);
        std::printf("from disk, medians of %d: validation %.0f ms, the walk %.0f ms, velm check "
                    "%.0f ms; the page's renderer holds %.1f MiB after the last\n",
                    LOCAL_OPENS, median(validateMs), median(walkMs), median(checkMs),
                    localMemory / 1048576);
        rows.push_back({"validation from disk, reads included / velm check (ms)",
                        median(validateMs), median(checkMs), VALIDATION_GOAL, "ms"});
        rows.push_back({"validation's walk in the page / velm check (ms)", median(walkMs),
                        median(checkMs), VALIDATION_GOAL, "ms"});
        rows.push_back({"page's renderer from disk, anonymous resident memory / scan's size",
                        localMemory / 1048576, double(scanSize) / 1048576, 1.0, "MiB"});
        status = report(rows) ? 0 : 2;
    } else {
        std::fputs("bench_view_page: velm, nginx or chromium would not start\n", stderr);
    }
    stopBrowser(browser);
    stopWebServer(server);
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return status;
}
