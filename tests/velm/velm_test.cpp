// The velm tool run as a user runs it, on files these tests make: its reports, exit codes and
// files, and its pictures against renderRows called here on the same scan.
#include "display/row_renderer.h"
#include "scan/scan_format.h"
#include "tests/support/png_reader.h"
#include "tests/support/scan_builder.h"
#include "tests/velm/velm_runner.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

class VelmTest : public ScanFixture, protected VelmFolder {
  protected:
    void SetUp() override {
        ScanFixture::SetUp();
        makeFolder("velm-test");
    }
    void TearDown() override {
        removeFolder();
        ScanFixture::TearDown();
    }

    // What renderRows draws for screen rows from .. from + rows - 1 in a ring of exactly that
    // height, in screen order, as grey levels.
    std::vector<std::uint8_t> renderDirectly(const ScanResult& scan, std::uint32_t zoom,
                                             std::uint32_t from, std::uint32_t rows,
                                             std::uint32_t width) {
        std::vector<std::uint32_t> ring(std::size_t{rows} * width, 0xDEADBEEF);
        renderRows(0, from, rows, width, rows, scan.lineLength, scan.lineCount, zoom, ring.data());
        std::vector<std::uint8_t> grey;
        std::size_t notGrey = 0; // the picture keeps one byte of each pixel: all three must agree
        for (std::uint32_t r = from; r < from + rows; ++r) {
            const std::uint32_t* row = ring.data() + std::size_t{width} * (r % rows);
            for (std::uint32_t x = 0; x < width; ++x) {
                notGrey += (row[x] >> 8 & 0xFFFF) != (row[x] & 0xFFFF);
                grey.push_back(static_cast<std::uint8_t>(row[x] & 0xFF));
            }
        }
        EXPECT_EQ(notGrey, 0u);
        return grey;
    }

    // The names in the test's folder but the run's own output files, sorted.
    std::set<std::string> entries() const {
        std::set<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
            const std::string name = entry.path().filename().string();
            if (name != "stdout.txt" && name != "stderr.txt") {
                names.insert(name);
            }
        }
        return names;
    }
};

// What a place is and a digest of what it holds, without following a link: enough to see any
// change to it, short enough to print.
std::string stampOf(const std::string& path) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0) {
        return "missing";
    }
    std::string stamp = std::to_string(status.st_mode) + " " + std::to_string(status.st_ino) + " " +
                        std::to_string(status.st_size) + " " +
                        std::to_string(status.st_mtim.tv_nsec) + " ";
    if (S_ISREG(status.st_mode)) {
        stamp += std::to_string(std::hash<std::string>{}(readText(path)));
    }
    return stamp;
}

TEST_F(VelmTest, DemoOfEachLayoutPassesCheck) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        const char* verdict;
    };
    const std::vector<Case> cases = {
        {"single", {"--lines", "2000", "--width", "300"}, "ok 300x2000 single"},
        {"twin",
         {"--lines", "2000", "--width", "300", "--layout", "twin"},
         "ok 600x2000 twin-array"},
        {"bicolour",
         {"--lines", "2000", "--width", "300", "--layout", "bicolour"},
         "ok 600x2000 bi-colour"},
        // More lines than 16 bits hold, and the widest paired line.
        {"long", {"--lines", "70000", "--width", "30"}, "ok 30x70000 single"},
        {"widest",
         {"--lines", "300", "--width", "4000", "--layout", "twin"},
         "ok 8000x300 twin-array"},
        {"tiny", {"--lines", "1", "--width", "1", "--layout", "bicolour"}, "ok 2x1 bi-colour"},
    };
    std::vector<std::string> arguments = {"check"};
    std::string expected;
    for (const Case& item : cases) {
        const std::string path = demo(std::string(item.name) + ".velm", item.options);
        arguments.push_back(path);
        expected += path + ": " + item.verdict + "\n";
    }
    expected += "6 valid, 0 invalid\n";
    const RunResult result = velm(arguments);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, expected);
    EXPECT_EQ(result.err, "");
}

TEST_F(VelmTest, DemoIsDeterministicPerSeedAndReplacesOnlyWhenForced) {
    const std::vector<std::string> options = {"--lines", "3000", "--layout", "twin", "--seed"};
    auto withSeed = [&](const char* seed) {
        std::vector<std::string> all = options;
        all.push_back(seed);
        return all;
    };
    const Bytes first = readBytes(demo("a.velm", withSeed("7")));
    const Bytes again = readBytes(demo("b.velm", withSeed("7")));
    const Bytes other = readBytes(demo("c.velm", withSeed("8")));
    ASSERT_GT(first.size(), HEADER_SIZE);
    EXPECT_EQ(first, again);
    EXPECT_NE(first, other);

    // An existing file is left alone unless --force is given.
    std::vector<std::string> overA = {"demo", file("a.velm")};
    const std::vector<std::string> seed8 = withSeed("8");
    overA.insert(overA.end(), seed8.begin(), seed8.end());
    const RunResult refused = velm(overA);
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.err.find("already exists"), std::string::npos) << refused.err;
    EXPECT_EQ(readBytes(file("a.velm")), first);

    overA.push_back("--force");
    EXPECT_EQ(velm(overA).exitCode, 0);
    EXPECT_EQ(readBytes(file("a.velm")), other);
}

// The demo looks like a roll: paper with bright strips beyond its edges, a leader with no holes,
// holes of many lengths in a few dozen tracks, and different holes in the two halves.
TEST_F(VelmTest, DemoRollHasLeaderTracksAndDistinctHalves) {
    for (const char* layout : {"twin", "bicolour"}) {
        SCOPED_TRACE(layout);
        const std::uint32_t lines = 6000;
        const std::uint32_t width = 1000;
        const std::string path = demo(std::string(layout) + ".velm",
                                      {"--lines", "6000", "--width", "1000", "--layout", layout});
        const ScanResult scan = open(readBytes(path));
        ASSERT_EQ(scan.error, ScanError::None);
        ASSERT_EQ(scan.lineLength, 2 * width);
        const std::vector<std::uint8_t> grey = renderDirectly(scan, 1, 0, lines, 2 * width);
        auto at = [&](std::uint32_t line, std::uint32_t x) {
            return grey[std::size_t{line} * 2 * width + x];
        };

        for (std::uint32_t half = 0; half < 2; ++half) {
            const std::uint32_t left = half * width;
            // Bright beyond both edges of the paper (a wrong first run would invert the half).
            EXPECT_EQ(at(0, left), 255);
            EXPECT_EQ(at(0, left + width - 1), 255);
            std::uint32_t leaderHoles = 0;
            for (std::uint32_t line = 0; line < 300; ++line) {
                for (std::uint32_t x = left + width / 10; x < left + width * 9 / 10; ++x) {
                    leaderHoles += at(line, x) != 0;
                }
            }
            EXPECT_EQ(leaderHoles, 0u);

            // Tracks: bands of columns that are ever bright; holes: vertical bright runs.
            std::set<std::uint32_t> holeLengths;
            std::uint32_t tracks = 0;
            bool inTrack = false;
            for (std::uint32_t x = left + width / 10; x < left + width * 9 / 10; ++x) {
                bool ever = false;
                std::uint32_t run = 0;
                for (std::uint32_t line = 0; line < lines; ++line) {
                    if (at(line, x) == 255) {
                        ++run;
                        ever = true;
                    } else if (run > 0) {
                        holeLengths.insert(run);
                        run = 0;
                    }
                }
                tracks += ever && !inTrack;
                inTrack = ever;
            }
            EXPECT_GE(tracks, 24u);
            EXPECT_LE(tracks, 72u);
            EXPECT_GE(holeLengths.size(), 50u);
        }
        bool halvesDiffer = false;
        for (std::uint32_t line = 0; line < lines && !halvesDiffer; ++line) {
            for (std::uint32_t x = 0; x < width && !halvesDiffer; ++x) {
                halvesDiffer = at(line, x) != at(line, width + x);
            }
        }
        EXPECT_TRUE(halvesDiffer);
    }
}

