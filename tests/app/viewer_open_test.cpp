// Opening scans from the command line and from drops: which path a command line names, what a
// valid scan shows, every refusal's message box, files that cannot be opened, paths too long for
// the buffer, and what drops of one, several or no files do.
#include "scan/open_scan.h"
#include "scan/scan_format.h"
#include "tests/app/app_harness.h"

#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// What the user must see after a refused file: its path as the title, nothing to scroll, an
// all-grey window, and nothing of the file still held.
void expectNothingShown() {
    EXPECT_EQ(viewerState.imageWidth, 0u);
    EXPECT_EQ(viewerState.imageHeight, 0u);
    EXPECT_FALSE(headless::bar(SB_HORZ).visible);
    EXPECT_FALSE(headless::bar(SB_VERT).visible);
    const headless::Counts held = headless::counts();
    EXPECT_EQ(held.files, 0u);
    EXPECT_EQ(held.mappings, 0u);
    EXPECT_EQ(held.views, 0u);
    EXPECT_EQ(held.heapBlocks, 0u);
    expectScreenIsAllGrey();
}

// ---- The command line ------------------------------------------------------------------------

struct CommandLineCase {
    const char* name;
    std::vector<std::string> argv; // "{F}" stands for the scan folder
    const char* opened;            // the file in the folder that opens, "" for none
    const char* asked = "";        // when none opens: the path asked for all the same, if any
};

// Cases print as their names.
template <class Case> void printCase(const Case& row, std::ostream* out) {
    *out << row.name;
}
void PrintTo(const CommandLineCase& row, std::ostream* out) {
    printCase(row, out);
}

std::string inFolder(std::string text, const std::string& folder) {
    const std::size_t at = text.find("{F}");
    return at == std::string::npos ? text : text.replace(at, 3, folder);
}

class CommandLine : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLine, NamesThePathThatOpens) {
    const CommandLineCase& row = GetParam();
    ScanFolder folder;
    for (const char* file : {"plain.velm", "two words.velm", "quoted.velm"}) {
        folder.write(file, patternScan(400, 300));
    }
    std::vector<std::string> argv;
    for (const std::string& argument : row.argv) {
        argv.push_back(inFolder(argument, folder.directory()));
    }
    const std::string expected = *row.opened == '\0' ? "" : folder.path(row.opened);
    const std::string asked = inFolder(row.asked, folder.directory());

    runProgram(argv, {[&expected, &asked] {
                   if (!asked.empty()) {
                       EXPECT_STREQ(viewerState.path, asked.c_str());
                       EXPECT_EQ(viewerState.imageWidth, 0u);
                   } else if (expected.empty()) {
                       EXPECT_TRUE(headless::messagesOf(WM_COMMAND).empty()) << "posted a path";
                       EXPECT_EQ(headless::title(), FIRST_TITLE);
                       expectScreenIsAllGrey();
                   } else {
                       EXPECT_EQ(headless::title(), expected);
                       EXPECT_STREQ(viewerState.path, expected.c_str());
                       EXPECT_EQ(viewerState.imageWidth, 400u);
                       expectScreenIsFreshRender();
                   }
               }});
}

// setCommandLine wraps an argument that holds a space in quotes, as a shell's caller would.
const CommandLineCase COMMAND_LINES[] = {
    {"NameOnly", {"dulcivane"}, ""},
    {"NameAndSpaces", {"dulcivane", "", ""}, ""},
    {"QuotedNameWithSpaces", {"/opt/roll viewer/dulcivane", "{F}/plain.velm"}, "plain.velm"},
    {"SpacesBeforeTheArgument", {"dulcivane", "", "", "{F}/plain.velm"}, "plain.velm"},
    {"QuotedArgument", {"dulcivane", "\"{F}/plain.velm\""}, "plain.velm"},
    {"ArgumentHoldingASpace", {"dulcivane", "{F}/two words.velm"}, "two words.velm"},
    {"QuotesInsideTheArgument", {"dulcivane", "{F}/quo\"te\"d.velm"}, "quoted.velm"},
    {"TwoWordsAreOnePath", {"dulcivane", "{F}/two", "words.velm"}, "two words.velm"},
    {"TabDoesNotEndTheName", {"dulcivane\t{F}/plain.velm"}, ""},
    // Only spaces come off the front: a tab belongs to the path, which names no file here.
    {"TabBeforeTheArgumentIsPartOfIt", {"dulcivane", "\t{F}/plain.velm"}, "", "\t{F}/plain.velm"},
};
INSTANTIATE_TEST_SUITE_P(Viewer, CommandLine, ::testing::ValuesIn(COMMAND_LINES), CaseName{});

