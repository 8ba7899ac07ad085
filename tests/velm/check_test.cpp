// velm check: the viewer's verdicts and exit codes, folders walked, the JSON report and the
// progress line.
#include "scan/scan_format.h"
#include "tests/support/velm_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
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

// The NUL-ended string at address in a stopped child's memory.
std::string childString(pid_t child, std::uint64_t address) {
    const int memory = open(("/proc/" + std::to_string(child) + "/mem").c_str(), O_RDONLY);
    std::string text;
    char c = 0;
    while (memory >= 0 && text.size() < 4096 &&
           pread(memory, &c, 1, static_cast<off_t>(address + text.size())) == 1 && c != '\0') {
        text += c;
    }
    if (memory >= 0) {
        close(memory);
    }
    return text;
}

struct ChangedRun {
    bool traced; // false: this system lets no test trace its child
    bool opened; // velm opened the file, and it was changed then
    RunResult result;
};

// velm run with the arguments and stopped as it opens the file at path, after it noted what the
// file was and before it read it; the file is then given a later modification time. No timing
// can miss that change.
ChangedRun velmChangedAtOpen(const fs::path& dir, const std::vector<std::string>& arguments,
                             const std::string& path) {
    const fs::path out = dir / "stdout.txt";
    const fs::path err = dir / "stderr.txt";
    std::vector<std::string> words = {VELM_EXECUTABLE};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        (void)dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600), 1);
        (void)dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600), 2);
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) == 0) {
            execv(argv[0], argv.data());
        }
        _exit(127);
    }
    ChangedRun run{false, false, {-1, "", ""}};
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) {
        return run; // stopped at its exec only when traced
    }
    run.traced = true;
    (void)ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
    int signal = 0; // a signal velm was sent is passed on
    while (!run.opened && ptrace(PTRACE_SYSCALL, child, nullptr, signal) == 0 &&
           waitpid(child, &status, 0) == child && WIFSTOPPED(status)) {
        signal = WSTOPSIG(status) == (SIGTRAP | 0x80) ? 0 : WSTOPSIG(status);
        __ptrace_syscall_info info{};
        if (signal == 0 && ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof info, &info) > 0 &&
            info.op == PTRACE_SYSCALL_INFO_ENTRY && info.entry.nr == SYS_openat &&
            childString(child, info.entry.args[1]) == path) {
            struct stat before {};
            EXPECT_EQ(stat(path.c_str(), &before), 0);
            const timespec times[2] = {{0, UTIME_OMIT}, {before.st_mtim.tv_sec + 3600, 0}};
            EXPECT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
            run.opened = true;
        }
    }
    if (run.opened) {
        (void)ptrace(PTRACE_DETACH, child, nullptr, nullptr);
        (void)waitpid(child, &status, 0);
    }
    run.result = {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readText(out), readText(err)};
    return run;
}

// A file changed while check reads it is said to be, and makes check exit 2, whatever the
// verdicts on the other files.
TEST_F(VelmTest, CheckExitsTwoForAFileChangedWhileItIsRead) {
    const std::string changed = demo("changed.velm", {"--lines", "300", "--width", "200"});
    const std::string valid = demo("valid.velm", {"--lines", "30", "--width", "20"});
    const std::string invalid = file("invalid.velm");
    writeBytes(invalid, buildHeader(HeaderFields{}));
    const std::string said = changed + ": changed while being read\n";
    struct Case {
        std::vector<std::string> arguments;
        std::string out;
    };
    const std::vector<Case> cases = {
        {{"check", changed}, said},
        {{"check", valid, changed},
         valid + ": ok 20x30 single\n" + said + "1 valid, 0 invalid, 1 changed while being read\n"},
        {{"check", invalid, changed},
         invalid + ": VELM file is impossibly small\n" + said +
             "0 valid, 1 invalid, 1 changed while being read\n"},
        {{"check", "--json", changed},
         "{\n  \"files\": [\n    {\"path\": \"" + changed +
             "\", \"valid\": false, \"opened\": true, \"message\": \"changed while being read\"}\n"
             "  ],\n  \"valid\": 0,\n  \"invalid\": 0,\n  \"unopenable\": 0,\n  \"changed\": "
             "1\n}\n"},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.arguments[1]);
        const ChangedRun run = velmChangedAtOpen(dir, item.arguments, changed);
        if (!run.traced) {
            GTEST_SKIP() << "this system lets no test trace velm";
        }
        ASSERT_TRUE(run.opened) << "velm never opened " << changed;
        EXPECT_EQ(run.result.exitCode, 2);
        EXPECT_EQ(run.result.out, item.out);
        EXPECT_EQ(run.result.err, "");
    }
}

} // namespace
