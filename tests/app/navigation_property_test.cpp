// Long random runs of every kind of input over a few scans: keys, the wheel with any modifier,
// the bars' arrows, tracks and thumbs, middle-button drags, resizes, minimising and drops. After
// every step the screen must be a fresh render at the current position and zoom, the bars must
// be fitted to the client area, the scan and the zoom, and nothing may be left over.
// The seed is printed; DULCIVANE_SEED=<n> repeats a run.
#include "navigation/zoom.h"
#include "scan/scan_format.h"
#include "tests/app/app_harness.h"

#include <cinttypes>
#include <iostream>
#include <memory>
#include <random>

namespace {

constexpr int RUNS = 3;
constexpr int ACTIONS_PER_RUN = 120;

std::uint64_t chooseSeed() {
    if (const char* given = std::getenv("DULCIVANE_SEED"); given != nullptr) {
        return std::strtoull(given, nullptr, 10);
    }
    return std::random_device{}();
}

struct Random {
    std::mt19937_64 engine;
    int between(int low, int high) { // inclusive
        return std::uniform_int_distribution<int>(low, high)(engine);
    }
    bool chance(int percent) { return between(1, 100) <= percent; }
    template <typename T, std::size_t N> T pick(const T (&items)[N]) {
        return items[static_cast<std::size_t>(between(0, static_cast<int>(N) - 1))];
    }
};

// A point anywhere near the window area, also left of, above, right of and below it.
POINT anyPoint(Random& random) {
    return {random.between(-60, headless::areaWidth() + 60),
            random.between(-60, headless::areaHeight() + 60)};
}

POINT clientPoint(Random& random) {
    return {random.between(0, std::max(headless::clientWidth() - 1, 0)),
            random.between(0, std::max(headless::clientHeight() - 1, 0))};
}

void randomInput(Random& random, const std::vector<std::string>& scans) {
    const WPARAM keys[] = {VK_UP,   VK_DOWN,  VK_PRIOR, VK_NEXT,     VK_HOME,     VK_END,
                           VK_LEFT, VK_RIGHT, VK_ADD,   VK_SUBTRACT, VK_OEM_PLUS, 'A'};
    const WORD wheelKeys[] = {0, MK_SHIFT, MK_CONTROL, MK_MBUTTON, MK_CONTROL | MK_SHIFT};
    const int turns[] = {-360, -120, -30, 0, 30, 120, 240};
    const BarPart parts[] = {BarPart::LineUp, BarPart::PageUp, BarPart::PageDown,
                             BarPart::LineDown};
    const int bar = random.chance(50) ? SB_VERT : SB_HORZ;
    switch (random.between(0, 11)) {
    case 0:
    case 1:
    case 2: {
        const WPARAM key = random.pick(keys);
        headless::keyDown(key);
        for (int repeat = random.chance(30) ? random.between(1, 3) : 0; repeat > 0; --repeat) {
            headless::keyDown(key, false, true);
        }
        headless::keyUp(key);
        break;
    }
    case 3:
    case 4: {
        const POINT point = anyPoint(random);
        headless::wheel(random.pick(turns), point.x, point.y, random.pick(wheelKeys));
        break;
    }
    case 5:
        if (headless::barPoint(bar, BarPart::LineUp).x >= 0) {
            const BarPart part = random.pick(parts);
            if (headless::barPoint(bar, part).x >= 0) {
                headless::holdBar(bar, part, random.between(0, 3));
            }
        }
        break;
    case 6:
        if (headless::barPoint(bar, BarPart::Thumb).x >= 0) {
            std::vector<int> offsets(static_cast<std::size_t>(random.between(1, 3)));
            for (int& offset : offsets) {
                offset = random.between(-400, 400);
            }
            headless::dragThumb(bar, offsets);
        }
        break;
    case 7: {
        // A drag may begin here and end in a later step, or never be released at all.
        if (viewerState.dragging == 0 || random.chance(20)) {
            const POINT start = clientPoint(random);
            headless::middlePress(start.x, start.y);
        }
        for (int moves = random.between(1, 4); moves > 0; --moves) {
            const POINT point = anyPoint(random);
            headless::middleMove(point.x, point.y);
        }
        if (random.chance(60)) {
            const POINT end = anyPoint(random);
            headless::middleRelease(end.x, end.y);
        }
        break;
    }
    case 8: {
        const POINT point = anyPoint(random);
        headless::move(point.x, point.y);
        if (random.chance(30)) {
            headless::middleRelease(point.x, point.y);
        }
        break;
    }
    case 9:
        if (random.chance(15)) {
            headless::resize(random.between(0, 60), random.between(0, 60));
        } else {
            headless::resize(random.between(60, 900), random.between(60, 700));
        }
        break;
    case 10:
        headless::minimise();
        headless::restore();
        break;
    case 11:
        headless::drop({scans[static_cast<std::size_t>(
            random.between(0, static_cast<int>(scans.size()) - 1))]});
        break;
    }
}

// The bar holds the range the client extent, the scan and the zoom call for, and a position in
// it.
void expectBarFitted(int which, std::uint32_t clientExtent, std::uint32_t imageExtent) {
    const ScrollBarState bar = headless::bar(which);
    const std::int64_t span = imageExtent == 0 ? 1 : imageExtent;
    const std::int64_t page =
        std::min<std::int64_t>(std::int64_t{clientExtent} * viewerState.zoom, span);
    EXPECT_EQ(bar.min, 0) << "bar " << which;
    EXPECT_EQ(bar.max, imageExtent == 0 ? 0 : static_cast<int>(imageExtent) - 1) << "bar " << which;
    EXPECT_EQ(bar.page, static_cast<UINT>(page)) << "bar " << which;
    const std::int64_t last =
        std::max<std::int64_t>(bar.max - std::max<std::int64_t>(page - 1, 0), 0);
    EXPECT_GE(bar.pos, 0) << "bar " << which;
    EXPECT_LE(bar.pos, last) << "bar " << which;
}

// Between messages the program holds at most the one bitmap and the one open scan (its file,
// mapping, view and line index), and never a context or a drop; after exit, nothing.
void expectHeldAtMost(std::size_t held) {
    const headless::Counts counts = headless::counts();
    EXPECT_LE(counts.dibSections, held);
    EXPECT_EQ(counts.deviceContexts, 0u);
    EXPECT_EQ(counts.drops, 0u);
    EXPECT_LE(counts.files, held);
    EXPECT_LE(counts.mappings, held);
    EXPECT_LE(counts.views, held);
    EXPECT_LE(counts.heapBlocks, held);
}

void checkEverything() {
    EXPECT_GE(viewerState.zoom, ZOOM_MIN);
    EXPECT_LE(viewerState.zoom, ZOOM_MAX);
    EXPECT_EQ(viewerState.clientWidth, static_cast<std::uint32_t>(headless::clientWidth()));
    EXPECT_EQ(viewerState.clientHeight, static_cast<std::uint32_t>(headless::clientHeight()));
    expectBarFitted(SB_HORZ, viewerState.clientWidth, viewerState.imageWidth);
    expectBarFitted(SB_VERT, viewerState.clientHeight, viewerState.imageHeight);
    if (headless::clientWidth() > 0 && headless::clientHeight() > 0) {
        checkScreen();
    }
    expectHeldAtMost(1);
}

TEST(NavigationProperty, RandomInputAlwaysShowsAFreshRenderAndLeavesNothingBehind) {
    ScanFolder folder;
    HeaderFields tooWide;
    tooWide.scanWidth = MAX_SCAN_WIDTH + 1;
    const std::vector<std::string> scans{
        folder.write("tall.velm", patternScan(1200, 6000)),
        folder.write("wide.velm", patternScan(4000, 300)),
        folder.write("small.velm", patternScan(90, 40)),
        folder.write("refused.velm", buildScan(tooWide, {{0, 10}})),
        folder.path("missing.velm"),
    };
    const std::uint64_t seed = chooseSeed();
    std::cout << "navigation property seed: " << seed << " (DULCIVANE_SEED=" << seed
              << " repeats it)\n";
    RecordProperty("seed", std::to_string(seed));

    for (int run = 0; run < RUNS && !HasFailure(); ++run) {
        SCOPED_TRACE("seed " + std::to_string(seed) + ", run " + std::to_string(run));
        auto random = std::make_shared<Random>();
        random->engine.seed(seed + static_cast<std::uint64_t>(run));
        auto action = std::make_shared<int>(0);
        std::vector<headless::Step> steps;
        for (int i = 0; i < ACTIONS_PER_RUN; ++i) {
            // Once something is wrong, later steps only pile up noise.
            steps.push_back([random, &scans] {
                if (!::testing::Test::HasFailure()) {
                    randomInput(*random, scans);
                }
            });
            steps.push_back([action] {
                if (!::testing::Test::HasFailure()) {
                    SCOPED_TRACE("after action " + std::to_string(*action));
                    checkEverything();
                }
                ++*action;
            });
        }
        const std::string first = scans[static_cast<std::size_t>(run) % 3];
        EXPECT_EQ(runViewer({first}, std::move(steps)), 0);
        expectHeldAtMost(0);
    }
}

} // namespace