// ---- Valid scans -----------------------------------------------------------------------------

struct ValidCase {
    const char* name;
    Bytes bytes;
    std::uint32_t width; // line length shown
    std::uint32_t lines;
};

Bytes twinArrayScan() {
    HeaderFields fields;
    fields.scanWidth = 1500;
    fields.twinArrayCrossover = 700;
    fields.lineCount = 3000;
    std::vector<Runs> lines;
    for (std::uint16_t i = 0; i < 3000; ++i) {
        lines.push_back({static_cast<std::uint16_t>(i % 1500),
                         static_cast<std::uint16_t>(1500 - i % 1500), 40, 1460});
    }
    return buildScan(fields, lines);
}

// The header promises 5000 lines; an open-ended scan may stop after 2500 of them.
Bytes openEndedScan() {
    Bytes bytes = patternScan(3000, 2500);
    putWord(bytes, OFFSET_FORMAT_FLAGS, KIND_OPEN_ENDED);
    putWord(bytes, OFFSET_QUALIFIER, MIN_QUALIFIER);
    putWord(bytes, OFFSET_LINE_COUNT, 5000);
    return bytes;
}

void PrintTo(const ValidCase& row, std::ostream* out) {
    printCase(row, out);
}

class ValidScan : public ::testing::TestWithParam<ValidCase> {};

TEST_P(ValidScan, IsShownFromLineZeroAtZoomFourUnderItsPath) {
    const ValidCase& row = GetParam();
    ScanFolder folder;
    const std::string path = folder.write("valid.velm", row.bytes);
    runViewer({path}, {[&row, &path] {
                  EXPECT_TRUE(headless::messageBoxes().empty());
                  EXPECT_EQ(headless::title(), path);
                  EXPECT_EQ(viewerState.imageWidth, row.width);
                  EXPECT_EQ(viewerState.imageHeight, row.lines);
                  EXPECT_EQ(viewerState.zoom, 4u);
                  // Both scans are larger than the 640 x 480 window at zoom 4.
                  const ScrollBarState horizontal = headless::bar(SB_HORZ);
                  const ScrollBarState vertical = headless::bar(SB_VERT);
                  EXPECT_TRUE(horizontal.visible);
                  EXPECT_TRUE(vertical.visible);
                  EXPECT_EQ(horizontal.max, static_cast<int>(row.width) - 1);
                  EXPECT_EQ(vertical.max, static_cast<int>(row.lines) - 1);
                  EXPECT_EQ(horizontal.page, viewerState.clientWidth * 4);
                  EXPECT_EQ(vertical.page, viewerState.clientHeight * 4);
                  EXPECT_EQ(horizontal.pos, 0);
                  EXPECT_EQ(vertical.pos, 0);
                  EXPECT_EQ(viewerState.ringWidth, row.width / 4);
                  EXPECT_EQ(viewerState.ringHeight, viewerState.clientHeight);
                  expectScreenIsFreshRender();
              }});
}

const ValidCase VALID_SCANS[] = {
    {"SingleArray", patternScan(4000, 3000), 4000, 3000},
    {"TwinArrayShowsBothHalves", twinArrayScan(), 3000, 3000},
    {"OpenEndedStopsEarlyWithoutAMessage", openEndedScan(), 3000, 2500},
};
INSTANTIATE_TEST_SUITE_P(Viewer, ValidScan, ::testing::ValuesIn(VALID_SCANS), CaseName{});

