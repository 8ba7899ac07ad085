// The whole program on the headless screen with a 1920 x 1080 client area: opening a scan up to
// its first picture, and one wheel notch and one page at each zoom. Each figure is printed beside
// a limit measured alone in the same run: parsing plus one full ring render for the opening, and
// a full ring render scaled to the rows one scroll uncovers for the scrolls.
#include "app/main_window.h"
#include "app/viewer_state.h"
#include "bench/bench_data.h"
#include "bench/bench_report.h"
#include "display/row_renderer.h"
#include "navigation/navigation.h"
#include "navigation/zoom.h"
#include "platform/posix/headless/headless.h"
#include "platform/posix/posix_platform.h"
#include "scan/open_scan.h"
#include "scan/scan_file.h"
#include "scan/scan_format.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int CLIENT_WIDTH = 1920;
constexpr int CLIENT_HEIGHT = 1080;
constexpr int PAGE_ROWS = 100;

struct Roll {
    const char* name;
    DemoSettings settings;
    std::string path;
    // The limits read the file through a plain mapping of their own: each program run resets the
    // platform, which releases every kernel view.
    const BYTE* bytes;
    std::uint32_t size;
    std::uint32_t lineLength;
    std::uint32_t lineCount;
};

Roll rolls[] = {
    {"twin 8000x2000000",
     {MAX_SCAN_LINES, MAX_SCAN_WIDTH, DemoLayout::TwinArray, 1},
     {},
     {},
     0,
     0,
     0},
    {"single 2000x2000000", {MAX_SCAN_LINES, 2000, DemoLayout::Single, 1}, {}, {}, 0, 0, 0},
};

// A window area whose client is 1920 x 1080 once the scan is shown at zoom: the vertical bar is
// always there, the horizontal one while the scan is wider than the client at that zoom.
headless::Options optionsFor(const Roll& roll, std::uint32_t zoom) {
    headless::Options options;
    options.width = CLIENT_WIDTH + SCROLL_BAR_THICKNESS;
    const bool horizontalBar = roll.lineLength > static_cast<std::uint32_t>(CLIENT_WIDTH) * zoom;
    options.height = CLIENT_HEIGHT + (horizontalBar ? SCROLL_BAR_THICKNESS : 0);
    return options;
}

std::uint32_t ringWidthAt(const Roll& roll, std::uint32_t zoom) {
    return std::max(roll.lineLength / zoom, static_cast<std::uint32_t>(CLIENT_WIDTH));
}

// Runs the viewer with no file under the given steps; the window closes when they run out.
void runViewer(const headless::Options& options, std::vector<headless::Step> steps) {
    resetViewerState();
    headless::reset(options);
    const char* argv[] = {"dulcivane"};
    setCommandLine(1, argv);
    headless::setScript(std::move(steps));
    (void)runMainWindow(GetModuleHandleA(nullptr));
}

// Opens path in the window as the command line's argument is opened.
void openPath(HWND window, const std::string& path) {
    (void)onCommand(window, WM_COMMAND, CMD_OPEN_PATH, reinterpret_cast<LPARAM>(path.c_str()));
}

// ---- Limits --------------------------------------------------------------------------------

void parseAlone(benchmark::State& state, const Roll* roll) {
    for (auto _ : state) {
        HeldScan scan = openScanBytes(roll->bytes, roll->size);
        benchmark::DoNotOptimize(scan);
        closeScanFile(scan);
    }
}

// A full ring render from the given position, the roll indexed beforehand.
void renderAlone(benchmark::State& state, const Roll* roll, std::uint32_t zoom,
                 std::uint32_t position) {
    const std::uint32_t width = ringWidthAt(*roll, zoom);
    std::vector<std::uint32_t> ring(std::size_t{width} * CLIENT_HEIGHT);
    HeldScan scan = openScanBytes(roll->bytes, roll->size);
    for (auto _ : state) {
        renderRows(position, 0, CLIENT_HEIGHT, width, CLIENT_HEIGHT, roll->lineLength,
                   roll->lineCount, zoom, ring.data());
        benchmark::DoNotOptimize(ring.data());
        benchmark::ClobberMemory();
    }
    closeScanFile(scan);
}

