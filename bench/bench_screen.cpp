// The whole program on the real SDL screen, in a private X server, beside the headless screen in
// the same run: one wheel notch and one page at client sizes 1920 x 1080 and 3840 x 2160, zooms
// 1 and 4, each timed from the injected input until the present has returned. Both screens get
// the same input through the same wrapper, so the headless figure is the limit for the SDL one.
#include "app/main_window.h"
#include "app/viewer_state.h"
#include "bench/bench_data.h"
#include "bench/bench_report.h"
#include "navigation/zoom.h"
#include "platform/posix/headless/headless.h"
#include "platform/posix/posix_platform.h"
#include "platform/posix/screen_driver.h"
#include "platform/posix/sdl/sdl_screen.h"
#include "scan/scan_format.h"
#include "tests/support/xvfb_session.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct ClientSize {
    const char* name;
    int width;
    int height;
};
constexpr ClientSize SIZES[] = {{"1920x1080", 1920, 1080}, {"3840x2160", 3840, 2160}};
constexpr std::uint32_t ZOOMS[] = {1, 4};

enum class ScrollKind { Wheel, Page };

const DemoSettings TWIN{MAX_SCAN_LINES, MAX_SCAN_WIDTH, DemoLayout::TwinArray, 1};
constexpr std::uint32_t TWIN_LINE_LENGTH = 2 * MAX_SCAN_WIDTH;
std::string twinPath;

// One benchmark run: the screen under it, the input still to come before the timed steps, and
// the timing of the step under way.
struct Run {
    benchmark::State* state;
    const ScreenDriver* base;
    ScrollKind kind;
    std::uint32_t zoom;
    ClientSize client;
    int areaWidth;
    int areaHeight;
    std::deque<InputEvent> setup;
    int done = 0;
    bool timing = false;
    int presents = 0;
    Clock::time_point start{};
    Clock::time_point presented{};
};

Run* run = nullptr;

InputEvent eventOf(InputType type) {
    InputEvent event{};
    event.type = type;
    return event;
}

InputEvent key(InputType type, WPARAM virtualKey) {
    InputEvent event = eventOf(type);
    event.virtualKey = virtualKey;
    return event;
}

// Both key events of a press, as a keyboard gives them.
void press(std::deque<InputEvent>* events, WPARAM virtualKey) {
    events->push_back(key(InputType::KeyDown, virtualKey));
    events->push_back(key(InputType::KeyUp, virtualKey));
}

bool shownAsAsked() {
    return viewerState.zoom == run->zoom &&
           viewerState.clientWidth == static_cast<std::uint32_t>(run->client.width) &&
           viewerState.clientHeight == static_cast<std::uint32_t>(run->client.height) &&
           viewerState.imageHeight == MAX_SCAN_LINES;
}

// The next timed step's input, after the time of the one before is recorded; a close when the
// benchmark has run enough.
bool nextStep(InputEvent* event) {
    if (run->timing) {
        run->timing = false;
        if (run->presents == 0) {
            run->state->SkipWithError("a step presented nothing");
        }
        run->state->SetIterationTime(
            std::chrono::duration<double>(run->presented - run->start).count());
        if (run->kind == ScrollKind::Page) {
            *event = key(InputType::KeyUp, VK_PRIOR);
            return true; // untimed: the program is idle before the next step starts
        }
    }
    if (run->done == 0 && !shownAsAsked()) {
        run->state->SkipWithError("the scan is not shown at the zoom in a client of that size");
    }
    if (!run->state->KeepRunning()) {
        *event = eventOf(InputType::Close);
        return true;
    }
    // Up first, from the roll's end, then back down.
    const bool up = (run->done / STEPS_EACH_WAY) % 2 == 0;
    ++run->done;
    run->presents = 0;
    run->timing = true;
    run->start = Clock::now();
    if (run->kind == ScrollKind::Wheel) {
        *event = eventOf(InputType::Wheel);
        event->wheelDelta = up ? WHEEL_NOTCH : -WHEEL_NOTCH;
        event->x = run->client.width / 2;
        event->y = run->client.height / 2;
    } else {
        *event = key(InputType::KeyDown, up ? VK_PRIOR : VK_NEXT);
    }
    return true;
}

// ---- The screen under the run, with the benchmark's input ---------------------------------