// ---- Refused scans ---------------------------------------------------------------------------

struct RefusedCase {
    const char* name;
    Bytes bytes;
    const char* message;
    void (*fault)(); // injected before the program starts, or null
};

Bytes withHeader(void (*change)(HeaderFields&), std::vector<Runs> lines = {{10}}) {
    HeaderFields fields;
    change(fields);
    return buildScan(fields, lines);
}

Bytes withTail(Bytes bytes, std::size_t extra) {
    bytes.insert(bytes.end(), extra, 0);
    return bytes;
}

void PrintTo(const RefusedCase& row, std::ostream* out) {
    printCase(row, out);
}

class RefusedScan : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedScan, ShowsItsMessageThenAnEmptyWindowUnderItsPath) {
    const RefusedCase& row = GetParam();
    ScanFolder folder;
    const std::string path = folder.write("refused.velm", row.bytes);
    runViewer({path}, {[&row, &path] {
                  const std::vector<MessageBoxRecord>& boxes = headless::messageBoxes();
                  ASSERT_EQ(boxes.size(), 1u);
                  EXPECT_EQ(boxes[0].text, row.message);
                  EXPECT_EQ(boxes[0].owner, headless::window());
                  EXPECT_FALSE(boxes[0].hasCaption);
                  EXPECT_EQ(boxes[0].type, MB_OK);
                  EXPECT_EQ(headless::title(), path);
                  expectNothingShown();
              }},
              {}, row.fault);
}

const RefusedCase REFUSED_SCANS[] = {
    {"Empty", {}, "VELM file is impossibly small", nullptr},
    {"HeaderOnly", buildHeader({}), "VELM file is impossibly small", nullptr},
    {"ScanWidthTooLarge", withHeader([](HeaderFields& f) { f.scanWidth = 4001; }),
     "Defined VELM Scan Width is too large", nullptr},
    {"RollTempo", withHeader([](HeaderFields& f) { f.rollTempo = 501; }),
     "Defined Roll Tempo is outside limits", nullptr},
    {"Crossover", withHeader([](HeaderFields& f) { f.twinArrayCrossover = 10; }),
     "Twin Array Crossover is outside limits", nullptr},
    {"CombinedFormat", withHeader([](HeaderFields& f) {
         f.qualifier = 150;
         f.formatFlagsWord = 0x64;
     }),
     "Combined Twin Array and Bi-Colour format not currently supported", nullptr},
    {"LineCount", withHeader([](HeaderFields& f) { f.lineCount = 0; }),
     "Number of scan lines defined in header is outside limits", nullptr},
    {"HeapMemory", patternScan(100, 10), "Problem with allocating heap memory",
     headless::failNextHeapAlloc},
    {"RunLengths", withHeader([](HeaderFields&) {}, {{5, 6}}),
     "VELM run-length encoded data does not match line length in header", nullptr},
    {"EndOfData", withHeader([](HeaderFields& f) { f.lineCount = 3; }, {{10}, {4, 6}}),
     "VELM end of data reached before end of file (as indicated by line count in header)", nullptr},
    {"DataLeftOver", withTail(patternScan(100, 10), 2),
     "VELM data stops short of line count indicated in header", nullptr},
    {"MappingFails", patternScan(100, 10), "VELM file could not be read into memory",
     headless::failNextMapping},
    {"ViewFails", patternScan(100, 10), "VELM file could not be read into memory",
     headless::failNextView},
};
INSTANTIATE_TEST_SUITE_P(Viewer, RefusedScan, ::testing::ValuesIn(REFUSED_SCANS), CaseName{});

// The sizes are 32 bits: a file of 4 GiB or more is refused before a byte of it is read. The file
// is sparse, so it takes no room on the disk.
TEST(ViewerOpen, AFileOfFourGibibytesOrMoreCannotBeReadIntoMemory) {
    ScanFolder folder;
    const std::string path = folder.write("huge.velm", patternScan(100, 10));
    ASSERT_EQ(truncate(path.c_str(), (off_t{1} << 32) + 1), 0);
    runViewer({path}, {[&path] {
                  const std::vector<MessageBoxRecord>& boxes = headless::messageBoxes();
                  ASSERT_EQ(boxes.size(), 1u);
                  EXPECT_EQ(boxes[0].text, "VELM file could not be read into memory");
                  EXPECT_EQ(headless::title(), path);
                  expectNothingShown();
              }});
}

