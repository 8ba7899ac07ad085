// Resident memory of the viewer while the largest twin-array scan is shown on the headless screen
// (client 1920 x 1080), after scrolling it from end to end at zoom 4 and again at zoom 1, so that
// every page of the file has been read. The limit: the file, 4 bytes per line of index, the ring
// at that zoom and 16 MiB for everything else. The file is written by a child process, so that
// nothing of the writing is counted here.
#include "app/main_window.h"
#include "app/viewer_state.h"
#include "bench/bench_data.h"
#include "navigation/zoom.h"
#include "platform/posix/headless/headless.h"
#include "platform/posix/posix_platform.h"
#include "scan/scan_format.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int CLIENT_WIDTH = 1920;
constexpr int CLIENT_HEIGHT = 1080;
constexpr std::uint64_t MIB = std::uint64_t{1} << 20;
constexpr std::uint64_t ALLOWANCE = 16 * MIB;

const DemoSettings TWIN = {MAX_SCAN_LINES, MAX_SCAN_WIDTH, DemoLayout::TwinArray, 1};

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM"), or 0.
std::uint64_t statusBytes(const char* field) {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) {
        return 0;
    }
    char line[256];
    std::uint64_t kib = 0;
    const std::size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, field, length) == 0 && line[length] == ':') {
            kib = std::strtoull(line + length + 1, nullptr, 10);
            break;
        }
    }
    std::fclose(status);
    return kib * 1024;
}

// Writes the roll in a child process; the path, or "" on failure.
std::string writeInChild() {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        return "";
    }
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        std::string path;
        const bool written = writeDemoFile(TWIN, path);
        if (written) {
            (void)!write(pipeEnds[1], path.c_str(), path.size());
        }
        _exit(written ? 0 : 1);
    }
    close(pipeEnds[1]);
    char path[256] = {};
    std::size_t used = 0;
    ssize_t got = 0;
    while (child > 0 && used < sizeof path - 1 &&
           (got = read(pipeEnds[0], path + used, sizeof path - 1 - used)) > 0) {
        used += static_cast<std::size_t>(got);
    }
    close(pipeEnds[0]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        return "";
    }
    return path;
}

// What the viewer may hold once it shows one screen of the roll again.
constexpr std::uint64_t STEADY_LIMIT = std::uint64_t{48} << 20;

struct Reading {
    std::uint32_t zoom;
    std::uint64_t resident;
    std::uint64_t ringBytes;
    bool shown; // in a 1920 x 1080 client, from a ring bitmap
};

std::vector<Reading> readings;

// Open, End and Home, before any scrolling: the resident size at each, and the peak over them.
struct Glance {
    std::uint64_t firstPicture;
    std::uint64_t atEnd;
    std::uint64_t steady; // back at Home
    std::uint64_t peak;
};
Glance glance{};

// One page down per step until the last line is on show; then the resident size is read. The
// first pass runs at zoom 4 from the first line; the second zooms in to 1 and starts again from
// the first line.
void pageToEnd(int pass) {
    const ScrollBarState bar = headless::bar(SB_VERT);
    headless::clearMessages();
    if (bar.pos < bar.max - static_cast<int>(bar.page) + 1) {
        headless::pressKey(VK_NEXT);
        headless::addStep([pass] { pageToEnd(pass); });
        return;
    }
    const std::uint64_t ring = std::uint64_t{viewerState.ringWidth} * viewerState.ringHeight * 4;
    const bool shown = viewerState.ringBitmap != nullptr &&
                       headless::clientWidth() == CLIENT_WIDTH &&
                       headless::clientHeight() == CLIENT_HEIGHT;
    readings.push_back({viewerState.zoom, statusBytes("VmRSS"), ring, shown});
    if (pass == 0) {
        for (std::uint32_t zoom = ZOOM_INITIAL; zoom > ZOOM_MIN; --zoom) {
            headless::pressKey(VK_ADD);
        }
        headless::pressKey(VK_HOME);
        headless::addStep([] { pageToEnd(1); });
    }
}

} // namespace

