// The header checks in their order, the format flags, and the line walk with its index.
#include "tests/support/scan_builder.h"

#include "platform/posix/kernel_control.h"
#include "scan/scan_format.h"

#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <utility>

namespace {

TEST(ScanErrorText, TableHoldsTheElevenMessagesVerbatim) {
    const std::pair<ScanError, std::string> texts[] = {
        {ScanError::None, ""},
        {ScanError::ImpossiblySmall, "VELM file is impossibly small"},
        {ScanError::ScanWidthTooLarge, "Defined VELM Scan Width is too large"},
        {ScanError::RollTempoOutOfLimits, "Defined Roll Tempo is outside limits"},
        {ScanError::CrossoverOutOfLimits, "Twin Array Crossover is outside limits"},
        {ScanError::CombinedFormat,
         "Combined Twin Array and Bi-Colour format not currently supported"},
        {ScanError::LineCountOutOfLimits,
         "Number of scan lines defined in header is outside limits"},
        {ScanError::HeapAllocation, "Problem with allocating heap memory"},
        {ScanError::RunLengthMismatch,
         "VELM run-length encoded data does not match line length in header"},
        {ScanError::EndOfDataBeforeLineCount,
         "VELM end of data reached before end of file (as indicated by line count in header)"},
        {ScanError::DataStopsShort, "VELM data stops short of line count indicated in header"},
        {ScanError::ReadFailure, "VELM file could not be read into memory"},
    };
    static_assert(std::size(texts) == SCAN_ERROR_COUNT);
    for (const auto& [error, text] : texts) {
        EXPECT_EQ(scanErrorText(error), text) << static_cast<int>(error);
    }
}

// A scan described by its header and lines, an edit of the finished bytes, and what parsing
// must say of it: the error, and on success the line length and line count.
struct ParseCase {
    const char* name;
    HeaderFields fields;
    std::vector<Runs> lines;
    std::function<void(Bytes&)> edit;
    ScanError error;
    std::uint32_t lineLength;
    std::uint32_t lineCount;
};

HeaderFields with(std::function<void(HeaderFields&)> change) {
    HeaderFields fields;
    fields.lineCount = 2;
    change(fields);
    return fields;
}

const HeaderFields TWO_LINES = with([](HeaderFields&) {});
const std::vector<Runs> WIDTH_10 = {{3, 4, 3}, {0, 10}};
void unchanged(Bytes&) {}
void dropHeaderLines(Bytes& bytes) {
    bytes.resize(HEADER_SIZE);
}
void appendByte(Bytes& bytes) {
    bytes.push_back(0);
}
void appendSpareWord(Bytes& bytes) {
    appendWord(bytes, 0);
}
void dropLastWord(Bytes& bytes) {
    bytes.erase(bytes.end() - 2, bytes.end());
}
void dropLastByte(Bytes& bytes) {
    bytes.pop_back();
}

// The walk fed the scan in slices, of even sizes from one word up, says what parseScan said of it
// (whole) and builds the same line index. Each slice is a block of its own size, so that the
// sanitizer build catches a read past it; the header comes from the whole, as a reader's first
// slice holds it.
void expectSlicedWalkAgrees(const Bytes& bytes, const ScanResult& whole) {
    std::uint32_t* const held = viewerState.lineIndex; // the fixture's scan gives it back
    for (const std::size_t size : {2, 4, 6, 10, 52, 54, 1000}) {
        ScanWalk walk{};
        ScanResult sliced{startScanWalk(walk, bytes.data(), bytes.size()), 0, 0};
        bool over = sliced.error != ScanError::None;
        for (std::size_t start = 0; !over && start < bytes.size(); start += size) {
            const std::size_t length = std::min(size, bytes.size() - start);
            const auto slice = std::make_unique<BYTE[]>(length);
            std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(start), length, slice.get());
            over = continueScanWalk(walk, slice.get(), start, static_cast<std::uint32_t>(length),
                                    sliced);
        }
        EXPECT_TRUE(over) << "slices of " << size;
        EXPECT_EQ(sliced.error, whole.error) << "slices of " << size;
        EXPECT_EQ(sliced.lineLength, whole.lineLength) << "slices of " << size;
        EXPECT_EQ(sliced.lineCount, whole.lineCount) << "slices of " << size;
        for (std::uint32_t line = 0; whole.error == ScanError::None && line < whole.lineCount;
             ++line) {
            EXPECT_EQ(viewerState.lineIndex[line], held[line]) << "slices of " << size;
        }
        if (viewerState.lineIndex != held) {
            HeapFree(viewerState.heap, 0, viewerState.lineIndex);
        }
        viewerState.lineIndex = held;
    }
}

