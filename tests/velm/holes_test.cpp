// The hole finder and the tracker fit on small scans made here: what is one region, what is the
// paper's edge, a tear or dust, and which comb, roll type and notes the holes give.
#include "tests/support/scan_builder.h"
#include "tests/velm/velm_runner.h"
#include "tools/velm/roll/hole_finder.h"
#include "tools/velm/roll/roll_analysis.h"
#include "tools/velm/roll/roll_threads.h"
#include "tools/velm/roll/tracker_geometry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// Defined first, so that it makes the process's first call: the helpers started for a call take
// its work too. Two pieces of work that each wait for the other to have started both see it.
TEST(RollThreadsTest, HelpersShareTheWorkOfTheCallTheyAreStartedFor) {
    if (rollWorkers() < 2) {
        GTEST_SKIP() << "one core: no helpers";
    }
    std::atomic<int> started{0};
    std::atomic<int> together{0};
    forEachIndex(2, [&](std::size_t) {
        ++started;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (started.load() < 2 && std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::yield();
        }
        together += started.load() == 2 ? 1 : 0;
    });
    EXPECT_EQ(together.load(), 2);
}

struct Span {
    std::uint32_t start;
    std::uint32_t end;
};

// A single-array scan drawn as bright spans per line: each line starts with the strip beyond
// the paper's left edge and ends with the right one, the spans in between.
struct Canvas {
    std::uint32_t width;
    std::vector<std::vector<Span>> lines;

    void fill(std::uint32_t line, Span span) {
        std::vector<Span>& spans = lines[line];
        spans.push_back(span);
        std::sort(spans.begin(), spans.end(), [](Span a, Span b) { return a.start < b.start; });
        std::vector<Span> merged;
        for (const Span& s : spans) {
            if (!merged.empty() && s.start <= merged.back().end) {
                merged.back().end = std::max(merged.back().end, s.end);
            } else {
                merged.push_back(s);
            }
        }
        spans = merged;
    }
    void rectangle(std::uint32_t top, std::uint32_t bottom, std::uint32_t left,
                   std::uint32_t right) {
        for (std::uint32_t line = top; line <= bottom; ++line) {
            fill(line, {left, right + 1});
        }
    }

    Bytes scan() const {
        HeaderFields fields;
        fields.scanWidth = static_cast<std::uint16_t>(width);
        fields.lineCount = static_cast<std::uint32_t>(lines.size());
        std::vector<Runs> runs;
        for (const std::vector<Span>& spans : lines) {
            Runs line;
            std::uint32_t column = 0;
            for (const Span& span : spans) {
                line.push_back(static_cast<std::uint16_t>(span.start - column));
                line.push_back(static_cast<std::uint16_t>(span.end - span.start));
                column = span.end;
            }
            if (column < width) {
                line.push_back(static_cast<std::uint16_t>(width - column));
            }
            runs.push_back(line);
        }
        return buildScan(fields, runs);
    }
};

Canvas paper(std::uint32_t width, std::uint32_t lines, std::uint32_t edge) {
    Canvas canvas{width, std::vector<std::vector<Span>>(lines)};
    for (std::uint32_t line = 0; line < lines; ++line) {
        if (edge > 0) {
            canvas.fill(line, {0, edge});
            canvas.fill(line, {width - edge, width});
        }
    }
    return canvas;
}

class HolesTest : public ScanFixture {
  protected:
    HoleScan find(const Bytes& bytes) {
        const ScanResult result = open(bytes);
        EXPECT_EQ(result.error, ScanError::None);
        return findHoles(result.lineLength, result.lineCount);
    }
};