struct InvalidCase {
    const char* name;
    Bytes bytes;
    const char* message;
};

std::vector<InvalidCase> invalidCases() {
    HeaderFields wide;
    wide.scanWidth = 4001;
    HeaderFields combined;
    combined.qualifier = 300;
    combined.formatFlagsWord = 0x64;
    HeaderFields two;
    two.lineCount = 2;
    Bytes spareWord = buildScan(HeaderFields{}, {{10}});
    appendWord(spareWord, 0);
    return {
        {"empty", {}, "VELM file is impossibly small"},
        {"header-only", buildHeader(HeaderFields{}), "VELM file is impossibly small"},
        {"wide", buildScan(wide, {{4001}}), "Defined VELM Scan Width is too large"},
        {"combined", buildScan(combined, {{20}}),
         "Combined Twin Array and Bi-Colour format not currently supported"},
        {"overshoot", buildScan(HeaderFields{}, {{4, 7}}),
         "VELM run-length encoded data does not match line length in header"},
        {"short", buildScan(two, {{10}}),
         "VELM end of data reached before end of file (as indicated by line count in header)"},
        {"spare-word", spareWord, "VELM data stops short of line count indicated in header"},
    };
}

TEST_F(VelmTest, CheckGivesTheViewersMessagesAndExitsOneForInvalidFiles) {
    const std::string valid = file("valid.velm");
    writeBytes(valid, buildScan(HeaderFields{}, {{3, 7}}));
    std::vector<std::string> arguments = {"check", valid};
    std::string expected = valid + ": ok 10x1 single\n";
    for (const InvalidCase& item : invalidCases()) {
        const std::string path = file(std::string(item.name) + ".velm");
        writeBytes(path, item.bytes);
        arguments.push_back(path);
        expected += path + ": " + item.message + "\n";
    }
    expected += "1 valid, 7 invalid\n";
    const RunResult result = velm(arguments);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, expected);
    EXPECT_EQ(result.err, "");

    // info and render say the same and exit 1; render writes nothing.
    const std::string overshoot = file("overshoot.velm");
    const RunResult info = velm({"info", overshoot});
    EXPECT_EQ(info.exitCode, 1);
    EXPECT_NE(
        info.out.find(overshoot +
                      ": VELM run-length encoded data does not match line length in header\n"),
        std::string::npos)
        << info.out;
    const RunResult render = velm({"render", overshoot, "-o", file("out.png")});
    EXPECT_EQ(render.exitCode, 1);
    EXPECT_NE(render.err.find("does not match line length"), std::string::npos) << render.err;
    EXPECT_FALSE(fs::exists(file("out.png")));
}

TEST_F(VelmTest, FileOfFourGibibytesIsNotReadIntoMemory) {
    const std::string path = file("huge.velm");
    writeBytes(path, buildScan(HeaderFields{}, {{10}}));
    std::error_code error;
    fs::resize_file(path, (std::uint64_t{1} << 32) + 64, error); // sparse: takes no disk space
    if (error) {
        GTEST_SKIP() << "this file system cannot hold a sparse 4 GiB file";
    }
    const RunResult result = velm({"check", path});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, path + ": VELM file could not be read into memory\n");
}

TEST_F(VelmTest, UnopenableFilesAndWrongArgumentsExitTwoWithOneSentence) {
    const std::string valid = file("valid.velm");
    writeBytes(valid, buildScan(HeaderFields{}, {{10}}));
    HeaderFields narrowFields;
    narrowFields.scanWidth = 3; // less than one screen pixel at zoom 4
    const std::string narrow = file("narrow.velm");
    writeBytes(narrow, buildScan(narrowFields, {{3}}));
    const std::string missing = file("missing.velm");
    const std::string png = file("out.png");
    const std::vector<std::vector<std::string>> cases = {
        {"check", missing},
        {"check", dir.string()},
        {"check"},
        {"info", missing},
        {"info", valid, valid},
        {"render", missing, "-o", png},
        {"render", valid, "--zoom", "5", "-o", png},
        {"render", valid, "--rows", "12x", "-o", png},
        {"render", valid},
        {"render", narrow, "-o", png},
        {"render", valid, "--from", "1", "-o", png},
        {"render", valid, "-o", file("no-such-folder/out.png")},
        {"demo", file("new.velm"), "--layout", "zigzag"},
        {"demo", file("new.velm"), "--width", "4001"},
        {"demo", file("new.velm"), "--lines", "0"},
        {"demo", file("no-such-folder/new.velm")},
        {"frobnicate"},
        {},
    };
    for (const std::vector<std::string>& arguments : cases) {
        std::string shown;
        for (const std::string& argument : arguments) {
            shown += argument + " ";
        }
        SCOPED_TRACE(shown);
        const RunResult result = velm(arguments);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.out, "");
        ASSERT_FALSE(result.err.empty());
        if (!arguments.empty()) {
            // One sentence on one line (a bare velm shows its usage instead).
            EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
            EXPECT_EQ(result.err.rfind("velm", 0), 0u) << result.err;
        }
    }
    EXPECT_FALSE(fs::exists(png));
    EXPECT_FALSE(fs::exists(file("new.velm")));

    // The files that can be opened are still reported.
    const RunResult mixed = velm({"check", valid, missing});
    EXPECT_EQ(mixed.exitCode, 2);
    EXPECT_EQ(mixed.out, valid + ": ok 10x1 single\n1 valid, 0 invalid, 1 could not be opened\n");
    EXPECT_NE(mixed.err.find(missing), std::string::npos);
}

// The header, where the flags came from, and the share of on pixels in each half.
TEST_F(VelmTest, InfoShowsTheHeaderAndWhereTheFlagsCameFrom) {
    HeaderFields derived; // qualifier out of range: the crossover makes it twin array
    derived.twinArrayCrossover = 4;
    HeaderFields openEnded;
    openEnded.qualifier = 1200;
    openEnded.formatFlagsWord = KIND_OPEN_ENDED;
    openEnded.lineCount = 10;
    HeaderFields singleFields;
    singleFields.lineCount = 2;
    HeaderFields twinFields = singleFields;
    twinFields.qualifier = 300;
    twinFields.formatFlagsWord = KIND_STANDARD | FLAG_TWIN_ARRAY;
    HeaderFields bicolourFields = twinFields;
    bicolourFields.formatFlagsWord = KIND_STANDARD | FLAG_BI_COLOUR;
    // Halves of 10: the first starts off in both layouts (3 + 0 on of 20); the second starts on
    // in twin array (4 + 0) and off in bi-colour (6 + 10), so a wrong first kind shows.
    const std::vector<Runs> paired = {{2, 3, 5, 4, 6}, {10, 0, 10}};
    struct Case {
        const char* name;
        Bytes bytes;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"derived",
         buildScan(derived, {{10, 0, 10}}),
         {"qualifier:     0\n", "crossover:     4\n",
          "format flags:  0x0024, derived (qualifier outside 150 to 1200)\n",
          "layout:        twin-array\n", "line length:   20\n", "lines shown:   1\n"}},
        {"open-ended",
         buildScan(openEnded, {{10}, {2, 8}, {10}}),
         {"flags word:    0x0005\n", "line count:    10\n", "kind:          5 (open-ended)\n",
          "layout:        single\n", "lines shown:   3\n", "file size:     66 bytes\n"}},
        {"single-share", buildScan(singleFields, {{3, 7}, {0, 10}}), {"on pixels:     85.00%\n"}},
        {"twin-share",
         buildScan(twinFields, paired),
         {"on pixels:     first half 15.00%, second half 20.00%\n"}},
        {"bicolour-share",
         buildScan(bicolourFields, paired),
         {"on pixels:     first half 15.00%, second half 80.00%\n"}},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        const std::string path = file(std::string(item.name) + ".velm");
        writeBytes(path, item.bytes);
        const RunResult result = velm({"info", path});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        for (const std::string& line : item.lines) {
            EXPECT_NE(result.out.find(line), std::string::npos) << line << "in\n" << result.out;
        }
    }

    const std::string twin =
        demo("twin.velm", {"--lines", "500", "--width", "300", "--layout", "twin"});
    const RunResult result = velm({"info", twin});
    EXPECT_EQ(result.exitCode, 0);
    for (const char* line :
         {"flags word:    0x0024\n", "scan width:    300\n", "crossover:     150\n",
          "roll tempo:    80\n", "format flags:  0x0024, from the flags word"}) {
        EXPECT_NE(result.out.find(line), std::string::npos) << line << "in\n" << result.out;
    }
}