// ---- Drops and files that cannot be opened ---------------------------------------------------

struct ShownThenDropped : ::testing::Test {
    ScanFolder folder;
    std::string first = folder.write("first.velm", patternScan(4000, 3000));
    std::string second = folder.write("second.velm", patternScan(2400, 1000));
};

TEST_F(ShownThenDropped, ADropReplacesTheShownScanFromItsFirstLine) {
    runViewer({first}, {[] { headless::pressKey(VK_NEXT); },
                        [this] {
                            ASSERT_GT(headless::bar(SB_VERT).pos, 0);
                            headless::drop({second});
                        },
                        [this] {
                            EXPECT_EQ(headless::title(), second);
                            EXPECT_EQ(viewerState.imageWidth, 2400u);
                            EXPECT_EQ(viewerState.imageHeight, 1000u);
                            EXPECT_EQ(headless::bar(SB_VERT).pos, 0);
                            EXPECT_EQ(headless::counts().files, 1u) << "the first is released";
                            EXPECT_EQ(headless::counts().drops, 0u);
                            expectScreenIsFreshRender();
                        }});
}

TEST_F(ShownThenDropped, OnlyTheFirstOfSeveralDroppedFilesOpens) {
    runViewer({}, {[this] {
                       headless::drop({second, first});
                   },
                   [this] {
                       EXPECT_EQ(headless::title(), second);
                       EXPECT_EQ(viewerState.imageWidth, 2400u);
                       EXPECT_EQ(headless::counts().drops, 0u);
                       expectScreenIsFreshRender();
                   }});
}

TEST_F(ShownThenDropped, ADropWithoutAFileNameChangesNothing) {
    runViewer({first}, {[] { headless::drop({}); },
                        [this] {
                            EXPECT_EQ(headless::title(), first);
                            EXPECT_EQ(viewerState.imageWidth, 4000u);
                            expectScreenIsFreshRender();
                            headless::drop({""});
                        },
                        [this] {
                            EXPECT_EQ(headless::title(), first);
                            EXPECT_EQ(headless::counts().drops, 0u);
                            expectScreenIsFreshRender();
                        }});
}

// No message and the title kept; the scan on show is gone all the same.
TEST_F(ShownThenDropped, AFileThatCannotBeOpenedLeavesAnEmptyWindowUnderTheOldTitle) {
    runViewer({first}, {[this] { headless::drop({folder.path("missing.velm")}); },
                        [this] {
                            EXPECT_TRUE(headless::messageBoxes().empty());
                            EXPECT_EQ(headless::title(), first);
                            expectNothingShown();
                            headless::drop({folder.path("")}); // a folder is no file either
                        },
                        [this] {
                            EXPECT_TRUE(headless::messageBoxes().empty());
                            EXPECT_EQ(headless::title(), first);
                            expectNothingShown();
                            headless::drop({second});
                        },
                        [this] {
                            EXPECT_EQ(headless::title(), second);
                            expectScreenIsFreshRender();
                        }});
}

// ---- Paths too long for the buffer -----------------------------------------------------------

// A file whose full path is exactly length characters.
std::string fileOfPathLength(ScanFolder& folder, std::size_t length) {
    const std::size_t base = folder.directory().size() + 1;
    return folder.write(std::string(length - base - 5, 'n') + ".velm", patternScan(400, 300));
}

TEST(ViewerOpen, ACommandLinePathOfTwoHundredAndFiftyNineCharactersOpens) {
    ScanFolder folder;
    const std::string path = fileOfPathLength(folder, PATH_CAPACITY - 1);
    runViewer({path}, {[&path] {
                  EXPECT_EQ(headless::title(), path);
                  expectScreenIsFreshRender();
              }});
}