TEST_F(HolesTest, RunsThatTouchLineByLineAreOneRegionAndTheStripsNone) {
    Canvas canvas = paper(200, 60, 10);
    // A U: two arms that only meet at the bottom, and a separate dot.
    canvas.rectangle(10, 30, 50, 54);
    canvas.rectangle(10, 30, 70, 74);
    canvas.rectangle(31, 33, 50, 74);
    canvas.rectangle(40, 43, 120, 123);
    const HoleScan scan = find(canvas.scan());
    ASSERT_EQ(scan.holes.size(), 2u);
    const Hole& u = scan.holes[0];
    EXPECT_EQ(u.firstLine, 10u);
    EXPECT_EQ(u.lastLine, 33u);
    EXPECT_EQ(u.firstColumn, 50u);
    EXPECT_EQ(u.lastColumn, 74u);
    EXPECT_EQ(u.area, 2u * 21 * 5 + 3 * 25);
    EXPECT_DOUBLE_EQ(u.centreColumn, 62.0);
    const Hole& dot = scan.holes[1];
    EXPECT_EQ(dot.area, 16u);
    EXPECT_DOUBLE_EQ(dot.centreColumn, 121.5);
    EXPECT_DOUBLE_EQ(dot.centreLine, 41.5);
    EXPECT_FALSE(u.tear || dot.tear);
    EXPECT_TRUE(scan.edgesFound);
    EXPECT_DOUBLE_EQ(scan.paperCentre, 100.0);
}

TEST_F(HolesTest, PairedHalvesAreJoinedSideBySide) {
    // Twin array, halves of 20: the first half ends bright, the second starts bright, so one run
    // of 8 crosses the middle; a bi-colour scan's second half starting dark breaks it.
    HeaderFields fields;
    fields.scanWidth = 20;
    fields.lineCount = 3;
    fields.qualifier = 300;
    fields.formatFlagsWord = static_cast<std::uint16_t>(KIND_STANDARD | FLAG_TWIN_ARRAY);
    const Runs twinLine = {16, 4, 4, 16};
    const HoleScan twin = find(buildScan(fields, {{20, 0, 20}, twinLine, {20, 0, 20}}));
    ASSERT_EQ(twin.holes.size(), 1u);
    EXPECT_EQ(twin.holes[0].firstColumn, 16u);
    EXPECT_EQ(twin.holes[0].lastColumn, 23u);
    fields.formatFlagsWord = static_cast<std::uint16_t>(KIND_STANDARD | FLAG_BI_COLOUR);
    const HoleScan bi = find(buildScan(fields, {{20, 20}, {16, 4, 0, 4, 16}, {20, 20}}));
    ASSERT_EQ(bi.holes.size(), 1u);
    EXPECT_EQ(bi.holes[0].area, 8u);
}

TEST_F(HolesTest, AStripReachingPastTheFollowedEdgeIsATear) {
    Canvas canvas = paper(300, 200, 12);
    canvas.rectangle(80, 110, 0, 40);   // torn into from the left
    canvas.rectangle(90, 95, 275, 299); // and a bite at the right
    canvas.rectangle(50, 60, 140, 150); // a hole
    for (std::uint32_t line = 0; line < 200; line += 2) {
        canvas.fill(line, {0, 14}); // ragged by two pixels: still the edge
    }
    const HoleScan scan = find(canvas.scan());
    ASSERT_EQ(scan.holes.size(), 3u);
    EXPECT_FALSE(scan.holes[0].tear);
    EXPECT_TRUE(scan.holes[1].tear);
    EXPECT_EQ(scan.holes[1].firstLine, 80u);
    EXPECT_EQ(scan.holes[1].lastColumn, 40u);
    EXPECT_TRUE(scan.holes[2].tear);
    EXPECT_EQ(scan.holes[2].firstColumn, 275u);
}