struct RenderCase {
    const char* name;
    std::uint32_t zoom;
    std::uint32_t from;
    std::uint32_t rows;  // 0: the default, the rest of the scan
    std::uint32_t width; // 0: the default, the scan's width on screen
};

void PrintTo(const RenderCase& item, std::ostream* stream) {
    *stream << item.name;
}

// The scan has 1203 lines of 600 pixels, so the last screen row at zoom 2, 3 and 4 is partial.
// clang-format off
const RenderCase RENDER_CASES[] = {
    {"Zoom4Whole",               4,   0,    0,   0},
    {"Zoom1Whole",               1,   0,    0,   0},
    {"Zoom3PastTheEndWideRing",  3,  10,  900, 250},
    {"Zoom2NarrowRing",          2,   5,  700, 100},
    {"Zoom4FromTheMiddle",       4, 200,    0,   0},
};
// clang-format on

class VelmRenderTest : public VelmTest, public ::testing::WithParamInterface<RenderCase> {};

TEST_P(VelmRenderTest, PictureIsWhatRenderRowsDraws) {
    const RenderCase& item = GetParam();
    const std::string scanPath = demo("bicolour.velm", {"--lines", "1203", "--width", "300",
                                                        "--layout", "bicolour", "--seed", "3"});
    const std::string png = file("out.png");
    std::vector<std::string> arguments = {"render", scanPath,
                                          "--zoom", std::to_string(item.zoom),
                                          "--from", std::to_string(item.from),
                                          "-o",     png};
    if (item.rows != 0) {
        arguments.insert(arguments.end(), {"--rows", std::to_string(item.rows)});
    }
    if (item.width != 0) {
        arguments.insert(arguments.end(), {"--width", std::to_string(item.width)});
    }
    const RunResult result = velm(arguments);
    ASSERT_EQ(result.exitCode, 0) << result.err;

    const ScanResult scan = open(readBytes(scanPath));
    ASSERT_EQ(scan.error, ScanError::None);
    const std::uint32_t screenRows = (scan.lineCount + item.zoom - 1) / item.zoom;
    const std::uint32_t rows = item.rows != 0 ? item.rows : screenRows - item.from;
    const std::uint32_t width = item.width != 0 ? item.width : scan.lineLength / item.zoom;
    const Picture picture = readGreyPng(png);
    ASSERT_EQ(picture.width, width);
    ASSERT_EQ(picture.height, rows);
    EXPECT_TRUE(picture.grey == renderDirectly(scan, item.zoom, item.from, rows, width));
}

INSTANTIATE_TEST_SUITE_P(Cases, VelmRenderTest, ::testing::ValuesIn(RENDER_CASES), CaseName{});

TEST_F(VelmTest, RenderReplacesAPictureOnlyWhenForced) {
    const std::string scanPath = demo("single.velm", {"--lines", "400", "--width", "200"});
    const std::string png = file("out.png");
    ASSERT_EQ(velm({"render", scanPath, "-o", png}).exitCode, 0);
    const std::string before = readText(png);

    const RunResult refused = velm({"render", scanPath, "--zoom", "1", "-o", png});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(readText(png), before);
    ASSERT_EQ(velm({"render", scanPath, "--zoom", "1", "-o", png, "--force"}).exitCode, 0);
    EXPECT_EQ(readGreyPng(png).width, 200u);
}

TEST_F(VelmTest, EveryCommandDescribesItselfAndGivesItsVersion) {
    for (const char* command : {"", "check", "info", "render", "demo", "thumbnail"}) {
        SCOPED_TRACE(command);
        for (const char* option : {"--help", "--version"}) {
            std::vector<std::string> arguments = {option};
            if (*command != '\0') {
                arguments.insert(arguments.begin(), command);
            }
            const RunResult result = velm(arguments);
            EXPECT_EQ(result.exitCode, 0);
            if (std::string(option) == "--help") {
                EXPECT_EQ(result.out.rfind("usage: velm", 0), 0u) << result.out;
            } else {
                EXPECT_EQ(result.out, "velm 0.1.0\n");
            }
            EXPECT_EQ(result.err, "");
        }
    }
}

// "velm help COMMAND" says what "velm COMMAND --help" says; a command that is none is refused.
TEST_F(VelmTest, HelpNamesACommandToDescribe) {
    for (const char* command : {"check", "info", "render", "thumbnail", "demo", "tiles"}) {
        SCOPED_TRACE(command);
        const RunResult help = velm({"help", command});
        EXPECT_EQ(help.exitCode, 0);
        EXPECT_EQ(help.out, velm({command, "--help"}).out);
        EXPECT_EQ(help.out.rfind(std::string("usage: velm ") + command, 0), 0u) << help.out;
    }
    const RunResult unknown = velm({"help", "frob"});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_EQ(unknown.err, "velm: there is no command \"frob\" (see velm --help).\n");
}

// --quiet is taken by every command and changes no exit status; check then names only the files
// that are not valid, with no count.
TEST_F(VelmTest, QuietLeavesOnlyWhatIsWrong) {
    const std::string good = demo("good.velm", {"--lines", "300", "--width", "200"});
    writeBytes(dir / "bad.velm", Bytes(10, 0));
    const std::string bad = file("bad.velm");
    const RunResult quiet = velm({"check", "--quiet", good, bad});
    EXPECT_EQ(quiet.exitCode, 1);
    EXPECT_EQ(quiet.out, bad + ": VELM file is impossibly small\n");
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(velm({"check", "--quiet", good}).out, "");

    const std::vector<std::vector<std::string>> commands = {
        {"info", good},
        {"render", good, "-o", file("r.png")},
        {"thumbnail", good, file("t.png")},
        {"demo", file("d.velm"), "--lines", "10"},
        {"tiles", good, file("web")},
    };
    for (std::vector<std::string> command : commands) {
        SCOPED_TRACE(command[0]);
        command.push_back("--quiet");
        const RunResult result = velm(command);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.err, "");
    }
}

