// A thousand scans dropped on one running viewer, valid ones of each layout among files that fail
// validation and files that cannot be opened: between drops the program holds exactly what the
// shown scan needs, and at the end everything is back where it started. In the sanitizer build
// the leak check at exit covers what the counts cannot see.
#include "tests/app/app_harness.h"

#if !defined(__SANITIZE_ADDRESS__)
#include <malloc.h>
#endif

namespace {

// The sanitizer's leak check at exit sees a single block left behind, and the counts are checked
// after every drop, so there a hundred drops prove what a thousand do in a tenth of the time.
#if defined(__SANITIZE_ADDRESS__)
constexpr int DROPS = 100;
#else
constexpr int DROPS = 1000;
#endif

struct Dropped {
    const char* name;
    Bytes bytes;
    std::uint32_t lines; // shown afterwards; 0 for none
    bool box;            // a message box is shown
};

Bytes twinScan() {
    HeaderFields fields;
    fields.scanWidth = 800;
    fields.twinArrayCrossover = 300;
    fields.lineCount = 2000;
    std::vector<Runs> lines(2000, Runs{300, 500, 100, 700});
    return buildScan(fields, lines);
}

// The run lengths fail only at the last line: the index is allocated and almost filled.
Bytes failsAtItsLastLine() {
    Bytes bytes = patternScan(1000, 1500);
    putWord(bytes, bytes.size() - 4, 1);
    return bytes;
}

// Bytes in use on the C heap, where it can be asked, less what the screen keeps of every message
// box for the test (the owner's picture among it): that record grows by design.
std::size_t heapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return 0;
#else
    std::size_t records = 0;
    for (const MessageBoxRecord& box : headless::messageBoxes()) {
        records += sizeof box + box.text.capacity() + box.caption.capacity() +
                   box.client.capacity() * sizeof(std::uint32_t);
    }
    // Large blocks are mapped on their own and counted apart from the arena.
    const struct mallinfo2 heap = mallinfo2();
    return heap.uordblks + heap.hblkhd - records;
#endif
}

void expectSameCounts(const headless::Counts& now, const headless::Counts& expected,
                      const std::string& when) {
    EXPECT_EQ(now.dibSections, expected.dibSections) << when;
    EXPECT_EQ(now.deviceContexts, expected.deviceContexts) << when;
    EXPECT_EQ(now.drops, expected.drops) << when;
    EXPECT_EQ(now.files, expected.files) << when;
    EXPECT_EQ(now.mappings, expected.mappings) << when;
    EXPECT_EQ(now.views, expected.views) << when;
    EXPECT_EQ(now.heapBlocks, expected.heapBlocks) << when;
}

TEST(RobustLeaks, AThousandDropsLeaveTheCountsAndTheHeapWhereTheyStarted) {
    ScanFolder folder;
    const std::vector<Dropped> kinds = {
        {"single.velm", patternScan(3000, 2500), 2500, false},
        {"twin.velm", twinScan(), 2000, false},
        {"late-failure.velm", failsAtItsLastLine(), 0, true},
        {"small.velm", Bytes(20, 0), 0, true},
        {"missing.velm", {}, 0, false},
    };
    std::vector<std::string> paths;
    for (const Dropped& kind : kinds) {
        paths.push_back(*kind.name == 'm' ? folder.path(kind.name)
                                          : folder.write(kind.name, kind.bytes));
    }
    // What a shown scan holds: its file, mapping, view and line index, and the ring.
    headless::Counts showing{};
    showing.dibSections = 1;
    showing.files = showing.mappings = showing.views = showing.heapBlocks = 1;

    headless::Counts start{};
    std::size_t heapAtStart = 0;
    int dropped = 0;
    std::size_t boxes = 0;
    std::function<void()> next;
    next = [&] {
        headless::clearMessages();
        if (dropped > 0) {
            const Dropped& kind = kinds[static_cast<std::size_t>(dropped - 1) % kinds.size()];
            boxes += kind.box ? 1 : 0;
            ASSERT_EQ(headless::messageBoxes().size(), boxes) << "after drop " << dropped;
            ASSERT_EQ(viewerState.imageHeight, kind.lines) << "after drop " << dropped;
            if (kind.lines == 0) {
                expectSameCounts(headless::counts(), start,
                                 "after drop " + std::to_string(dropped));
            } else {
                expectSameCounts(headless::counts(), showing,
                                 "after drop " + std::to_string(dropped));
                // Now and then moved and zoomed, so that rings of other sizes come and go.
                if (dropped % 7 == 0) {
                    headless::pressKey(VK_NEXT);
                    headless::pressKey(VK_ADD);
                }
            }
        }
        if (dropped == DROPS) {
            // The last one could not be opened: nothing is shown and nothing is held.
            ASSERT_EQ(viewerState.imageHeight, 0u);
            expectSameCounts(headless::counts(), start, "at the end");
            // Nothing in proportion to what the scans took: one line index left behind per
            // drop would be megabytes.
            EXPECT_LT(heapInUse(), heapAtStart + (std::size_t{256} << 10))
                << "the heap grew from " << heapAtStart << " bytes";
            return;
        }
        headless::drop({paths[static_cast<std::size_t>(dropped) % paths.size()]});
        ++dropped;
        headless::addStep(next);
    };
    static_assert(DROPS % 5 == 0, "the last drop is the missing file");

    const int code = runViewer({}, {[&] {
                                   // The empty window is painted: its ring is the one bitmap.
                                   start = headless::counts();
                                   EXPECT_EQ(start.dibSections, 1u);
                                   EXPECT_EQ(start.files + start.heapBlocks, 0u);
                                   heapAtStart = heapInUse();
                                   next();
                               }});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(dropped, DROPS);
    // After exit the window's ring is gone too.
    expectSameCounts(headless::counts(), headless::Counts{}, "after exit");
}

} // namespace