// The strips at a line's ends read from its end words are those of its decoded runs, in each
// layout, for lines of random words: zero-length ones, runs across the halves, all light or dark.
TEST_F(HolesTest, BrightEndsAreThoseOfTheDecodedRuns) {
    std::mt19937 random(5);
    const std::uint16_t layouts[] = {KIND_STANDARD, KIND_STANDARD | FLAG_TWIN_ARRAY,
                                     KIND_STANDARD | FLAG_BI_COLOUR};
    for (const std::uint16_t flags : layouts) {
        HeaderFields fields;
        fields.scanWidth = 24;
        fields.lineCount = 3000;
        fields.qualifier = 300;
        fields.formatFlagsWord = flags;
        const std::uint32_t length = flags == KIND_STANDARD ? 24 : 48;
        std::vector<Runs> lines;
        for (std::uint32_t line = 0; line < 3000; ++line) {
            Runs runs;
            for (std::uint32_t left = length; left > 0;) {
                const std::uint32_t word =
                    random() % 4 == 0 ? 0 : 1 + random() % std::min(left, 30u);
                runs.push_back(static_cast<std::uint16_t>(line % 50 == 0 ? left : word));
                left -= runs.back();
            }
            lines.push_back(runs);
        }
        ASSERT_EQ(open(buildScan(fields, lines)).error, ScanError::None);
        std::vector<BrightRun> runs(length);
        for (std::uint32_t line = 0; line + 1 < lines.size(); ++line) {
            const std::uint32_t count = brightRunsOfLine(line, length, 3000, runs.data());
            BrightEnds expected{0, 0};
            if (count > 0 && runs[0].start == 0) {
                expected.left = runs[0].end;
            }
            if (count > 0 && runs[count - 1].end == length) {
                expected.right = length - runs[count - 1].start;
            }
            const BrightEnds ends = brightEndsOfLine(line, length);
            ASSERT_EQ(ends.left, expected.left) << "flags " << flags << " line " << line;
            ASSERT_EQ(ends.right, expected.right) << "flags " << flags << " line " << line;
        }
    }
}

// A roll of the type's geometry at 300 dpi: hole i of the bar at the paper's middle plus
// (i - (n + 1) / 2) spacings, the paper wandering sideways by up to drift pixels.
struct Punch {
    std::uint32_t trackerHole;
    std::uint32_t top;
    std::uint32_t length;
};

Canvas roll(const RollType& type, const std::vector<Punch>& punches, std::uint32_t lines,
            double drift, double spacingScale = 1.0) {
    const double spacing = 300.0 / type.holesPerInch * spacingScale;
    const std::uint32_t paperWidth = static_cast<std::uint32_t>(type.paperInches * 300);
    const std::uint32_t width = paperWidth + 80;
    Canvas canvas{width, std::vector<std::vector<Span>>(lines)};
    const auto shift = [&](std::uint32_t line) {
        return static_cast<std::int32_t>(std::lround(drift * std::sin(line / 300.0)));
    };
    for (std::uint32_t line = 0; line < lines; ++line) {
        const std::uint32_t left = static_cast<std::uint32_t>(40 + shift(line));
        canvas.fill(line, {0, left});
        canvas.fill(line, {left + paperWidth, width});
    }
    const std::uint32_t holeWidth = static_cast<std::uint32_t>(type.holeInches * 300);
    for (const Punch& punch : punches) {
        for (std::uint32_t line = punch.top; line < punch.top + punch.length; ++line) {
            const double centre = 40 + paperWidth / 2.0 + shift(line) +
                                  (punch.trackerHole - (type.holeCount + 1) / 2.0) * spacing;
            const auto left = static_cast<std::uint32_t>(std::lround(centre - holeWidth / 2.0));
            canvas.fill(line, {left, left + holeWidth});
        }
    }
    return canvas;
}

// Every note hole of the bar once, in a staircase, and a few dust specks between them.
std::vector<Punch> staircase(const RollType& type) {
    std::vector<Punch> punches;
    for (std::uint32_t hole = 1; hole <= type.holeCount; ++hole) {
        punches.push_back({hole, 20 + 30 * hole, 25});
    }
    return punches;
}