// Several scans into one folder: each picture named after its scan, a name taken earlier in the
// run (in any case) given -2, -3, nothing written over another, an existing picture kept without
// --force, and the exit status the worst of all.
TEST_F(VelmTest, SeveralScansGoIntoAnOutputFolderUnderTheirOwnNames) {
    fs::create_directories(dir / "a");
    fs::create_directories(dir / "b");
    fs::create_directories(dir / "out");
    const std::string a = demo("a/roll.velm", {"--lines", "300", "--width", "200"});
    const std::string b = demo("b/ROLL.VELM", {"--lines", "200", "--width", "400"});
    const std::string other = demo("a/other", {"--lines", "100", "--width", "100"});
    writeBytes(dir / "bad.velm", Bytes(10, 0));
    const std::string out = file("out");
    for (const char* command : {"render", "thumbnail"}) {
        SCOPED_TRACE(command);
        fs::remove_all(out);
        fs::create_directory(out);
        const auto run = [&](const std::vector<std::string>& scans, bool force) {
            std::vector<std::string> arguments = {command};
            arguments.insert(arguments.end(), scans.begin(), scans.end());
            arguments.insert(arguments.end(), {"--output-dir", out});
            if (force) {
                arguments.push_back("--force");
            }
            return velm(arguments);
        };
        const RunResult first = run({a, b, file("bad.velm"), other, a}, false);
        EXPECT_EQ(first.exitCode, 1) << first.err;
        EXPECT_EQ(listFolder(out),
                  (std::vector<std::string>{"ROLL-2.png", "other.png", "roll-3.png", "roll.png"}));
        EXPECT_EQ(readPng(fs::path(out) / "roll.png").width,
                  readPng(fs::path(out) / "roll-3.png").width);
        EXPECT_NE(readPng(fs::path(out) / "roll.png").width,
                  readPng(fs::path(out) / "ROLL-2.png").width);

        const RunResult again = run({a}, false);
        EXPECT_EQ(again.exitCode, 2);
        EXPECT_NE(again.err.find("already exists"), std::string::npos) << again.err;
        EXPECT_EQ(run({a}, true).exitCode, 0);
    }
    const RunResult missing = velm({"thumbnail", a, "--output-dir", file("nowhere")});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.err.find("is not a folder"), std::string::npos) << missing.err;
}

// A picture goes only to a name ending in .png (any case) or to "-": x.jpg would hold a PNG under
// a JPEG's name, so it is refused before anything is written.
TEST_F(VelmTest, APictureIsWrittenOnlyUnderAPngName) {
    const std::string scanPath = demo("roll.velm", {"--lines", "300", "--width", "200"});
    struct Case {
        const char* name;
        bool written;
    };
    const Case cases[] = {{"out.png", true}, {"OUT.PNG", true}, {"out.jpg", false},
                          {"out", false},    {"png", false},    {"out.png.tmp", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool thumbnail : {false, true}) {
            const std::string out = file(c.name);
            const RunResult result = thumbnail ? velm({"thumbnail", scanPath, out, "--force"})
                                               : velm({"render", scanPath, "-o", out, "--force"});
            EXPECT_EQ(result.exitCode, c.written ? 0 : 2) << result.err;
            EXPECT_EQ(fs::exists(out), c.written);
            if (!c.written) {
                EXPECT_NE(result.err.find("velm writes PNG pictures only"), std::string::npos)
                    << result.err;
            }
            fs::remove(out);
        }
    }
}

// "--opt=value" is "--opt value", the layouts go by the names check prints as well as the old
// ones, and "-o -" puts the very picture on standard output.
// Each command's options, as its --help lists them from its rows, all stand in the man page's
// synopsis of that command.
TEST_F(VelmTest, EveryOptionOfEveryCommandIsInTheManPage) {
    const std::string manPage = readText(VELM_MAN_PAGE);
    const std::string synopsis = manPage.substr(0, manPage.find(".SH DESCRIPTION"));
    std::istringstream commands(velm({"--help"}).out);
    std::size_t options = 0;
    for (std::string line; std::getline(commands, line);) {
        if (line.rfind("  velm ", 0) != 0) {
            continue;
        }
        const std::string command = line.substr(7, line.find(' ', 7) - 7);
        const std::size_t start = synopsis.find(".B velm " + command + "\n");
        ASSERT_NE(start, std::string::npos) << command;
        const std::string block = synopsis.substr(start, synopsis.find(".br", start) - start);
        std::istringstream help(velm({command, "--help"}).out);
        for (std::string row; std::getline(help, row);) {
            if (row.rfind("  -", 0) != 0) {
                continue;
            }
            std::string escaped;
            for (const char c : row.substr(2, row.find(' ', 2) - 2)) {
                escaped += c == '-' ? std::string("\\-") : std::string(1, c);
            }
            EXPECT_NE(block.find(escaped), std::string::npos) << command << " " << escaped;
            ++options;
        }
    }
    EXPECT_GE(options, 10u); // the help was read at all
}

TEST_F(VelmTest, OptionFormsOldAndNewGiveTheSameResults) {
    const Bytes spaced = readBytes(demo(
        "spaced.velm", {"--lines", "300", "--width", "90", "--layout", "twin", "--seed", "4"}));
    const std::vector<std::vector<std::string>> sameDemos = {
        {"--lines=300", "--width=90", "--layout=twin", "--seed=4"},
        {"--lines", "300", "--width", "90", "--layout", "twin-array", "--seed", "4"},
        {"--layout=twin-array", "--seed", "4", "--width=90", "--lines", "300"},
    };
    for (std::size_t i = 0; i < sameDemos.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(readBytes(demo("same" + std::to_string(i) + ".velm", sameDemos[i])), spaced);
    }
    const Bytes bicolour = readBytes(demo("b1.velm", {"--lines", "50", "--layout", "bicolour"}));
    EXPECT_EQ(readBytes(demo("b2.velm", {"--lines", "50", "--layout=bi-colour"})), bicolour);
    EXPECT_EQ(velm({"check", file("b2.velm")}).out, file("b2.velm") + ": ok 4000x50 bi-colour\n");

    const std::string scan = file("spaced.velm");
    ASSERT_EQ(velm({"render", scan, "--zoom", "2", "-o", file("file.png")}).exitCode, 0);
    const RunResult piped = velm({"render", "--zoom=2", "-o", "-", scan});
    EXPECT_EQ(piped.exitCode, 0) << piped.err;
    EXPECT_EQ(piped.out, readText(file("file.png")));
    EXPECT_FALSE(fs::exists(file("-")));
    ASSERT_EQ(velm({"thumbnail", scan, file("thumb.png"), "--size", "40"}).exitCode, 0);
    EXPECT_EQ(velm({"thumbnail", "--size=40", scan, "-"}).out, readText(file("thumb.png")));
    // So does "velm demo -", run where a file named "-" would appear.
    const RunResult demoPiped =
        velm({"demo", "-", "--lines=300", "--width=90", "--layout=twin", "--seed=4"},
             "cd '" + dir.string() + "' && ");
    EXPECT_EQ(demoPiped.exitCode, 0) << demoPiped.err;
    EXPECT_TRUE(demoPiped.out == std::string(spaced.begin(), spaced.end()));
    EXPECT_FALSE(fs::exists(file("-")));

    // A value is still checked whichever way it is given; "--" ends the options.
    const RunResult zoom = velm({"render", scan, "--zoom=5", "-o", file("z.png")});
    EXPECT_EQ(zoom.exitCode, 2);
    EXPECT_EQ(zoom.err, "velm render: --zoom needs a whole number from 1 to 4, not \"5\".\n");
    const RunResult missing = velm({"demo", file("x.velm"), "--lines"});
    EXPECT_EQ(missing.err, "velm demo: --lines needs a value.\n");
    const RunResult unknown = velm({"demo", file("x.velm"), "--colour=red"});
    EXPECT_EQ(unknown.err, "velm demo: unknown option --colour=red (see velm demo --help).\n");
    const RunResult dashed = velm({"check", "--", "-x.velm"});
    EXPECT_EQ(dashed.err, "velm check: cannot open -x.velm as a readable file.\n");
}