class ParseScanTest : public ScanFixture, public ::testing::WithParamInterface<ParseCase> {};

TEST_P(ParseScanTest, ReportsFirstFailingCheckOrLineLengthAndCount) {
    const ParseCase& c = GetParam();
    Bytes bytes = buildScan(c.fields, c.lines);
    c.edit(bytes);
    const ScanResult result = open(bytes);
    EXPECT_EQ(result.error, c.error) << scanErrorText(result.error);
    if (c.error == ScanError::None) {
        EXPECT_EQ(result.lineLength, c.lineLength);
        EXPECT_EQ(result.lineCount, c.lineCount);
    }
    expectSlicedWalkAgrees(bytes, result);
}

// clang-format off
const ParseCase PARSE_CASES[] = {
    // name                      header                                                  lines                       edit             error, L, lines
    {"Valid",                    TWO_LINES,                                              WIDTH_10,                   unchanged,       ScanError::None, 10, 2},
    {"ZeroRunsOnlySwitchKind",   TWO_LINES,                                              {{0, 5, 0, 5}, {10}},       unchanged,       ScanError::None, 10, 2},
    {"HeaderOnly52Bytes",        TWO_LINES,                                              WIDTH_10,                   dropHeaderLines, ScanError::ImpossiblySmall, 0, 0},
    {"Empty",                    TWO_LINES,                                              {},                         [](Bytes& b) { b.clear(); }, ScanError::ImpossiblySmall, 0, 0},
    {"OneByte53PassesSize",      TWO_LINES,                                              {},                         appendByte,      ScanError::EndOfDataBeforeLineCount, 0, 0},
    {"Width4000",                with([](auto& f) { f.scanWidth = 4000; f.lineCount = 1; }), {{4000}},             unchanged,       ScanError::None, 4000, 1},
    {"Width4001BeforeTempo",     with([](auto& f) { f.scanWidth = 4001; f.rollTempo = 501; }), WIDTH_10,           unchanged,       ScanError::ScanWidthTooLarge, 0, 0},
    {"Tempo500",                 with([](auto& f) { f.rollTempo = 500; }),               WIDTH_10,                   unchanged,       ScanError::None, 10, 2},
    {"Tempo501BeforeCrossover",  with([](auto& f) { f.rollTempo = 501; f.twinArrayCrossover = 10; }), WIDTH_10,     unchanged,       ScanError::RollTempoOutOfLimits, 0, 0},
    {"CrossoverWidthLess1",      with([](auto& f) { f.twinArrayCrossover = 9; }),        {{20}, {1, 19}},            unchanged,       ScanError::None, 20, 2},
    {"CrossoverEqualsWidth",     with([](auto& f) { f.twinArrayCrossover = 10; }),       WIDTH_10,                   unchanged,       ScanError::CrossoverOutOfLimits, 0, 0},
    {"Width0",                   with([](auto& f) { f.scanWidth = 0; }),                 {{0}, {0}},                 unchanged,       ScanError::CrossoverOutOfLimits, 0, 0},
    {"Combined150",              with([](auto& f) { f.qualifier = 150; f.formatFlagsWord = 0x60; f.lineCount = 0; }), WIDTH_10, unchanged, ScanError::CombinedFormat, 0, 0},
    {"Combined1200",             with([](auto& f) { f.qualifier = 1200; f.formatFlagsWord = 0x64; }), WIDTH_10,   unchanged,       ScanError::CombinedFormat, 0, 0},
    {"CombinedIgnoredAt149",     with([](auto& f) { f.qualifier = 149; f.formatFlagsWord = 0x60; }), WIDTH_10,    unchanged,       ScanError::None, 10, 2},
    {"CombinedIgnoredAt1201",    with([](auto& f) { f.qualifier = 1201; f.formatFlagsWord = 0x60; }), WIDTH_10,   unchanged,       ScanError::None, 10, 2},
    {"LineCount0",               with([](auto& f) { f.lineCount = 0; }),                 WIDTH_10,                   unchanged,       ScanError::LineCountOutOfLimits, 0, 0},
    {"LineCount2000001",         with([](auto& f) { f.lineCount = 2'000'001; }),         WIDTH_10,                   unchanged,       ScanError::LineCountOutOfLimits, 0, 0},
    {"LastRunOvershoots",        TWO_LINES,                                              {{3, 4, 3}, {0, 11}},       unchanged,       ScanError::RunLengthMismatch, 0, 0},
    {"FirstLineOvershoots",      TWO_LINES,                                              {{3, 4, 4}, {10}},          unchanged,       ScanError::RunLengthMismatch, 0, 0},
    {"OvershootBeforeDataEnds",  with([](auto& f) { f.lineCount = 3; }),                 {{10}, {65535}},            unchanged,       ScanError::RunLengthMismatch, 0, 0},
    {"DataEndsInsideLine",       TWO_LINES,                                              {{10}},                     [](Bytes& b) { appendWord(b, 5); }, ScanError::EndOfDataBeforeLineCount, 0, 0},
    {"DataEndsAfterLine",        with([](auto& f) { f.lineCount = 3; }),                 WIDTH_10,                   unchanged,       ScanError::EndOfDataBeforeLineCount, 0, 0},
    {"OddByteInsideLine",        TWO_LINES,                                              {{10}},                     appendByte,      ScanError::EndOfDataBeforeLineCount, 0, 0},
    {"InnerLineEndMissing",      TWO_LINES,                                              {{10}},                     dropLastWord,    ScanError::EndOfDataBeforeLineCount, 0, 0},
    {"SpareByte",                TWO_LINES,                                              WIDTH_10,                   appendByte,      ScanError::DataStopsShort, 0, 0},
    {"SpareWord",                TWO_LINES,                                              WIDTH_10,                   appendSpareWord, ScanError::DataStopsShort, 0, 0},
    {"LastLineEndMissing",       TWO_LINES,                                              WIDTH_10,                   dropLastWord,    ScanError::DataStopsShort, 0, 0},
    {"LastLineEndHalfMissing",   TWO_LINES,                                              WIDTH_10,                   dropLastByte,    ScanError::DataStopsShort, 0, 0},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Checks, ParseScanTest, ::testing::ValuesIn(PARSE_CASES), CaseName());

