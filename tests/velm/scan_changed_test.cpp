// velm's check that a scan stayed as it was while it was read, called here directly, because only
// a test in the same process can change the file at a known moment between opening and asking.
#include "display/row_renderer.h"
#include "platform/posix/posix_platform.h"
#include "scan/scan_format.h"
#include "tests/support/present_pages.h"
#include "tests/support/scan_builder.h"
#include "tools/velm/tool_scan.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct ChangeCase {
    const char* name;
    // Run after the scan is opened and validated, before every line is decoded again.
    std::function<void(const std::string& path, const BYTE* view)> change;
    bool changed;
    bool faults; // reading the view takes a fault
};

// Sets the modification time to the given one, or one hour later when later is set.
void setModified(const std::string& path, const timespec& when, bool later) {
    timespec times[2] = {{0, UTIME_OMIT}, when};
    times[1].tv_sec += later ? 3600 : 0;
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

timespec modifiedAt(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0);
    return status.st_mtim;
}

timespec changedAt(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0);
    return status.st_ctim;
}

// The same file given new bytes, its inode and size kept.
void rewriteInPlace(const std::string& path, const Bytes& bytes) {
    FILE* file = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    std::fclose(file);
}

// 5000 lines of 400 pixels over ten pages, so a cut at 8 KiB loses most of the mapping.
Bytes longScan() {
    HeaderFields fields;
    fields.scanWidth = 400;
    fields.lineCount = 5000;
    return buildScan(fields, std::vector<Runs>(fields.lineCount, Runs{150, 100, 150}));
}

const Bytes SCAN = longScan();
constexpr off_t CUT = 8192;

const ChangeCase CHANGE_CASES[] = {
    {"Unchanged", [](const std::string&, const BYTE*) {}, false, false},
    {"Truncated",
     [](const std::string& path, const BYTE*) { ASSERT_EQ(truncate(path.c_str(), CUT), 0); }, true,
     true},
    // Cut, read past the cut, and grown back with its old time: only the view's fault tells.
    {"TruncatedAndRestored",
     [](const std::string& path, const BYTE* view) {
         const timespec before = modifiedAt(path);
         ASSERT_EQ(truncate(path.c_str(), CUT), 0);
         (void)*static_cast<const volatile BYTE*>(view + SCAN.size() - 1);
         ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(SCAN.size())), 0);
         setModified(path, before, false);
     },
     true, true},
    // Within the same second: only the sub-second parts of the times differ.
    {"RewrittenWithinTheSecond",
     [](const std::string& path, const BYTE*) {
         timespec when = modifiedAt(path);
         when.tv_nsec = (when.tv_nsec + 1) % 1'000'000'000;
         setModified(path, when, false);
     },
     true, false},
    {"RewrittenInPlace",
     [](const std::string& path, const BYTE*) { setModified(path, modifiedAt(path), true); }, true,
     false},
    // Other bytes of the same length written into the same file, its modification time then set
    // back: only the status-change time, which nothing sets back, tells.
    {"RewrittenWithItsTimeRestored",
     [](const std::string& path, const BYTE*) {
         const timespec before = modifiedAt(path);
         const timespec changed = changedAt(path);
         Bytes other = SCAN;
         other[SCAN.size() / 2] ^= 0xFF;
         // Until the clock, which moves in ticks, has moved past the time the file was made.
         while (changedAt(path).tv_sec == changed.tv_sec &&
                changedAt(path).tv_nsec == changed.tv_nsec) {
             rewriteInPlace(path, other);
         }
         setModified(path, before, false);
     },
     true, false},
    {"ReplacedByAnotherFile",
     [](const std::string& path, const BYTE*) {
         const std::string other = path + ".new";
         writeBytes(other, SCAN);
         setModified(other, modifiedAt(path), false);
         ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);
     },
     true, false},
    {"Removed", [](const std::string& path, const BYTE*) { ASSERT_EQ(unlink(path.c_str()), 0); },
     true, false},
};

void PrintTo(const ChangeCase& item, std::ostream* stream) {
    *stream << item.name;
}

class ScanChangedTest : public ScanFixture, public ::testing::WithParamInterface<ChangeCase> {
  protected:
    void SetUp() override {
        ScanFixture::SetUp();
        folder = makeScratchFolder(::testing::TempDir() + "/velm-changed");
        ASSERT_FALSE(folder.empty());
        path = folder + "/scan.velm";
    }
    void TearDown() override {
        removeScratchFolder(folder);
        ScanFixture::TearDown();
    }
    std::string folder;
    std::string path;
};

TEST_P(ScanChangedTest, WhatWasReadIsTrustedOnlyWhenTheFileStayedAsItWas) {
    const ChangeCase& item = GetParam();
    writeBytes(path, SCAN);
    ToolScan scan;
    ASSERT_EQ(openToolScan(path.c_str(), scan), ScanVerdict::Valid);
    ASSERT_GT(SCAN.size(), std::size_t{CUT} * 2);
    EXPECT_FALSE(scanChanged(path.c_str(), scan));
    // The change meets a view whose pages the validation gave back: each is read again.
    EXPECT_EQ(presentPages(scan.held.view, scan.held.size), 0u);
    const long faultsBefore = answeredViewFaults();
    item.change(path, scan.held.view);
    // Every line decoded again, as info and render do after validating.
    static std::uint8_t accumulators[MAX_LINE_PIXELS];
    for (std::uint32_t line = 0; line < scan.held.lineCount; ++line) {
        decodeLine(line, accumulators, scan.held.lineLength, scan.held.lineCount);
    }
    EXPECT_EQ(answeredViewFaults() > faultsBefore, item.faults);
    EXPECT_EQ(scanChanged(path.c_str(), scan), item.changed);
    closeToolScan(scan);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScanChangedTest, ::testing::ValuesIn(CHANGE_CASES), CaseName{});

} // namespace