// To the bit: the sums of a region cut by chunks are added in one walk's order too.
void expectSameScan(const HoleScan& chunked, const HoleScan& whole, std::uint32_t chunkLines) {
    SCOPED_TRACE(testing::Message() << "chunks of " << chunkLines << " lines");
    ASSERT_EQ(chunked.holes.size(), whole.holes.size());
    for (std::size_t i = 0; i < whole.holes.size(); ++i) {
        const Hole& a = chunked.holes[i];
        const Hole& b = whole.holes[i];
        EXPECT_EQ(a.firstLine, b.firstLine);
        EXPECT_EQ(a.lastLine, b.lastLine);
        EXPECT_EQ(a.firstColumn, b.firstColumn);
        EXPECT_EQ(a.lastColumn, b.lastColumn);
        EXPECT_EQ(a.area, b.area);
        EXPECT_EQ(a.tear, b.tear);
        EXPECT_EQ(a.centreColumn, b.centreColumn);
        EXPECT_EQ(a.centreLine, b.centreLine);
        EXPECT_EQ(a.straightColumn, b.straightColumn);
    }
    ASSERT_EQ(chunked.figures.size(), whole.figures.size());
    for (std::size_t i = 0; i < whole.figures.size(); ++i) {
        const HoleFigure& a = chunked.figures[i];
        const HoleFigure& b = whole.figures[i];
        EXPECT_EQ(a.firstLine, b.firstLine);
        EXPECT_EQ(a.lastLine, b.lastLine);
        EXPECT_EQ(a.area, b.area);
        EXPECT_EQ(a.width, b.width);
        EXPECT_EQ(a.tear, b.tear);
        EXPECT_EQ(a.straightColumn, b.straightColumn);
    }
    EXPECT_EQ(chunked.edgesFound, whole.edgesFound);
    EXPECT_EQ(chunked.paperCentre, whole.paperCentre);
    EXPECT_EQ(chunked.widestDrift, whole.widestDrift);
}

// Shapes that chunks of a few lines cut at every line: arms that meet below a cut, one region
// that parts below one, a ring, holes a line high, a tear, light from the first line to the
// last (a strip, no hole), on ragged paper so that the edges are followed across the cuts.
Canvas cutShapes() {
    Canvas canvas = paper(200, 48, 10);
    canvas.rectangle(2, 20, 30, 34); // a U: its arms meet at the bottom
    canvas.rectangle(2, 20, 40, 44);
    canvas.rectangle(21, 22, 30, 44);
    canvas.rectangle(5, 6, 60, 80); // an upside-down U
    canvas.rectangle(7, 30, 60, 63);
    canvas.rectangle(7, 30, 77, 80);
    canvas.rectangle(25, 26, 100, 130); // a ring
    canvas.rectangle(25, 40, 100, 102);
    canvas.rectangle(25, 40, 128, 130);
    canvas.rectangle(39, 40, 100, 130);
    canvas.rectangle(0, 47, 150, 151);
    for (std::uint32_t line = 0; line < 48; line += 3) {
        canvas.rectangle(line, line, 160 + line % 5, 165); // closing side by side, a line high
        canvas.rectangle(line, line, 170, 172);
        canvas.fill(line, {0, 12});
    }
    canvas.rectangle(15, 25, 0, 22); // torn into from the left
    return canvas;
}

TEST_F(HolesTest, ChunksOfAnySizeFindWhatOneWalkFindsInTheSameOrder) {
    std::vector<Punch> punches = staircase(ROLL_TYPES[0]);
    punches.push_back({40, 2000, 700}); // a long slot across many cuts
    const Canvas canvases[] = {cutShapes(), roll(ROLL_TYPES[0], punches, 3000, 6.0)};
    const std::size_t holeCounts[] = {36, 91};
    for (std::size_t c = 0; c < std::size(canvases); ++c) {
        const ScanResult result = open(canvases[c].scan());
        ASSERT_EQ(result.error, ScanError::None);
        const HoleScan whole = findHoles(result.lineLength, result.lineCount, result.lineCount);
        const HoleScan figures =
            findHoleFigures(result.lineLength, result.lineCount, result.lineCount);
        EXPECT_EQ(whole.holes.size(), holeCounts[c]);
        for (const std::uint32_t lines : {1u, 2u, 3u, 5u, 7u, 64u}) {
            expectSameScan(findHoles(result.lineLength, result.lineCount, lines), whole, lines);
            expectSameScan(findHoleFigures(result.lineLength, result.lineCount, lines), figures,
                           lines);
        }
    }
}