TEST(ViewerOpen, QuotesDoNotCountTowardsThePathLength) {
    ScanFolder folder;
    const std::string path = fileOfPathLength(folder, PATH_CAPACITY - 1);
    runViewer({"\"" + path + "\""}, {[&path] { EXPECT_EQ(headless::title(), path); }});
}

constexpr const char* PATH_TOO_LONG = "VELM file path is too long to open (at most 259 characters)";

// A scan four folders deep below the scan folder whose full path is exactly length characters,
// as an archive's tree makes them; the folders go with it.
struct DeepScan {
    std::string top;
    std::string path;

    DeepScan(const ScanFolder& folder, std::size_t length) {
        top = folder.path(std::string(40, 'a'));
        const std::string deepest = top + "/" + std::string(40, 'b') + "/" + std::string(40, 'c') +
                                    "/" + std::string(40, 'd');
        std::filesystem::create_directories(deepest);
        path = deepest + "/" + std::string(length - deepest.size() - 6, 'n') + ".velm";
        const Bytes bytes = patternScan(400, 300);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        EXPECT_EQ(path.size(), length);
        EXPECT_TRUE(std::filesystem::exists(path));
    }
    ~DeepScan() { std::filesystem::remove_all(top); }
    DeepScan(const DeepScan&) = delete;
    DeepScan& operator=(const DeepScan&) = delete;
};

// The refusal's one box: the text, the platform's own caption, only OK, over the window.
void expectTooLongBox() {
    const std::vector<MessageBoxRecord>& boxes = headless::messageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, PATH_TOO_LONG);
    EXPECT_FALSE(boxes[0].hasCaption);
    EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_OK));
    EXPECT_EQ(boxes[0].owner, headless::window());
}

TEST(ViewerOpen, ACommandLinePathTooLongForTheBufferIsRefusedWholeAndSaidSo) {
    // Just too long, and as deep as an archive's folders go.
    for (const std::size_t length : {std::size_t{PATH_CAPACITY}, std::size_t{309}}) {
        SCOPED_TRACE(length);
        ScanFolder folder;
        const DeepScan scan(folder, length);
        runViewer({scan.path}, {[] {
                      expectTooLongBox();
                      EXPECT_EQ(headless::title(), FIRST_TITLE);
                      EXPECT_STREQ(viewerState.path, "");
                      EXPECT_EQ(headless::counts().files, 0u);
                      expectScreenIsAllGrey();
                  }});
    }
}

TEST_F(ShownThenDropped, ADroppedPathTooLongForTheBufferLeavesTheShownScanAndIsSaidSo) {
    const DeepScan scan(folder, 309);
    const std::string& tooLong = scan.path;
    runViewer({first},
              {[] { headless::pressKey(VK_NEXT); }, [&tooLong] { headless::drop({tooLong}); },
               [this] {
                   expectTooLongBox();
                   EXPECT_EQ(headless::title(), first);
                   EXPECT_STREQ(viewerState.path, first.c_str());
                   EXPECT_EQ(viewerState.imageWidth, 4000u);
                   EXPECT_GT(headless::bar(SB_VERT).pos, 0) << "the view stays put";
                   EXPECT_EQ(headless::counts().drops, 0u);
                   expectScreenIsFreshRender();
               }});
}

TEST(ViewerOpen, OpeningAPathCommandIsHandledWithOne) {
    ScanFolder folder;
    const std::string path = folder.write("direct.velm", patternScan(400, 300));
    runViewer({}, {[&path] {
                  EXPECT_EQ(windowProc(headless::window(), WM_COMMAND, CMD_OPEN_PATH,
                                       reinterpret_cast<LPARAM>(path.c_str())),
                            1);
                  EXPECT_EQ(headless::title(), path);
                  // Without a path it opens nothing and the scan stays.
                  EXPECT_EQ(windowProc(headless::window(), WM_COMMAND, CMD_OPEN_PATH, 0), 1);
                  EXPECT_EQ(viewerState.imageWidth, 400u);
              }});
}

} // namespace