// What the header makes of the flags word, the qualifier and the crossover.
struct FlagsCase {
    std::uint16_t qualifier;
    std::uint16_t formatFlagsWord;
    std::uint16_t twinArrayCrossover;
    std::uint32_t formatFlags;
    std::uint32_t lineLength; // the scan width is 10
};

class FormatFlagsTest : public ScanFixture, public ::testing::WithParamInterface<FlagsCase> {};

TEST_P(FormatFlagsTest, DerivedOrTakenFromTheWord) {
    const FlagsCase& c = GetParam();
    HeaderFields fields;
    fields.qualifier = c.qualifier;
    fields.formatFlagsWord = c.formatFlagsWord;
    fields.twinArrayCrossover = c.twinArrayCrossover;
    const Bytes bytes = buildScan(fields, {{static_cast<std::uint16_t>(c.lineLength)}});
    EXPECT_EQ(deriveFormatFlags(readHeader(bytes.data())), c.formatFlags);

    const ScanResult result = open(bytes);
    ASSERT_EQ(result.error, ScanError::None) << scanErrorText(result.error);
    EXPECT_EQ(viewerState.formatFlags, c.formatFlags);
    EXPECT_EQ(result.lineLength, c.lineLength);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, FormatFlagsTest, ::testing::Values(
    //         qualifier word    crossover flags   L
    FlagsCase{ 0,        0x0000, 0,        0x04,   10},
    FlagsCase{ 0,        0x0000, 3,        0x24,   20},  // derived twin from the crossover
    FlagsCase{ 149,      0x0040, 3,        0x24,   20},  // word ignored below the range
    FlagsCase{ 1201,     0x0040, 0,        0x04,   10},  // and above it
    FlagsCase{ 150,      0x0020, 0,        0x20,   20},  // twin from the word, zero crossover
    FlagsCase{ 1200,     0x0040, 3,        0x40,   20},  // bi-colour; crossover plays no part
    FlagsCase{ 150,      0x0000, 3,        0x00,   10},  // the word replaces the derived twin
    FlagsCase{ 600,      0xFF85, 0,        0xFF85, 10}   // other bits are carried but ignored
));
// clang-format on