// A flag alone means yes; given a value, only the words for yes and no are taken, so that
// "--force=false" protects the file it names; the last one given wins; a short flag takes none.
TEST_F(VelmTest, AFlagTakesNoValueOrOnlyYesOrNo) {
    const std::string kept = file("kept.velm");
    const std::vector<std::string> options = {"--lines", "5", "--width", "5"};
    struct Case {
        std::vector<std::string> flags;
        bool replaced;
        std::string err;
    };
    const std::string refused =
        "velm demo: " + kept + " already exists; give --force to replace it.\n";
    // clang-format off
    const std::vector<Case> cases = {
        {{"--force"},                true,  ""},
        {{"--force=yes"},            true,  ""},
        {{"--force=true"},           true,  ""},
        {{"--force=on"},             true,  ""},
        {{"--force=1"},              true,  ""},
        {{"--force=false"},          false, refused},
        {{"--force=0"},              false, refused},
        {{"--force=off"},            false, refused},
        {{"--force=no"},             false, refused},
        {{"--force", "--force=no"},  false, refused},
        {{"--force=no", "--force"},  true,  ""},
        {{"--force="},               false, "velm demo: --force takes no value, or yes or no, not \"\".\n"},
        {{"--force=maybe"},          false, "velm demo: --force takes no value, or yes or no, not \"maybe\".\n"},
        {{"--forced"},               false, "velm demo: unknown option --forced (see velm demo --help).\n"},
    };
    // clang-format on
    for (const Case& item : cases) {
        SCOPED_TRACE(item.flags.front() + " " + item.flags.back());
        const Bytes before = readBytes(demo("kept.velm", options));
        std::vector<std::string> arguments = {"demo", kept, "--lines", "6"};
        arguments.insert(arguments.end(), item.flags.begin(), item.flags.end());
        const RunResult result = velm(arguments);
        EXPECT_EQ(result.exitCode, item.replaced ? 0 : 2);
        EXPECT_EQ(result.err, item.err);
        EXPECT_EQ(readBytes(kept) != before, item.replaced);
    }

    // --json=false gives the lines; -r=1 is a short flag with a value, refused as one.
    const std::string line = kept + ": ok 5x5 single\n";
    EXPECT_EQ(velm({"check", "--json=false", kept}).out, line);
    EXPECT_EQ(velm({"info", "--json=no", kept}).out.rfind("file:", 0), 0u);
    EXPECT_EQ(velm({"check", "--json=yes", kept}).out.rfind("{", 0), 0u);
    const RunResult shortFlag = velm({"check", "-r=1", dir.string()});
    EXPECT_EQ(shortFlag.exitCode, 2);
    EXPECT_EQ(shortFlag.err, "velm check: -r takes no value, not \"=1\".\n");
    EXPECT_EQ(shortFlag.out, "");
}

TEST_F(VelmTest, InfoJsonHoldsTheSameFactsAsTheText) {
    const std::string twin =
        demo("twin.velm", {"--lines", "500", "--width", "300", "--layout", "twin"});
    const RunResult text = velm({"info", twin});
    const RunResult json = velm({"info", "--json", twin});
    EXPECT_EQ(json.exitCode, 0) << json.err;
    const std::size_t share = text.out.find("first half ");
    ASSERT_NE(share, std::string::npos) << text.out;
    const std::string first = text.out.substr(share + 11, text.out.find('%', share) - share - 11);
    for (const std::string& field :
         {std::string("\"path\": \"") + twin + "\"", std::string("\"valid\": true"),
          std::string("\"scanWidth\": 300"), std::string("\"crossover\": 150"),
          std::string("\"flagsFrom\": \"flags word\""), std::string("\"layout\": \"twin-array\""),
          std::string("\"lineLength\": 600"), std::string("\"lines\": 500"),
          std::string("\"onPercent\": [") + first + ", "}) {
        EXPECT_NE(json.out.find(field), std::string::npos) << field << " in\n" << json.out;
    }
    const std::string bad = file("bad.velm");
    writeBytes(bad, buildScan(HeaderFields{}, {{4, 7}}));
    const RunResult invalid = velm({"info", bad, "--json"});
    EXPECT_EQ(invalid.exitCode, 1);
    EXPECT_NE(invalid.out.find("\"valid\": false"), std::string::npos) << invalid.out;
    EXPECT_NE(invalid.out.find("\"message\": \"VELM run-length encoded data does not match line "
                               "length in header\""),
              std::string::npos)
        << invalid.out;
}

// The longer side is the size asked, the picture about square where the roll is long enough,
// never enlarged beyond the roll at zoom 1.
TEST_F(VelmTest, ThumbnailSizes) {
    struct Case {
        std::vector<std::string> demo;
        const char* size;
        std::uint32_t width;
        std::uint32_t height;
    };
    const std::vector<Case> cases = {
        {{"--lines", "3000", "--width", "1000"}, "128", 128, 128},
        {{"--lines", "3000", "--width", "1000"}, "300", 300, 300},
        {{"--lines", "100", "--width", "1000"}, "100", 100, 10}, // a short roll: all its lines
        {{"--lines", "900", "--width", "600", "--layout", "twin"}, "256", 256, 192}, // 1200 x 900
        {{"--lines", "20", "--width", "50"}, "256", 50, 20}, // narrower than asked
        {{"--lines", "5000", "--width", "4000", "--layout", "bicolour"}, "1", 1, 1},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const std::string scan = demo("t" + std::to_string(i) + ".velm", cases[i].demo);
        const std::string png = file("t" + std::to_string(i) + ".png");
        const RunResult result = velm({"thumbnail", scan, png, "--size", cases[i].size});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const Picture picture = readGreyPng(png);
        EXPECT_EQ(picture.width, cases[i].width);
        EXPECT_EQ(picture.height, cases[i].height);
    }
}

// -r walks folders: only names ending in .velm in any case, folders of that name skipped, links to
// folders not followed (a loop would never end), sorted by path; named files and folders keep their
// order.
TEST_F(VelmTest, CheckRecursesIntoFoldersInSortedOrder) {
    const fs::path tree = dir / "tree";
    fs::create_directories(tree / "b" / "deeper");
    fs::create_directories(tree / "a");
    fs::create_directories(tree / "folder.velm");
    fs::create_directory_symlink(tree, tree / "a" / "loop");
    const Bytes valid = buildScan(HeaderFields{}, {{3, 7}});
    writeBytes(tree / "b" / "deeper" / "z.velm", valid);
    writeBytes(tree / "b" / "m.velm", buildScan(HeaderFields{}, {{4, 7}}));
    writeBytes(tree / "a" / "k.velm", valid);
    writeBytes(tree / "b" / "UPPER.VELM", valid);
    writeBytes(tree / "b" / "mixed.Velm", valid);
    writeBytes(tree / "a" / "notes.txt", valid);
    writeBytes(tree / "a" / "k.velm.bak", valid);
    writeBytes(tree / "top.velm", buildHeader(HeaderFields{}));
    fs::create_directories(dir / "empty");
    const std::string lone = file("lone.velm");
    writeBytes(lone, valid);

    const std::string t = tree.string();
    const RunResult result = velm({"check", "-r", lone, t, file("empty")});
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_EQ(result.out,
              lone + ": ok 10x1 single\n" +                  //
                  t + "/a/k.velm: ok 10x1 single\n" +        //
                  t + "/b/UPPER.VELM: ok 10x1 single\n" +    //
                  t + "/b/deeper/z.velm: ok 10x1 single\n" + //
                  t +
                  "/b/m.velm: VELM run-length encoded data does not match line length in header\n" +
                  t + "/b/mixed.Velm: ok 10x1 single\n" +            //
                  t + "/top.velm: VELM file is impossibly small\n" + //
                  "5 valid, 2 invalid\n");
    EXPECT_EQ(result.err, "");

    // A folder with no scans is no fault; without -r a folder is refused like any unopenable file.
    const RunResult empty = velm({"check", "-r", file("empty")});
    EXPECT_EQ(empty.exitCode, 0);
    EXPECT_EQ(empty.out, "0 valid, 0 invalid\n");
    const RunResult plain = velm({"check", t});
    EXPECT_EQ(plain.exitCode, 2);
    EXPECT_EQ(plain.err, "velm check: cannot open " + t + " as a readable file.\n");
}