int main() {
    const std::string path = writeInChild();
    if (path.empty()) {
        std::fprintf(stderr, "bench_memory: the demo roll could not be written\n");
        return 1;
    }
    const std::uint64_t before = statusBytes("VmRSS");

    resetViewerState();
    headless::Options options;
    options.width = CLIENT_WIDTH + SCROLL_BAR_THICKNESS;
    options.height = CLIENT_HEIGHT + SCROLL_BAR_THICKNESS; // both bars at every zoom
    headless::reset(options);
    const char* argv[] = {"dulcivane", path.c_str()};
    setCommandLine(2, argv);

    std::uint32_t fileSize = 0;
    std::uint32_t lines = 0;
    headless::setScript({[&fileSize, &lines] {
        fileSize = viewerState.fileSize;
        lines = viewerState.imageHeight;
        glance.firstPicture = statusBytes("VmRSS");
        headless::pressKey(VK_END);
        headless::addStep([] {
            glance.atEnd = statusBytes("VmRSS");
            headless::pressKey(VK_HOME);
            headless::addStep([] {
                glance.steady = statusBytes("VmRSS");
                glance.peak = statusBytes("VmHWM");
                pageToEnd(0);
            });
        });
    }});
    (void)runMainWindow(GetModuleHandleA(nullptr));
    unlink(path.c_str());

    if (lines != MAX_SCAN_LINES || readings.size() != 2) {
        std::fprintf(stderr, "bench_memory: the roll was not shown and scrolled (%u lines)\n",
                     lines);
        return 1;
    }
    std::printf("file %.1f MiB, %u lines, resident before the viewer started %.1f MiB\n",
                static_cast<double>(fileSize) / MIB, lines, static_cast<double>(before) / MIB);
    std::printf("%-44s %12s %12s %7s\n", "resident after opening, End and Home", "figure", "limit",
                "ratio");
    const double steadyRatio =
        static_cast<double>(glance.steady) / static_cast<double>(STEADY_LIMIT);
    bool met = glance.steady <= STEADY_LIMIT;
    std::printf("%-44s %8.1f MiB\n", "first picture",
                static_cast<double>(glance.firstPicture) / MIB);
    std::printf("%-44s %8.1f MiB\n", "End", static_cast<double>(glance.atEnd) / MIB);
    std::printf("%-44s %8.1f MiB %8.1f MiB %6.2fx %s\n", "Home again (steady)",
                static_cast<double>(glance.steady) / MIB, static_cast<double>(STEADY_LIMIT) / MIB,
                steadyRatio, met ? "met" : "NOT MET");
    std::printf("%-44s %8.1f MiB\n", "peak (VmHWM) over the three",
                static_cast<double>(glance.peak) / MIB);
    std::printf("%-44s %12s %12s %7s\n", "resident after scrolling end to end", "figure", "limit",
                "ratio");
    for (const Reading& reading : readings) {
        const std::uint64_t limit =
            std::uint64_t{fileSize} + std::uint64_t{4} * lines + reading.ringBytes + ALLOWANCE;
        const double ratio = static_cast<double>(reading.resident) / static_cast<double>(limit);
        const bool ok = reading.shown && reading.resident <= limit;
        met = met && ok;
        char label[64];
        std::snprintf(label, sizeof label, "zoom %u (ring %.1f MiB)", reading.zoom,
                      static_cast<double>(reading.ringBytes) / MIB);
        std::printf("%-44s %8.1f MiB %8.1f MiB %6.2fx %s\n", label,
                    static_cast<double>(reading.resident) / MIB, static_cast<double>(limit) / MIB,
                    ratio, ok ? "met" : "NOT MET");
    }
    std::printf("peak resident (VmHWM) %.1f MiB\n",
                static_cast<double>(statusBytes("VmHWM")) / MIB);
    return met ? 0 : 2;
}