TEST(FormatFlags, QualifierRangeIsInclusive) {
    const std::pair<std::uint16_t, bool> cases[] = {{0, false},   {149, false},  {150, true},
                                                    {1200, true}, {1201, false}, {0xFFFF, false}};
    for (const auto& [qualifier, authoritative] : cases) {
        ScanHeader header{};
        header.qualifier = qualifier;
        EXPECT_EQ(flagsWordIsAuthoritative(header), authoritative) << qualifier;
    }
}

// An open-ended scan may stop before its line count; other kinds may not.
struct OpenEndedCase {
    const char* name;
    std::uint16_t formatFlagsWord;
    std::uint32_t completeLines;
    std::function<void(Bytes&)> edit;
    ScanError error;
    std::uint32_t lineCount;
};

class OpenEndedTest : public ScanFixture, public ::testing::WithParamInterface<OpenEndedCase> {};

TEST_P(OpenEndedTest, StopsEarlyOnlyForKind5) {
    const OpenEndedCase& c = GetParam();
    HeaderFields fields;
    fields.qualifier = 300;
    fields.formatFlagsWord = c.formatFlagsWord;
    fields.lineCount = 100;
    Bytes bytes = buildScan(fields, std::vector<Runs>(c.completeLines, Runs{4, 6}));
    c.edit(bytes);
    const ScanResult result = open(bytes);
    EXPECT_EQ(result.error, c.error) << scanErrorText(result.error);
    if (c.error == ScanError::None) {
        EXPECT_EQ(result.lineCount, c.lineCount);
        EXPECT_EQ(result.lineLength, 10u);
    }
    expectSlicedWalkAgrees(bytes, result);
}

void partialLine(Bytes& bytes) {
    appendWord(bytes, 4);
}

void halfWidth(Bytes& bytes) {
    putWordAt(bytes.data(), OFFSET_SCAN_WIDTH, 5);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, OpenEndedTest, ::testing::Values(
    //            name                  word  lines edit         error                                 shown
    OpenEndedCase{"TenOfHundred",       0x05, 10,   unchanged,   ScanError::None,                      10},
    // Paired kind-5 scans end early too (half width 5, so that a line is still 10 pixels).
    OpenEndedCase{"TwinTenOfHundred",   0x25, 10,   halfWidth,   ScanError::None,                      10},
    OpenEndedCase{"BiColourTenOfHundred", 0x45, 10, halfWidth,   ScanError::None,                      10},
    OpenEndedCase{"Kind4TenOfHundred",  0x04, 10,   unchanged,   ScanError::EndOfDataBeforeLineCount,  0},
    OpenEndedCase{"OtherKindsAsKind4",  0x0C, 10,   unchanged,   ScanError::EndOfDataBeforeLineCount,  0},
    OpenEndedCase{"PartialLineDropped", 0x05, 10,   partialLine, ScanError::None,                      10},
    OpenEndedCase{"LastLineEndMissing", 0x05, 10,   dropLastWord, ScanError::None,                     10},
    OpenEndedCase{"AllLines",           0x05, 100,  unchanged,   ScanError::None,                      100},
    OpenEndedCase{"AllLinesSpareWord",  0x05, 100,  appendSpareWord, ScanError::DataStopsShort,        0},
    OpenEndedCase{"Overshoot",          0x05, 3,    [](Bytes& b) { appendLine(b, {4, 7}); }, ScanError::RunLengthMismatch, 0},
    // A scan with nothing to show is refused even when it may end early.
    OpenEndedCase{"NoCompleteLine",     0x05, 0,    partialLine, ScanError::EndOfDataBeforeLineCount,  0},
    OpenEndedCase{"OneByteOfData",      0x05, 0,    appendByte,  ScanError::EndOfDataBeforeLineCount,  0}
), CaseName());
// clang-format on

