// velm check: the viewer's verdicts and exit codes, folders walked, the JSON report and the
// progress line.
#include "scan/scan_format.h"
#include "tests/support/velm_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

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

} // namespace
