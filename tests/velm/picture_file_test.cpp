// Where render and thumbnail put a picture: a PNG name, or an output folder for several scans.
#include "tests/support/png_reader.h"
#include "tests/support/velm_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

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

} // namespace