// One JSON document, valid whatever bytes the paths hold, with the same verdicts and exit code.
TEST_F(VelmTest, CheckJsonReportsEveryFileAndTheTotals) {
    const std::string valid = file("twin \"q\" \\.velm");
    HeaderFields twin;
    twin.twinArrayCrossover = 4;
    writeBytes(valid, buildScan(twin, {{10, 0, 10}}));
    const std::string odd = file("r\xC3\xB4le \xFF\t\x1F.velm");
    writeBytes(odd, buildHeader(HeaderFields{}));
    const std::string missing = file("missing.velm");

    const RunResult result = velm({"check", "--json", valid, odd, missing});
    EXPECT_EQ(result.exitCode, 2);
    const std::string d = dir.string();
    EXPECT_EQ(result.out, "{\n  \"files\": [\n"
                          "    {\"path\": \"" +
                              d +
                              "/twin \\\"q\\\" \\\\.velm\", \"valid\": true, "
                              "\"lineLength\": 20, \"lines\": 1, \"layout\": \"twin-array\"},\n"
                              "    {\"path\": \"" +
                              d +
                              "/r\xC3\xB4le \\ufffd\\u0009\\u001f.velm\", \"valid\": false, "
                              "\"opened\": true, \"message\": \"VELM file is impossibly small\"},\n"
                              "    {\"path\": \"" +
                              d +
                              "/missing.velm\", \"valid\": false, \"opened\": false, "
                              "\"message\": \"cannot open as a readable file\"}\n"
                              "  ],\n  \"valid\": 1,\n  \"invalid\": 1,\n  \"unopenable\": 1,\n"
                              "  \"changed\": 0\n}\n");
    EXPECT_EQ(result.err, "");

    fs::create_directories(dir / "no-scans-here");
    const RunResult none = velm({"check", "--json", "-r", file("no-scans-here")});
    EXPECT_EQ(none.exitCode, 0);
    EXPECT_EQ(none.out,
              "{\n  \"files\": [],\n  \"valid\": 0,\n  \"invalid\": 0,\n  \"unopenable\": 0,\n"
              "  \"changed\": 0\n}\n");
}

// The progress line appears on a terminal for a long run only, and never on standard output.
TEST_F(VelmTest, CheckShowsProgressOnlyOnATerminalForALongRun) {
    if (!fs::exists("/usr/bin/script")) {
        GTEST_SKIP() << "script (util-linux) is needed to give velm a terminal";
    }
    const Bytes valid = buildScan(HeaderFields{}, {{3, 7}});
    for (const int files : {63, 64}) {
        SCOPED_TRACE(files);
        const fs::path folder = dir / std::to_string(files);
        fs::create_directories(folder);
        for (int i = 0; i < files; ++i) {
            writeBytes(folder / (std::to_string(i) + ".velm"), valid);
        }
        const fs::path out = dir / "out.txt";
        const fs::path terminal = dir / "terminal.txt";
        const std::string command = "/usr/bin/script -qec \"'" VELM_EXECUTABLE "' check -r '" +
                                    folder.string() + "' >'" + out.string() + "'\" /dev/null >'" +
                                    terminal.string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
        const std::string shown = readText(terminal);
        const std::string report = readText(out);
        const std::string first = "\rvelm check: 1 of " + std::to_string(files) + " files";
        if (files == 64) {
            EXPECT_EQ(shown.rfind(first, 0), 0u) << shown;
            EXPECT_EQ(shown.back(), '\r') << "the progress line is not erased";
        } else {
            EXPECT_EQ(shown, "");
        }
        EXPECT_EQ(report.find("velm check:"), std::string::npos);
        EXPECT_NE(report.find(std::to_string(files) + " valid, 0 invalid\n"), std::string::npos);
    }
}

// The share of on pixels per half for a demo roll of more lines than one decoding batch, against
// renderRows' own picture at zoom 1.
TEST_F(VelmTest, InfoOnPixelSharesAgreeWithTheRenderer) {
    const std::uint32_t width = 300;
    const std::uint32_t lines = 700;
    const std::string roll =
        demo("roll.velm", {"--lines", "700", "--width", "300", "--layout", "bicolour"});
    const ScanResult scan = open(readBytes(roll));
    ASSERT_EQ(scan.error, ScanError::None);
    const std::vector<std::uint8_t> grey = renderDirectly(scan, 1, 0, lines, 2 * width);
    std::uint64_t on[2] = {0, 0};
    for (std::size_t i = 0; i < grey.size(); ++i) {
        on[i % (2 * width) >= width] += grey[i] == 255;
    }
    ASSERT_GT(on[0], 0u);
    char expected[96];
    std::snprintf(expected, sizeof expected,
                  "on pixels:     first half %.2f%%, second half %.2f%%\n",
                  100.0 * static_cast<double>(on[0]) / (width * lines),
                  100.0 * static_cast<double>(on[1]) / (width * lines));
    const RunResult result = velm({"info", roll});
    EXPECT_NE(result.out.find(expected), std::string::npos) << expected << "in\n" << result.out;
    EXPECT_NE(result.out.find("roll tempo:    80\n"), std::string::npos) << result.out;

    // An invalid scan has no share to give.
    const std::string overshoot = file("overshoot.velm");
    writeBytes(overshoot, buildScan(HeaderFields{}, {{4, 7}}));
    const RunResult invalid = velm({"info", overshoot});
    EXPECT_EQ(invalid.exitCode, 1);
    EXPECT_EQ(invalid.out.find("on pixels"), std::string::npos) << invalid.out;
}

// PNG holds 2^31 - 1 rows; libpng's own default stops at a million, below a whole roll at zoom 1.
TEST_F(VelmTest, RenderWritesPicturesOfMoreThanAMillionRows) {
    HeaderFields fields;
    fields.scanWidth = 3;
    fields.lineCount = 5;
    const std::string small = file("small.velm");
    writeBytes(small, buildScan(fields, {{1, 2}, {3}, {0, 3}, {2, 1}, {3}}));
    const std::string longest = demo("longest.velm", {"--lines", "2000000", "--width", "2"});
    struct Case {
        std::string scan;
        std::vector<std::string> options;
        std::uint32_t width;
        std::uint32_t rows;
    };
    const Case cases[] = {
        {small, {"--rows", "1000001", "--width", "1"}, 1, 1'000'001},
        {longest, {}, 2, 2'000'000},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.scan);
        const std::string png = file("tall.png");
        std::vector<std::string> arguments = {"render", item.scan, "--zoom", "1", "-o", png};
        arguments.insert(arguments.end(), item.options.begin(), item.options.end());
        const RunResult result = velm(arguments);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const Picture picture = readGreyPng(png);
        ASSERT_EQ(picture.width, item.width);
        ASSERT_EQ(picture.height, item.rows);
        const ScanResult scan = open(readBytes(item.scan));
        ASSERT_EQ(scan.error, ScanError::None);
        EXPECT_TRUE(picture.grey == renderDirectly(scan, 1, 0, item.rows, item.width));
        fs::remove(png);
    }
}

