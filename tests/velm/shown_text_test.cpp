// Names and arguments shown escaped, so that none can print a verdict of its own or reach the
// terminal.
#include "tests/support/velm_fixture.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

namespace {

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