// ---- Figures -------------------------------------------------------------------------------

// Opening a scan and the paint after it, from a window that shows nothing, as after a drop on a
// fresh viewer. Between runs a missing file is opened, which releases the scan and paints grey.
void openToFirstPicture(benchmark::State& state, const Roll* roll) {
    const std::string missing = roll->path + ".missing";
    runViewer(optionsFor(*roll, ZOOM_INITIAL), {[&state, roll, &missing] {
                  const HWND window = headless::window();
                  for (auto _ : state) {
                      openPath(window, missing);
                      (void)UpdateWindow(window);
                      const Clock::time_point start = Clock::now();
                      openPath(window, roll->path);
                      (void)UpdateWindow(window);
                      const Clock::time_point end = Clock::now();
                      state.SetIterationTime(std::chrono::duration<double>(end - start).count());
                  }
                  if (viewerState.imageHeight != roll->lineCount ||
                      headless::clientWidth() != CLIENT_WIDTH ||
                      headless::clientHeight() != CLIENT_HEIGHT) {
                      state.SkipWithError("the scan was not shown in a 1920 x 1080 client area");
                  }
              }});
}

enum class ScrollKind { Wheel, Page };

struct ScrollRun {
    benchmark::State* state;
    ScrollKind kind;
    std::uint32_t zoom;
    int done;
    bool timing;
    Clock::time_point start;
};

// Each step ends the timing of the input the step before injected, then injects the next one.
// Steps run only once the program is idle, so the time covers delivery, the scroll, the render
// of the uncovered rows and their paint.
void scrollStep(ScrollRun& run) {
    if (run.timing) {
        run.state->SetIterationTime(
            std::chrono::duration<double>(Clock::now() - run.start).count());
    }
    headless::clearMessages();
    if (!run.state->KeepRunning()) {
        return; // no more steps: the window closes
    }
    // Down first, from the middle of the roll, then back up.
    const bool down = (run.done / STEPS_EACH_WAY) % 2 == 0;
    ++run.done;
    run.timing = true;
    run.start = Clock::now();
    if (run.kind == ScrollKind::Wheel) {
        headless::wheel(down ? -WHEEL_NOTCH : WHEEL_NOTCH, CLIENT_WIDTH / 2, CLIENT_HEIGHT / 2);
    } else {
        (void)PostMessageA(headless::window(), WM_VSCROLL, down ? SB_PAGEDOWN : SB_PAGEUP, 0);
    }
    headless::addStep([&run] { scrollStep(run); });
}

void scrollAtZoom(benchmark::State& state, const Roll* roll, ScrollKind kind, std::uint32_t zoom) {
    ScrollRun run{&state, kind, zoom, 0, false, {}};
    std::vector<headless::Step> steps;
    steps.push_back([roll] { openPath(headless::window(), roll->path); });
    for (std::uint32_t z = ZOOM_INITIAL; z > zoom; --z) {
        steps.push_back([] { headless::pressKey(VK_ADD); });
    }
    steps.push_back([roll] {
        // To the middle, where the holes are, with the program's own scroll.
        const auto rows = static_cast<std::int32_t>(roll->lineCount / 2 / viewerState.zoom);
        (void)scrollVertBy(headless::window(), -rows);
    });
    steps.push_back([&run, roll] {
        if (viewerState.zoom != run.zoom || headless::clientWidth() != CLIENT_WIDTH ||
            headless::clientHeight() != CLIENT_HEIGHT ||
            viewerState.imageHeight != roll->lineCount) {
            run.state->SkipWithError("the scan is not shown at the zoom in a 1920 x 1080 client");
            while (run.state->KeepRunning()) {
            }
            return;
        }
        scrollStep(run);
    });
    runViewer(optionsFor(*roll, zoom), std::move(steps));
}

// ---- Setup ---------------------------------------------------------------------------------

