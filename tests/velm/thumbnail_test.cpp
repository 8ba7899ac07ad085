// velm thumbnail: the sizes of its pictures.
#include "tests/support/png_reader.h"
#include "tests/support/velm_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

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

} // namespace