using LineWalk = ScanFixture;

// A line ends at the first word that brings its sum to the line length, whatever follows: a
// line-end word and next runs of 0 included.
TEST_F(LineWalk, IndexHoldsEachLinesFirstRunWord) {
    HeaderFields fields;
    fields.lineCount = 5;
    const std::vector<Runs> lines = {{3, 7}, {0, 10}, {1, 2, 3, 4}, {0, 0, 0, 10}, {10}};
    const std::uint32_t expected[] = {52, 58, 64, 74, 84};
    for (const std::uint16_t lineEnd : {LINE_END_WORD, std::uint16_t{0}}) {
        ASSERT_EQ(open(buildScan(fields, lines, lineEnd)).error, ScanError::None) << lineEnd;
        for (std::uint32_t i = 0; i < 5; ++i) {
            EXPECT_EQ(viewerState.lineIndex[i], expected[i]) << "line " << i << ", end " << lineEnd;
        }
    }
}

TEST_F(LineWalk, LargestLineCountIsAccepted) {
    HeaderFields fields;
    fields.scanWidth = 1;
    fields.lineCount = MAX_SCAN_LINES;
    Bytes bytes = buildHeader(fields);
    bytes.reserve(HEADER_SIZE + 4u * MAX_SCAN_LINES);
    for (std::uint32_t i = 0; i < MAX_SCAN_LINES; ++i) {
        appendLine(bytes, {1});
    }
    const ScanResult result = open(bytes);
    ASSERT_EQ(result.error, ScanError::None) << scanErrorText(result.error);
    EXPECT_EQ(result.lineCount, MAX_SCAN_LINES);
    EXPECT_EQ(viewerState.lineIndex[MAX_SCAN_LINES - 1], HEADER_SIZE + 4u * (MAX_SCAN_LINES - 1));
}

// The walk as the format states it, one word at a time, for a scan of the standard kind: what it
// says of bytes, with each line's first word in index.
ScanResult walkWordByWord(const Bytes& bytes, std::vector<std::uint32_t>& index) {
    const ScanHeader header = readHeader(bytes.data());
    std::size_t position = HEADER_SIZE;
    for (std::uint32_t line = 0; line < header.lineCount; ++line) {
        if (position >= bytes.size()) {
            return {ScanError::EndOfDataBeforeLineCount, 0, 0};
        }
        index.push_back(static_cast<std::uint32_t>(position));
        std::uint32_t sum = 0;
        while (sum < header.scanWidth) {
            if (bytes.size() - position < 2) {
                return {ScanError::EndOfDataBeforeLineCount, 0, 0};
            }
            sum += readWord(bytes.data(), static_cast<std::uint32_t>(position));
            position += 2;
        }
        if (sum != header.scanWidth) {
            return {ScanError::RunLengthMismatch, 0, 0};
        }
        position += 2;
    }
    return position == bytes.size()
               ? ScanResult{ScanError::None, header.scanWidth, header.lineCount}
               : ScanResult{ScanError::DataStopsShort, 0, 0};
}