bool benchOpen() {
    return run->base->open();
}
void benchClose() {
    run->base->close();
}
void benchCreateWindow(int* width, int* height, int* screenX, int* screenY) {
    *width = run->areaWidth;
    *height = run->areaHeight;
    run->base->createWindow(width, height, screenX, screenY);
}
void benchDestroyWindow() {
    run->base->destroyWindow();
}
void benchPresent(const AreaPixels& area, const ScreenChange& change) {
    run->base->present(area, change);
    run->presented = Clock::now();
    ++run->presents;
}
void benchSetTitle(const char* title) {
    run->base->setTitle(title);
}
void benchSetIcon(const std::uint32_t* pixels, int width, int height) {
    run->base->setIcon(pixels, width, height);
}
void benchSetCursor(CursorShape shape) {
    run->base->setCursor(shape);
}
void benchSetCapture(bool captured) {
    run->base->setCapture(captured);
}
bool benchOpenBox(HWND owner, const char* text, const char* caption, UINT type) {
    return run->base->openBox(owner, text, caption, type);
}
void benchCloseBox() {
    run->base->closeBox();
}

// What the screen itself reports comes first; when the program is idle, the next input.
bool benchNextInput(InputEvent* event, int timeoutMs) {
    if (run->base->nextInput(event, 0)) {
        return true;
    }
    if (timeoutMs == 0) {
        return false;
    }
    if (!run->setup.empty()) {
        *event = std::move(run->setup.front());
        run->setup.pop_front();
        return true;
    }
    return nextStep(event);
}

constexpr ScreenDriver BENCH_SCREEN = {
    "bench",      benchOpen,     benchClose,     benchCreateWindow, benchDestroyWindow,
    benchPresent, benchSetTitle, benchSetIcon,   benchSetCursor,    benchSetCapture,
    benchOpenBox, benchCloseBox, benchNextInput, nullptr,           nullptr,
    nullptr,
};

void scroll(benchmark::State& state, const ScreenDriver* base, ScrollKind kind, std::uint32_t zoom,
            ClientSize client) {
    const bool horizontalBar = TWIN_LINE_LENGTH > static_cast<std::uint32_t>(client.width) * zoom;
    Run current{&state,
                base,
                kind,
                zoom,
                client,
                client.width + SCROLL_BAR_THICKNESS,
                client.height + (horizontalBar ? SCROLL_BAR_THICKNESS : 0),
                {}};
    // The scan dropped onto the window, the zoom set, then to the roll's last line.
    InputEvent drop = eventOf(InputType::Drop);
    drop.paths = {twinPath};
    current.setup.push_back(drop);
    for (std::uint32_t z = ZOOM_INITIAL; z > zoom; --z) {
        press(&current.setup, VK_ADD);
    }
    press(&current.setup, VK_END);
    run = &current;
    resetViewerState();
    headless::reset();
    if (!startScreen(&BENCH_SCREEN)) {
        state.SkipWithError("the screen did not open");
        run = nullptr;
        return;
    }
    const char* argv[] = {"dulcivane"};
    setCommandLine(1, argv);
    (void)runMainWindow(GetModuleHandleA(nullptr));
    stopScreen();
    run = nullptr;
}

std::string name(const char* screen, ScrollKind kind, std::uint32_t zoom,
                 const ClientSize& client) {
    const std::string shown = *screen != '\0' ? std::string("/") + screen : "";
    return std::string(kind == ScrollKind::Wheel ? "wheel notch" : "page") + shown + "/" +
           client.name + "/zoom " + std::to_string(zoom);
}

} // namespace

int main(int argc, char** argv) {
    initializeInterleaved(argc, argv);

    XvfbSession server;
    // Room for the largest window: a 3840 x 2160 client and its bars.
    if (!xvfbInstalled() || !startXvfb(&server, 3900, 2200)) {
        std::fprintf(stderr, "bench: no Xvfb could be started\n");
        return 1;
    }
    if (!writeDemoFile(TWIN, twinPath)) {
        stopXvfb(&server);
        return 1;
    }

    std::vector<Ratio> ratios;
    for (const ClientSize& client : SIZES) {
        for (const std::uint32_t zoom : ZOOMS) {
            for (const ScrollKind kind : {ScrollKind::Wheel, ScrollKind::Page}) {
                const std::string headlessName = name("headless", kind, zoom, client);
                const std::string sdlName = name("sdl", kind, zoom, client);
                benchmark::RegisterBenchmark(headlessName.c_str(), scroll, headlessScreen(), kind,
                                             zoom, client)
                    ->UseManualTime()
                    ->Unit(benchmark::kMicrosecond);
                benchmark::RegisterBenchmark(sdlName.c_str(), scroll, sdlScreen(), kind, zoom,
                                             client)
                    ->UseManualTime()
                    ->Unit(benchmark::kMicrosecond);
                ratios.push_back({"sdl against headless: " + name("", kind, zoom, client),
                                  sdlName + "/manual_time", headlessName + "/manual_time", 1.3});
            }
        }
    }
    const bool met = runAndReport(ratios);
    unlink(twinPath.c_str());
    stopXvfb(&server);
    return met ? 0 : 2;
}
