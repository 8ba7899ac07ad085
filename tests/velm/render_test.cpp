// velm render: its pictures against renderRows called here on the same scan.
#include "scan/scan_format.h"
#include "tests/support/png_reader.h"
#include "tests/support/velm_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace {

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

} // namespace
