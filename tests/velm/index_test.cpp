// velm index end to end: the index it writes names every line the viewer's validation found, ties
// itself to the scan's size and header, and an invalid scan gets none.
#include "app/viewer_state.h"
#include "scan/index_file.h"
#include "scan/scan_file.h"
#include "tests/velm/velm_runner.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class IndexCommandTest : public VelmRunner {};

TEST_F(IndexCommandTest, IndexHoldsEveryLinesOffsetAsTheViewerFoundIt) {
    const std::string scan = demo("roll.velm", {"--lines", "3000", "--layout", "bi-colour"});
    ASSERT_EQ(velm({"index", scan}).exitCode, 0);
    const Bytes index = readBytes(scan + "idx");
    const Bytes bytes = readBytes(scan);
    ASSERT_EQ(checkIndex(index.data(), index.size()), IndexError::None);
    EXPECT_EQ(checkIndexMatches(index.data(), bytes.size(), bytes.data()), IndexError::None);

    resetViewerState();
    HeldScan held = openScanFile(scan.c_str());
    ASSERT_EQ(held.error, ScanError::None);
    ASSERT_EQ(index.size(), INDEX_HEAD_SIZE + 4 * std::size_t{held.lineCount});
    for (std::uint32_t line = 0; line < held.lineCount; ++line) {
        const std::uint8_t* at = index.data() + INDEX_HEAD_SIZE + 4 * line;
        const std::uint32_t offset = at[0] | at[1] << 8 | at[2] << 16 | std::uint32_t{at[3]} << 24;
        ASSERT_EQ(offset, held.lineIndex[line]) << "line " << line;
    }
    closeScanFile(held);
}

TEST_F(IndexCommandTest, IndexIsRefusedOnceItOrItsScanChanges) {
    const std::string scan = demo("roll.velm", {"--lines", "500"});
    ASSERT_EQ(velm({"index", scan}).exitCode, 0);
    const Bytes index = readBytes(scan + "idx");
    Bytes bytes = readBytes(scan);
    Bytes offsetChanged = index;
    offsetChanged[INDEX_HEAD_SIZE + 4 * 10] ^= 1;
    EXPECT_EQ(checkIndex(offsetChanged.data(), offsetChanged.size()), IndexError::Damaged);
    Bytes newer = index;
    newer[INDEX_OFFSET_VERSION] = 2;
    EXPECT_EQ(checkIndex(newer.data(), newer.size()), IndexError::UnknownVersion);
    EXPECT_EQ(checkIndex(bytes.data(), bytes.size()), IndexError::NotAnIndex);
    EXPECT_EQ(checkIndexMatches(index.data(), bytes.size() + 2, bytes.data()), IndexError::Stale);
    bytes[OFFSET_ROLL_TEMPO] ^= 1;
    EXPECT_EQ(checkIndexMatches(index.data(), bytes.size(), bytes.data()), IndexError::Stale);
}

TEST_F(IndexCommandTest, IndexIsNamedAfterItsScanAndWrittenOnlyForAValidOne) {
    const std::string scan = demo("ROLL.VELM", {"--lines", "100"});
    ASSERT_EQ(velm({"index", scan}).exitCode, 0);
    EXPECT_TRUE(fs::exists(file("ROLL.VELMidx")));
    fs::copy_file(scan, file("roll.scan"));
    ASSERT_EQ(velm({"index", file("roll.scan")}).exitCode, 0);
    EXPECT_TRUE(fs::exists(file("roll.scan.velmidx")));
    EXPECT_EQ(velm({"index", scan}).exitCode, 2) << "an existing index is kept without --force";
    ASSERT_EQ(velm({"index", scan, "-o", file("other.velmidx")}).exitCode, 0);
    EXPECT_EQ(readBytes(file("other.velmidx")), readBytes(file("ROLL.VELMidx")));

    Bytes longer = readBytes(scan);
    longer.resize(longer.size() + 2); // bytes left over after the last line
    writeBytes(file("longer.velm"), longer);
    const RunResult refused = velm({"index", file("longer.velm")});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find(scanErrorText(ScanError::DataStopsShort)), std::string::npos)
        << refused.err;
    EXPECT_FALSE(fs::exists(file("longer.velmidx")));
}

} // namespace
