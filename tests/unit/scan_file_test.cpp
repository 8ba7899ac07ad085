// Holding a scan through openScanFile and openScanBytes: what the record says for each outcome,
// and that closeScanFile leaves no file, mapping, view or heap block behind.
#include "tests/support/scan_builder.h"

#include "platform/posix/kernel_control.h"
#include "scan/scan_file.h"
#include "scan/scan_format.h"
#include "tests/support/present_pages.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace {

struct FileCase {
    const char* name;
    Bytes bytes;     // written to the file; ignored when missing
    bool missing;    // the path names no file
    void (*fault)(); // injected before opening, or null
    bool opened;
    ScanError error;
};

Bytes twoLines() {
    HeaderFields fields;
    fields.lineCount = 2;
    return buildScan(fields, {{10}, {4, 6}});
}

const FileCase FILE_CASES[] = {
    {"Valid", twoLines(), false, nullptr, true, ScanError::None},
    {"RunLengths", buildScan({}, {{5, 6}}), false, nullptr, true, ScanError::RunLengthMismatch},
    {"Empty", {}, false, nullptr, true, ScanError::ImpossiblySmall},
    {"Missing", {}, true, nullptr, false, ScanError::None},
    {"MappingFails", twoLines(), false, failNextMapping, true, ScanError::ReadFailure},
    {"ViewFails", twoLines(), false, failNextView, true, ScanError::ReadFailure},
    {"HeapFails", twoLines(), false, failNextHeapAlloc, true, ScanError::HeapAllocation},
};

bool sameCounts(const KernelCounts& a, const KernelCounts& b) {
    return a.files == b.files && a.mappings == b.mappings && a.views == b.views &&
           a.heapBlocks == b.heapBlocks;
}

void expectNothingHeld() {
    EXPECT_EQ(viewerState.fileHandle, nullptr);
    EXPECT_EQ(viewerState.mappingHandle, nullptr);
    EXPECT_EQ(viewerState.view, nullptr);
    EXPECT_EQ(viewerState.fileSize, 0u);
    EXPECT_EQ(viewerState.lineIndex, nullptr);
}

class ScanFileTest : public ::testing::TestWithParam<FileCase> {
  protected:
    void SetUp() override {
        resetViewerState();
        char pattern[] = "/tmp/dulcivane-scan-file-XXXXXX";
        const int descriptor = mkstemp(pattern);
        ASSERT_GE(descriptor, 0);
        close(descriptor);
        path = pattern;
    }
    void TearDown() override {
        (void)unlink(path.c_str());
        resetViewerState();
    }
    std::string path;
};

TEST_P(ScanFileTest, RecordSaysWhatHappenedAndClosingReleasesEverything) {
    const FileCase& c = GetParam();
    if (c.missing) {
        ASSERT_EQ(unlink(path.c_str()), 0);
    } else {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(c.bytes.data()),
                   static_cast<std::streamsize>(c.bytes.size()));
    }
    const KernelCounts before = kernelCounts();
    if (c.fault != nullptr) {
        c.fault();
    }
    HeldScan scan = openScanFile(path.c_str());
    EXPECT_EQ(scan.opened, c.opened);
    EXPECT_EQ(scan.error, c.error) << scanErrorText(scan.error);
    if (c.opened && c.error == ScanError::None) {
        EXPECT_EQ(scan.size, c.bytes.size());
        EXPECT_EQ(scan.view, viewerState.view);
        EXPECT_EQ(scan.lineIndex, viewerState.lineIndex);
        EXPECT_EQ(scan.formatFlags, KIND_STANDARD);
        EXPECT_EQ(scan.lineLength, 10u);
        EXPECT_EQ(scan.lineCount, 2u);
        EXPECT_EQ(scan.lineIndex[1], HEADER_SIZE + 4u);
    }
    if (c.error == ScanError::None || c.error == ScanError::RunLengthMismatch) {
        // The line walk gives back every page it read, whether the lines held or not.
        EXPECT_EQ(presentPages(scan.view, scan.size), 0u);
    }
    closeScanFile(scan);
    EXPECT_TRUE(sameCounts(kernelCounts(), before));
    expectNothingHeld();
    EXPECT_FALSE(scan.opened);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScanFileTest, ::testing::ValuesIn(FILE_CASES), CaseName{});

// Bytes handed in stay the caller's: closing frees only the index and never unmaps them.
TEST(ScanBytes, ClosingFreesTheIndexAndLeavesTheBytes) {
    resetViewerState();
    const Bytes bytes = twoLines();
    const KernelCounts before = kernelCounts();
    HeldScan scan = openScanBytes(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    ASSERT_EQ(scan.error, ScanError::None);
    EXPECT_EQ(viewerState.view, bytes.data());
    EXPECT_EQ(kernelCounts().heapBlocks, before.heapBlocks + 1);
    closeScanFile(scan);
    EXPECT_TRUE(sameCounts(kernelCounts(), before));
    expectNothingHeld();
    resetViewerState();
}

} // namespace