// Lines of up to 60 runs, so that many are summed in groups, then spoilt in some: a word set to
// any value (the largest included), bytes cut off or added. The walk must end where the
// word-by-word walk ends, with its verdict and index.
TEST_F(LineWalk, RandomScansMatchAWordByWordWalk) {
    std::mt19937 random(28);
    const auto below = [&random](std::uint32_t bound) {
        return std::uniform_int_distribution<std::uint32_t>(0, bound - 1)(random);
    };
    for (int round = 0; round < 3000; ++round) {
        HeaderFields fields;
        fields.scanWidth = static_cast<std::uint16_t>(1 + below(MAX_SCAN_WIDTH));
        fields.lineCount = 1 + below(20);
        std::vector<Runs> lines(fields.lineCount);
        // Runs of about a thirtieth of the width on average, the last one what is left.
        const std::uint32_t runBound = 2u * fields.scanWidth / 30 + 2;
        for (Runs& runs : lines) {
            std::uint32_t left = fields.scanWidth;
            for (std::uint32_t i = below(60); i > 0 && left > 0; --i) {
                runs.push_back(static_cast<std::uint16_t>(below(std::min(left, runBound))));
                left -= runs.back();
            }
            runs.push_back(static_cast<std::uint16_t>(left));
        }
        Bytes bytes = buildScan(fields, lines, static_cast<std::uint16_t>(below(0x10000)));
        const std::uint32_t data = static_cast<std::uint32_t>(bytes.size()) - HEADER_SIZE;
        switch (below(4)) {
        case 0:
            putWord(bytes, HEADER_SIZE + 2 * below(data / 2), below(0x10000));
            break;
        case 1:
            bytes.resize(HEADER_SIZE + below(data) + 1);
            break;
        case 2:
            appendWord(bytes, below(0x10000));
            break;
        default:
            break;
        }
        std::vector<std::uint32_t> index;
        const ScanResult expected = walkWordByWord(bytes, index);
        const ScanResult result = open(bytes);
        ASSERT_EQ(result.error, expected.error) << "round " << round;
        ASSERT_EQ(result.lineCount, expected.lineCount) << "round " << round;
        ASSERT_EQ(result.lineLength, expected.lineLength) << "round " << round;
        for (std::uint32_t line = 0; line < result.lineCount; ++line) {
            ASSERT_EQ(viewerState.lineIndex[line], index[line]) << "round " << round;
        }
    }
}

// Which state each stage leaves behind: the heap always, the flags from check 5 on, the index
// from check 7 on (kept after a later failure, for the caller to release).
TEST_F(LineWalk, StateIsSetByTheStageThatOwnsIt) {
    struct Stage {
        const char* name;
        HeaderFields fields;
        std::vector<Runs> lines;
        bool flagsSet;
        bool indexSet;
    };
    HeaderFields crossoverBad;
    crossoverBad.twinArrayCrossover = 10;
    HeaderFields countBad;
    countBad.lineCount = 0;
    HeaderFields twoLines;
    twoLines.lineCount = 2;
    const Stage stages[] = {
        {"check 4 fails", crossoverBad, {{10}}, false, false},
        {"check 6 fails", countBad, {{10}}, true, false},
        {"check 8 fails", twoLines, {{10}, {11}}, true, true},
        {"success", twoLines, {{10}, {10}}, true, true},
    };
    for (const Stage& stage : stages) {
        closeScanFile(held);
        viewerState.heap = nullptr;
        viewerState.formatFlags = 0xDEAD;
        open(buildScan(stage.fields, stage.lines));
        EXPECT_EQ(viewerState.heap, GetProcessHeap()) << stage.name;
        EXPECT_EQ(viewerState.formatFlags != 0xDEAD, stage.flagsSet) << stage.name;
        EXPECT_EQ(viewerState.lineIndex != nullptr, stage.indexSet) << stage.name;
    }
    // The heap is set even when the very first check fails.
    closeScanFile(held);
    viewerState.heap = nullptr;
    open(Bytes(10));
    EXPECT_EQ(viewerState.heap, GetProcessHeap());
}

TEST_F(LineWalk, IndexThatCannotBeAllocatedIsReported) {
    HeaderFields fields;
    fields.lineCount = 2;
    const Bytes bytes = buildScan(fields, {{10}, {10}});
    failNextHeapAlloc();
    const ScanResult result = open(bytes);
    EXPECT_EQ(result.error, ScanError::HeapAllocation);
    EXPECT_EQ(viewerState.lineIndex, nullptr);
    EXPECT_EQ(viewerState.formatFlags, KIND_STANDARD); // check 5 was reached
    // Nothing is left over: the same file opens at the next attempt.
    EXPECT_EQ(open(bytes).error, ScanError::None);
}

} // namespace
