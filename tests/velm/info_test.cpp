// velm info: the header, where its flags came from, the on-pixel shares and the JSON form.
#include "scan/scan_format.h"
#include "tests/support/velm_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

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

} // namespace