// Nothing is opened for writing, even with --force, when the output is the input (by any link)
// or is not a regular file: the place, the scan and the folder are as they were.
TEST_F(VelmTest, OutputsThatAreTheInputOrNotFilesAreRefusedEvenWhenForced) {
    const std::string scan = demo("scan.velm", {"--lines", "300", "--width", "200"});
    const auto makeLink = [&](const std::string& name, const std::string& to) {
        fs::create_symlink(to, file(name));
        return file(name);
    };
    const auto makeFifo = [&](const std::string& name) {
        EXPECT_EQ(mkfifo(file(name).c_str(), 0600), 0);
        return file(name);
    };
    // The numbers of the device that is always full, as the real one would be named.
    const auto makeDevice = [&](const std::string& name) {
        return mknod(file(name).c_str(), S_IFCHR | 0600, makedev(1, 7)) == 0 ? file(name) : "";
    };
    const std::string hardLink = file("hard.velm");
    fs::create_hard_link(scan, hardLink);
    fs::create_directory(file("folder"));
    struct Case {
        const char* name;
        std::string target; // "": not possible here (mknod needs privilege)
        const char* command;
        const char* says;
    };
    const Case cases[] = {
        {"the scan", scan, "render", "is the file being read"},
        {"a symbolic link to it", makeLink("soft.velm", scan), "render", "is the file being read"},
        {"a hard link to it", hardLink, "render", "is the file being read"},
        {"a link to a link to it", makeLink("softer.velm", file("soft.velm")), "render",
         "is the file being read"},
        {"a folder", file("folder"), "render", "is not a regular file"},
        {"a FIFO", makeFifo("pipe.png"), "render", "is not a regular file"},
        {"a FIFO for a demo", makeFifo("pipe.velm"), "demo", "is not a regular file"},
        {"a link to nothing", makeLink("dangling.png", file("nowhere.png")), "render",
         "is not a regular file"},
        {"a device", makeDevice("full.png"), "render", "is not a regular file"},
        {"a device for a demo", makeDevice("full.velm"), "demo", "is not a regular file"},
        // The kernel's files are regular and empty, and are not written in place: velm's own
        // name, harmless to write, stands for the ones that change the system.
        {"a link to a file of /proc", makeLink("comm.png", "/proc/self/comm"), "render",
         "cannot create"},
        {"a file of /proc", "/proc/self/comm", "demo", "cannot create"},
    };
    const std::string scanBefore = stampOf(scan);
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        if (item.target.empty()) {
            continue; // no privilege to make a device node here
        }
        const std::set<std::string> before = entries();
        const std::string targetBefore = stampOf(item.target);
        const std::vector<std::string> arguments =
            std::string(item.command) == "render"
                ? std::vector<std::string>{"render", scan, "-o", item.target, "--force"}
                : std::vector<std::string>{"demo", item.target, "--force"};
        // A writer that opened the FIFO would wait for a reader for ever.
        const RunResult result = velm(arguments, "timeout 30 ");
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_NE(result.err.find(item.says), std::string::npos) << result.err;
        EXPECT_EQ(stampOf(item.target), targetBefore);
        EXPECT_EQ(stampOf(scan), scanBefore);
        EXPECT_EQ(entries(), before);
    }
}

// A write that fails midway (here the file size limit) removes only the run's own temporary
// file: a file being replaced keeps its bytes, and a new one never appears; so does a run that a
// signal stops.
TEST_F(VelmTest, AFailedWriteLeavesTheTargetAsItWas) {
    const std::string scan = demo("scan.velm", {"--lines", "20000", "--width", "2000"});
    const std::string picture = file("old.png");
    ASSERT_EQ(velm({"render", scan, "--rows", "2", "-o", picture}).exitCode, 0);
    const std::string oldDemo = demo("old.velm", {"--lines", "1", "--width", "1"});
    // An ignored SIGXFSZ makes the write past the limit fail instead of ending velm.
    const std::string limited = "trap '' XFSZ; ulimit -f 4; ";
    const std::vector<std::vector<std::string>> cases = {
        {"render", scan, "-o", picture, "--force"},
        {"render", scan, "-o", file("new.png")},
        {"demo", oldDemo, "--force"},
        {"demo", file("new.velm")},
    };
    for (const std::vector<std::string>& arguments : cases) {
        SCOPED_TRACE(arguments[0] + " " + arguments[arguments.size() > 3 ? 3 : 1]);
        const std::set<std::string> before = entries();
        const std::string pictureBefore = stampOf(picture);
        const std::string demoBefore = stampOf(oldDemo);
        const RunResult result = velm(arguments, limited);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_NE(result.err.find("completely (File too large), so it was left as it was."),
                  std::string::npos)
            << result.err;
        EXPECT_EQ(entries(), before);
        EXPECT_EQ(stampOf(picture), pictureBefore);
        EXPECT_EQ(stampOf(oldDemo), demoBefore);
    }

    // Stopped by a signal (here the size limit's own, not ignored), velm takes its temporary
    // file with it.
    for (const std::vector<std::string>& arguments : cases) {
        SCOPED_TRACE("stopped: " + arguments[0] + " " + arguments[arguments.size() > 3 ? 3 : 1]);
        const std::set<std::string> before = entries();
        const std::string pictureBefore = stampOf(picture);
        const RunResult result = velm(arguments, "ulimit -f 4; ");
        EXPECT_NE(result.exitCode, 0);
        EXPECT_EQ(entries(), before);
        EXPECT_EQ(stampOf(picture), pictureBefore);
    }
}

// An empty target holds nothing to lose, so it is written in place: a program that made it and
// keeps it open, as a file manager's thumbnail service does, reads the picture through its own
// handle. A failure leaves it empty again; a target with bytes in it is still replaced whole.
TEST_F(VelmTest, AnEmptyTargetIsWrittenInPlaceAndAFullOneReplaced) {
    const std::string scan = demo("scan.velm", {"--lines", "20000", "--width", "2000"});
    const auto inode = [](const std::string& path) {
        struct stat status {};
        return stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
    };
    const std::string target = file("held.png");
    writeBytes(target, {});
    const ino_t made = inode(target);
    const std::set<std::string> before = entries();
    std::ifstream holder(target, std::ios::binary);
    ASSERT_EQ(velm({"thumbnail", scan, target, "--size", "64", "--force"}).exitCode, 0);
    const std::string seen{std::istreambuf_iterator<char>(holder), {}};
    EXPECT_EQ(seen.substr(0, 4), "\x89PNG") << "the holder does not see the picture";
    EXPECT_EQ(inode(target), made);
    EXPECT_EQ(entries(), before);

    writeBytes(target, {});
    const RunResult failed =
        velm({"render", scan, "-o", target, "--force"}, "trap '' XFSZ; ulimit -f 4; ");
    EXPECT_EQ(failed.exitCode, 2);
    EXPECT_EQ(fs::file_size(target), 0u) << "a failed write leaves the empty file empty";
    EXPECT_EQ(inode(target), made);
    EXPECT_EQ(entries(), before);

    writeBytes(target, Bytes(10, 0x55));
    ASSERT_EQ(velm({"render", scan, "--rows", "2", "-o", target, "--force"}).exitCode, 0);
    EXPECT_NE(inode(target), made) << "a file with bytes in it is replaced, not rewritten";
    EXPECT_EQ(readGreyPng(target).width, 500u);

    // Named through a symbolic link, which could lead anywhere, an empty file is replaced too.
    const std::string empty = file("empty.png");
    writeBytes(empty, {});
    fs::create_symlink(empty, file("link.png"));
    const ino_t emptyMade = inode(empty);
    ASSERT_EQ(velm({"thumbnail", scan, file("link.png"), "--size", "64", "--force"}).exitCode, 0);
    EXPECT_NE(inode(empty), emptyMade) << "an empty file behind a link is rewritten in place";
    EXPECT_TRUE(fs::is_symlink(file("link.png")));
    EXPECT_EQ(readGreyPng(empty).width, 64u);
}