// Found behind the validation walk, slice by slice and chunk by chunk, the holes are the ones found
// after it: for a scan of several slices, and one whose open end comes before its header's count;
// a scan found invalid far down leaves the search with nothing, its threads ended.
TEST_F(HolesTest, HolesFoundBehindTheWalkAreTheOnesFoundAfterIt) {
    constexpr std::uint32_t LINES = 120000;
    std::vector<Punch> punches;
    for (std::uint32_t top = 100; top + 3000 < LINES; top += 700) {
        punches.push_back({1 + top / 700 % ROLL_TYPES[0].holeCount, top, 40 + top % 2500});
    }
    const Bytes plain = roll(ROLL_TYPES[0], punches, LINES, 6.0).scan();
    Bytes openEnded = plain;
    putWord(openEnded, OFFSET_FORMAT_FLAGS, KIND_OPEN_ENDED);
    putWord(openEnded, OFFSET_QUALIFIER, MIN_QUALIFIER);
    putWord(openEnded, OFFSET_LINE_COUNT, (LINES + 5000) & 0xFFFF);
    putWord(openEnded, OFFSET_LINE_COUNT + 2, (LINES + 5000) >> 16);
    Bytes invalid = plain;
    ASSERT_EQ(open(plain).error, ScanError::None);
    invalid[held.lineIndex[100000]] ^= 1; // a run one pixel off
    const std::string path = testing::TempDir() + "holes-behind-the-walk.velm";
    for (const Bytes* bytes :
         {&plain, static_cast<const Bytes*>(&openEnded), static_cast<const Bytes*>(&invalid)}) {
        const ScanResult after = open(*bytes);
        const HoleScan expected = after.error == ScanError::None
                                      ? findHoles(after.lineLength, after.lineCount)
                                      : HoleScan{};
        closeScanFile(held);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes->data()),
                   static_cast<std::streamsize>(bytes->size()));
        ToolScan scan;
        HoleSearch search;
        const ScanVerdict verdict = openRollScan(path.c_str(), scan, search, true);
        EXPECT_EQ(scan.held.error, after.error);
        if (verdict == ScanVerdict::Valid) {
            EXPECT_EQ(scan.held.lineCount, after.lineCount);
            const RollAnalysis analysis = finishRollAnalysis(search, scan, nullptr, 300);
            expectSameScan(analysis.scan, expected, 0);
        } else {
            EXPECT_EQ(after.error, ScanError::RunLengthMismatch);
            EXPECT_EQ(search.state, nullptr);
        }
        closeToolScan(scan);
    }
    std::remove(path.c_str());
}

TEST_F(HolesTest, TheCombNumbersEveryHoleOfEachRollTypeThroughDriftAndDust) {
    for (std::uint32_t t = 0; t < ROLL_TYPE_COUNT; ++t) {
        const RollType& type = ROLL_TYPES[t];
        const std::vector<Punch> punches = staircase(type);
        Canvas canvas = roll(type, punches, 30 * type.holeCount + 100, 9.0);
        for (std::uint32_t speck = 0; speck < 40; ++speck) {
            const std::uint32_t x = 300 + speck * 71;
            canvas.rectangle(15 + speck * 45, 16 + speck * 45, x, x + 2);
        }
        const HoleScan scan = find(canvas.scan());
        const RollMusic music = placeHoles(scan, nullptr, 300);
        ASSERT_EQ(music.fit.problem, FitProblem::None) << type.name;
        EXPECT_EQ(music.fit.type, &type);
        EXPECT_GT(music.fit.coherence, 0.95);
        EXPECT_NEAR(music.fit.spacing, 300.0 / type.holesPerInch, 0.05);
        EXPECT_EQ(music.counts[static_cast<int>(HoleKind::Dust)], 40u);
        std::vector<std::uint32_t> found;
        for (std::size_t i = 0; i < scan.holes.size(); ++i) {
            if (music.placed[i].kind == HoleKind::Music) {
                found.push_back(music.placed[i].trackerHole);
                const HoleMeaning meaning = holeMeaning(type, music.placed[i].trackerHole);
                EXPECT_EQ(music.placed[i].meaning.note, meaning.note);
            }
        }
        std::vector<std::uint32_t> expected;
        for (const Punch& punch : punches) {
            if (holeMeaning(type, punch.trackerHole).role != HoleRole::None) {
                expected.push_back(punch.trackerHole);
            }
        }
        EXPECT_EQ(found, expected) << type.name;
    }
}