bool prepare(Roll& roll) {
    if (!writeDemoFile(roll.settings, roll.path)) {
        return false;
    }
    const int descriptor = open(roll.path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (descriptor < 0 || fstat(descriptor, &status) != 0) {
        std::fprintf(stderr, "bench: cannot open %s\n", roll.path.c_str());
        return false;
    }
    roll.size = static_cast<std::uint32_t>(status.st_size);
    void* bytes = mmap(nullptr, roll.size, PROT_READ, MAP_SHARED, descriptor, 0);
    close(descriptor);
    if (bytes == MAP_FAILED) {
        std::fprintf(stderr, "bench: cannot map %s\n", roll.path.c_str());
        return false;
    }
    roll.bytes = static_cast<const BYTE*>(bytes);
    HeldScan scan = openScanBytes(roll.bytes, roll.size);
    const HeldScan parsed = scan;
    closeScanFile(scan);
    if (parsed.error != ScanError::None) {
        std::fprintf(stderr, "bench: the demo roll does not parse: %s\n",
                     scanErrorText(parsed.error));
        return false;
    }
    roll.lineLength = parsed.lineLength;
    roll.lineCount = parsed.lineCount;
    return true;
}

void release(Roll& roll) {
    if (roll.bytes != nullptr) {
        (void)munmap(const_cast<BYTE*>(roll.bytes), roll.size);
    }
    if (!roll.path.empty()) {
        unlink(roll.path.c_str());
    }
}

// Manual timing adds this to a benchmark's name.
std::string manual(const std::string& name) {
    return name + "/manual_time";
}

} // namespace

int main(int argc, char** argv) {
    initializeInterleaved(argc, argv);
    std::vector<Ratio> ratios;
    bool ready = true;
    for (Roll& roll : rolls) {
        ready = ready && prepare(roll);
    }
    if (!ready) {
        for (Roll& roll : rolls) {
            release(roll);
        }
        return 1;
    }

    for (Roll& roll : rolls) {
        const std::string name = roll.name;
        benchmark::RegisterBenchmark(("open to first picture/" + name).c_str(), openToFirstPicture,
                                     &roll)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("parse/" + name).c_str(), parseAlone, &roll)
            ->Unit(benchmark::kMillisecond);
        // The first picture shows the roll's first lines at the first zoom.
        benchmark::RegisterBenchmark(("first ring render/" + name).c_str(), renderAlone, &roll,
                                     ZOOM_INITIAL, 0u)
            ->Unit(benchmark::kMillisecond);
        ratios.push_back({"open to first picture against parse + ring render, " + name,
                          manual("open to first picture/" + name), "parse/" + name, 1.2, 1.0,
                          "first ring render/" + name});
    }

    Roll& twin = rolls[0];
    const std::string twinName = twin.name;
    for (std::uint32_t zoom = ZOOM_MIN; zoom <= ZOOM_MAX; ++zoom) {
        const std::string suffix = "/" + twinName + "/zoom " + std::to_string(zoom);
        benchmark::RegisterBenchmark(("ring render" + suffix).c_str(), renderAlone, &twin, zoom,
                                     twin.lineCount / 2);
        benchmark::RegisterBenchmark(("wheel notch" + suffix).c_str(), scrollAtZoom, &twin,
                                     ScrollKind::Wheel, zoom)
            ->UseManualTime();
        benchmark::RegisterBenchmark(("page" + suffix).c_str(), scrollAtZoom, &twin,
                                     ScrollKind::Page, zoom)
            ->UseManualTime();
        ratios.push_back({"wheel notch against a render of 120 of 1080 rows" + suffix,
                          manual("wheel notch" + suffix), "ring render" + suffix, 1.3,
                          static_cast<double>(WHEEL_NOTCH) / CLIENT_HEIGHT});
        ratios.push_back({"page against a render of 100 of 1080 rows" + suffix,
                          manual("page" + suffix), "ring render" + suffix, 1.3,
                          static_cast<double>(PAGE_ROWS) / CLIENT_HEIGHT});
    }

    const bool met = runAndReport(ratios);
    for (Roll& roll : rolls) {
        release(roll);
    }
    return met ? 0 : 2;
}
