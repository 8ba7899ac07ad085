// velm demo: its rolls, their layouts and seeds, and when it replaces a file.
#include "scan/scan_format.h"
#include "tests/support/velm_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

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

} // namespace