TEST_F(HolesTest, RollsThatFitNoCombOrNotTheTypeAskedForAreRefused) {
    const RollType& standard = ROLL_TYPES[0];
    const RollType& older = ROLL_TYPES[1];
    // Noise: holes at scattered columns.
    std::vector<Punch> noise;
    Canvas scattered = paper(3455, 900, 40);
    for (std::uint32_t i = 0; i < 60; ++i) {
        const std::uint32_t x = 60 + (i * 7919u) % 3300u;
        scattered.rectangle(10 + i * 14, 20 + i * 14, x, x + 18);
    }
    EXPECT_EQ(placeHoles(find(scattered.scan()), nullptr, 300).fit.problem, FitProblem::NoComb);
    // An 88-note roll is not a 65-note one. Taken for a 200 dpi scan its comb has the 65-note
    // bar's spacing but more holes than that bar; for a 250 dpi one, no bar's spacing.
    const HoleScan scan = find(roll(standard, staircase(standard), 3000, 0).scan());
    EXPECT_EQ(placeHoles(scan, &older, 300).fit.problem, FitProblem::TypeDoesNotFit);
    EXPECT_EQ(placeHoles(scan, &standard, 300).fit.problem, FitProblem::None);
    EXPECT_EQ(placeHoles(scan, nullptr, 200).fit.problem, FitProblem::TypeDoesNotFit);
    EXPECT_EQ(placeHoles(scan, nullptr, 250).fit.problem, FitProblem::NoComb);
    // Paper only: no holes.
    EXPECT_EQ(placeHoles(find(paper(400, 50, 10).scan()), nullptr, 300).fit.problem,
              FitProblem::NoHoles);
}

} // namespace

namespace {

class HolesCommandTest : public HolesTest, protected VelmFolder {
  protected:
    void SetUp() override {
        HolesTest::SetUp();
        makeFolder("velm-holes");
    }
    void TearDown() override {
        removeFolder();
        HolesTest::TearDown();
    }
};

TEST_F(HolesCommandTest, ReportsEachHoleAndRefusesRollsWithoutMusic) {
    const RollType& standard = ROLL_TYPES[0];
    writeBytes(file("roll.velm"), roll(standard, staircase(standard), 3000, 5.0).scan());
    const RunResult text = velm({"holes", file("roll.velm")});
    EXPECT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find("90 holes, 0 dust, 0 tears"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("tracker: 88-note roll"), std::string::npos);
    EXPECT_NE(text.out.find("tracker 2 note 21 A0\n"), std::string::npos);
    EXPECT_NE(text.out.find("tracker 90 soft pedal\n"), std::string::npos);

    const RunResult json = velm({"holes", file("roll.velm"), "--json", "-o", file("holes.json")});
    EXPECT_EQ(json.exitCode, 0) << json.err;
    EXPECT_EQ(json.out, "");
    const std::string parse = "python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); "
                              "sys.exit(len(d[\"holes\"]) != 90 or d[\"tracker\"][\"rollType\"] != "
                              "\"88-note\")' '" +
                              file("holes.json") + "'";
    EXPECT_EQ(std::system(parse.c_str()), 0);

    // Bad input: a clear sentence, exit 1 or 2, nothing written.
    Canvas scattered = paper(3455, 900, 40);
    for (std::uint32_t i = 0; i < 60; ++i) {
        const std::uint32_t x = 60 + (i * 7919u) % 3300u;
        scattered.rectangle(10 + i * 14, 20 + i * 14, x, x + 18);
    }
    writeBytes(file("noise.velm"), scattered.scan());
    const RunResult noise = velm({"holes", file("noise.velm"), "-o", file("noise.txt")});
    EXPECT_EQ(noise.exitCode, 1);
    EXPECT_NE(noise.err.find("holes on no comb"), std::string::npos) << noise.err;
    const RunResult wrongType =
        velm({"holes", file("roll.velm"), "--roll-type", "65-note", "-o", file("wrong.txt")});
    EXPECT_EQ(wrongType.exitCode, 1);
    EXPECT_NE(wrongType.err.find("does not fit"), std::string::npos) << wrongType.err;
    const RunResult unknown = velm({"holes", file("roll.velm"), "--roll-type", "organ"});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_NE(unknown.err.find("--roll-type must be auto or one of 88-note, 65-note"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(file("noise.txt")) || fs::exists(file("wrong.txt")));
}

} // namespace
