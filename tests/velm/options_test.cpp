// What every command shares: its arguments and options, exit codes for wrong ones, --help,
// --version, --quiet and the man page.
#include "tests/support/velm_fixture.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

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

// "--opt=value" is "--opt value", the layouts go by the names check prints as well as the old
// ones, and "-o -" puts the very picture on standard output.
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

} // namespace