// --force through a symbolic link replaces the file it leads to, which keeps its permissions;
// the link stays a link, and no temporary file is left.
TEST_F(VelmTest, AForcedOutputThroughALinkReplacesTheFileItLeadsTo) {
    const std::string scan = demo("scan.velm", {"--lines", "400", "--width", "200"});
    const std::string real = file("real.png");
    writeBytes(real, Bytes(10, 0x55));
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink(real, file("link.png"));
    const std::set<std::string> before = entries();

    const RunResult result = velm({"render", scan, "-o", file("link.png"), "--force"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(fs::is_symlink(file("link.png")));
    EXPECT_EQ(readGreyPng(real).width, 50u);
    EXPECT_EQ(fs::status(real).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(entries(), before);
}

// A report or picture that cannot reach standard output (a full disk, a closed output) is the
// command's failure, said in one sentence, whatever the verdict was; a closed standard output is
// never taken by a file velm opens.
TEST_F(VelmTest, WhatCannotBeWrittenToStandardOutputFailsTheCommand) {
    const std::string scan = demo("scan.velm", {"--lines", "300", "--width", "200"});
    const std::string invalid = file("invalid.velm");
    writeBytes(invalid, buildHeader(HeaderFields{}));
    // Standard output sent to the device that is always full, or closed, by a shell that then
    // runs velm; the runner's own redirection goes to that shell.
    const std::string full = "sh -c 'exec \"$0\" \"$@\" >/dev/full' ";
    const std::string closed = "sh -c 'exec \"$0\" \"$@\" >&-' ";
    const std::string cannot = "cannot write to standard output";
    struct Case {
        std::string shell;
        std::vector<std::string> arguments;
        std::string err; // how the sentence starts
    };
    const std::vector<Case> cases = {
        {full, {"check", scan}, "velm check: " + cannot},
        {full, {"check", invalid}, "velm check: " + cannot},
        {full, {"check", "--json", scan, invalid}, "velm check: " + cannot},
        {full, {"info", scan}, "velm info: " + cannot + ": No space left on device."},
        {full, {"info", "--json", invalid}, "velm info: " + cannot + ": No space left on device."},
        {full, {"render", scan, "-o", "-"}, "velm render: could not write all of the picture"},
        {full, {"demo", "-"}, "velm demo: could not write all of the scan"},
        {closed, {"check", scan}, "velm check: " + cannot + ": it is closed."},
        {closed, {"info", "--json", scan}, "velm info: " + cannot + ": it is closed."},
        {closed, {"render", scan, "-o", "-"}, "velm render: " + cannot + ": it is closed."},
        {closed, {"thumbnail", scan, "-"}, "velm thumbnail: " + cannot + ": it is closed."},
        {closed, {"demo", "-", "--lines", "10"}, "velm demo: " + cannot + ": it is closed."},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.shell + item.arguments[0] + " " + item.arguments[1]);
        const RunResult result = velm(item.arguments, item.shell);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.err.rfind(item.err, 0), 0u) << result.err;
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
    }

    // With standard output closed a picture still goes to its file, and only the picture.
    const std::string png = file("out.png");
    const RunResult toFile = velm({"render", scan, "-o", png}, closed);
    EXPECT_EQ(toFile.exitCode, 0) << toFile.err;
    EXPECT_EQ(readGreyPng(png).width, 50u);
}

// Names are shown with control characters, backslashes and bytes outside UTF-8 escaped, so a
// name cannot print a verdict of its own or reach the terminal's control sequences.
TEST_F(VelmTest, NamesAreShownEscapedInTextOutput) {
    struct Name {
        std::string name;
        std::string shown;
    };
    const Name names[] = {
        {"evil.velm: ok 10x3 single\nx.velm", "evil.velm: ok 10x3 single\\nx.velm"},
        {"colour \x1b[31mred\x1b[0m.velm", "colour \\x1b[31mred\\x1b[0m.velm"},
        {"tab\tcr\r.velm", "tab\\tcr\\r.velm"},
        {"back\\slash.velm", "back\\\\slash.velm"},
        {"cut \xC3 and \xFF.velm", "cut \\xc3 and \\xff.velm"},
        {"c1 csi \xC2\x9B.velm", "c1 csi \\xc2\\x9b.velm"},
        {"r\xC3\xB4le \xE2\x99\xAA.velm", "r\xC3\xB4le \xE2\x99\xAA.velm"},
        // A reader that splits lines as Unicode does sees a verdict of the name's own.
        {"x\xE2\x80\xA8"
         "fake.velm: ok 4000x9 single",
         "x\\xe2\\x80\\xa8fake.velm: ok 4000x9 single"},
        {"para\xE2\x80\xA9.velm", "para\\xe2\\x80\\xa9.velm"},
        // Shown right to left after the override, "mlev.png" reads as a picture's name.
        {"gnp.\xE2\x80\xAEmlev.velm", "gnp.\\xe2\\x80\\xaemlev.velm"},
        {"iso \xE2\x81\xA6late\xE2\x81\xA9 \xD8\x9C.velm",
         "iso \\xe2\\x81\\xa6late\\xe2\\x81\\xa9 \\xd8\\x9c.velm"},
        {"zero\xE2\x80\x8Bwid\xE2\x80\x8Dth\xEF\xBB\xBF.velm",
         "zero\\xe2\\x80\\x8bwid\\xe2\\x80\\x8dth\\xef\\xbb\\xbf.velm"},
        // Their neighbours are plain text: an em dash, a hyphenation point, a narrow space.
        {"dash \xE2\x80\x94 \xE2\x80\xA7 \xE2\x80\xAF.velm",
         "dash \xE2\x80\x94 \xE2\x80\xA7 \xE2\x80\xAF.velm"},
    };
    const std::string d = dir.string() + "/";
    std::vector<std::string> arguments = {"check"};
    std::string expected;
    for (const Name& item : names) {
        writeBytes(d + item.name, buildHeader(HeaderFields{}));
        arguments.push_back(d + item.name);
        expected += d + item.shown + ": VELM file is impossibly small\n";
    }
    expected += "0 valid, " + std::to_string(std::size(names)) + " invalid\n";
    const RunResult check = velm(arguments);
    EXPECT_EQ(check.exitCode, 1);
    EXPECT_EQ(check.out, expected);

    const Name& evil = names[0];
    const RunResult info = velm({"info", d + evil.name});
    EXPECT_EQ(info.exitCode, 1);
    EXPECT_NE(info.out.find("file:          " + d + evil.shown + "\n"), std::string::npos)
        << info.out;
    const RunResult missing = velm({"render", d + "gone\n.velm", "-o", file("out.png")});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_EQ(missing.err, "velm render: cannot open " + d + "gone\\n.velm as a readable file.\n");
}

// What velm says on standard error about the arguments it was given is escaped as names are: an
// unknown command, an unknown option (a file named "-..." under "velm check *"), a value that is
// not a number, not a layout or not a format, and a folder that is not one.
TEST_F(VelmTest, ArgumentsAreShownEscapedInMessages) {
    const std::string scan = demo("scan.velm", {"--lines", "20", "--width", "20"});
    const std::string plain = file("plain\x1b[2J");
    writeBytes(plain, {'p'});
    struct Case {
        std::vector<std::string> arguments;
        std::string err;
    };
    const std::vector<Case> cases = {
        {{"frob\x1b[2J"}, "velm: there is no command \"frob\\x1b[2J\" (see velm --help).\n"},
        {{"check", "-\xE2\x80\xAE"
                   "evil.velm"},
         "velm check: unknown option -\\xe2\\x80\\xaeevil.velm (see velm check --help).\n"},
        {{"check", "--x\xE2\x80\xA8y"},
         "velm check: unknown option --x\\xe2\\x80\\xa8y (see velm check --help).\n"},
        {{"render", scan, "--zoom", "1\n2", "-o", file("out.png")},
         "velm render: --zoom needs a whole number from 1 to 4, not \"1\\n2\".\n"},
        {{"demo", file("new.velm"), "--layout", "z\x1b]0;t\x07"},
         "velm demo: --layout must be single, twin-array or bi-colour, not \"z\\x1b]0;t\\x07\".\n"},
        {{"tiles", scan, file("out"), "--format", "d\rz"},
         "velm tiles: --format is dzi or iiif, not \"d\\rz\".\n"},
        {{"tiles", scan, plain},
         "velm tiles: " + file("plain\\x1b[2J") +
             " exists and is not a folder; it is left alone.\n"},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.err);
        const RunResult result = velm(item.arguments);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.err, item.err);
    }
}

} // namespace
