// How every command writes its output: never over its input or what is not a file, never
// half, and standard output that cannot take it failing the command.
#include "tests/support/png_reader.h"
#include "tests/support/velm_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace {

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

} // namespace
