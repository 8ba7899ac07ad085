// velm tiles run as a user runs it: the full-resolution tiles of both pyramid layouts hold exactly
// the pixels velm render draws, and a scan or folder that cannot be used leaves nothing behind.
#include "tests/support/scan_builder.h"
#include "tests/velm/velm_runner.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <random>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

namespace {

// A whole-level picture read from its tiles: tile (i, j) of a pyramid with tile size T and overlap
// o covers columns i*T - o (not below 0) to (i+1)*T + o (not past the edge), likewise rows.
struct TileGrid {
    std::uint32_t tileSize;
    std::uint32_t overlap;
};

std::uint32_t tileStart(std::uint32_t index, const TileGrid& grid) {
    return index == 0 ? 0 : index * grid.tileSize - grid.overlap;
}

std::uint32_t tileEnd(std::uint32_t index, const TileGrid& grid, std::uint32_t extent) {
    return std::min(extent, (index + 1) * grid.tileSize + grid.overlap);
}

// "roll_files/<level>/<column>_<row>.png", the level with the picture at full size.
fs::path dziTile(const fs::path& folder, const Picture& full, std::uint32_t i, std::uint32_t j) {
    std::uint32_t level = 0;
    while ((1u << level) < std::max(full.width, full.height)) {
        ++level;
    }
    return folder / "roll_files" / std::to_string(level) /
           (std::to_string(i) + "_" + std::to_string(j) + ".png");
}

// "roll/<x>,<y>,<w>,<h>/<w>,/0/default.png": a full-size region in IIIF's own URL scheme.
fs::path iiifTile(const fs::path& folder, const Picture& full, std::uint32_t i, std::uint32_t j,
                  const TileGrid& grid) {
    const std::uint32_t x = i * grid.tileSize;
    const std::uint32_t y = j * grid.tileSize;
    const std::uint32_t w = std::min(grid.tileSize, full.width - x);
    const std::uint32_t h = std::min(grid.tileSize, full.height - y);
    const std::string region = std::to_string(x) + "," + std::to_string(y) + "," +
                               std::to_string(w) + "," + std::to_string(h);
    return folder / "roll" / region / (std::to_string(w) + ",") / "0" / "default.png";
}

// Counts the pixels of each tile that differ from the same place in full; a missing or misshapen
// tile counts as one tile wrong.
struct TileCheck {
    std::uint32_t tiles = 0;
    std::uint32_t wrongTiles = 0;
    std::uint64_t wrongPixels = 0;
    bool sawEdgeTile = false; // a tile that crosses both the right and the bottom edge
};

TileCheck compareTiles(const fs::path& folder, const Picture& full, bool dzi,
                       const TileGrid& grid) {
    TileCheck check;
    const std::uint32_t columns = (full.width + grid.tileSize - 1) / grid.tileSize;
    const std::uint32_t rows = (full.height + grid.tileSize - 1) / grid.tileSize;
    for (std::uint32_t j = 0; j < rows; ++j) {
        for (std::uint32_t i = 0; i < columns; ++i) {
            const Picture tile =
                readPng(dzi ? dziTile(folder, full, i, j) : iiifTile(folder, full, i, j, grid));
            const std::uint32_t x0 = tileStart(i, grid);
            const std::uint32_t y0 = tileStart(j, grid);
            const std::uint32_t x1 = tileEnd(i, grid, full.width);
            const std::uint32_t y1 = tileEnd(j, grid, full.height);
            ++check.tiles;
            check.sawEdgeTile = check.sawEdgeTile || ((i + 1) * grid.tileSize > full.width &&
                                                      (j + 1) * grid.tileSize > full.height);
            if (tile.width != x1 - x0 || tile.height != y1 - y0) {
                ++check.wrongTiles;
                continue;
            }
            for (std::uint32_t y = y0; y < y1; ++y) {
                for (std::uint32_t x = x0; x < x1; ++x) {
                    check.wrongPixels += tile.grey[std::size_t{y - y0} * tile.width + (x - x0)] !=
                                         full.grey[std::size_t{y} * full.width + x];
                }
            }
        }
    }
    return check;
}

class TilesTest : public VelmRunner {};

// A VELM scan of width by lines pixels in runs of 1 to 4, the same every time.
Bytes noiseScan(std::uint16_t width, std::uint32_t lines) {
    HeaderFields fields;
    fields.scanWidth = width;
    fields.lineCount = lines;
    std::mt19937 random(7);
    std::vector<Runs> runs(lines);
    for (Runs& line : runs) {
        for (std::uint32_t left = width; left > 0;) {
            const auto run =
                static_cast<std::uint16_t>(std::min<std::uint32_t>(left, 1 + random() % 4));
            line.push_back(run);
            left -= run;
        }
    }
    return buildScan(fields, runs);
}

TEST_F(TilesTest, FullResolutionTilesEqualTheRenderForEachLayoutAndFormat) {
    struct Case {
        const char* layout;
        const char* zoom;
        const char* format;
        TileGrid grid;
    };
    // Widths and heights that are no multiple of the tile size, so the last column and row of
    // tiles cross the picture's right and bottom edges; odd zooms leave a partial last row.
    // clang-format off
    const std::vector<Case> cases = {
        {"single",   "1", "dzi",  {64, 1}},
        {"twin",     "2", "dzi",  {50, 1}},
        {"bicolour", "3", "dzi",  {64, 1}},
        {"single",   "3", "iiif", {64, 0}},
        {"twin",     "4", "iiif", {32, 0}},
        {"bicolour", "1", "iiif", {128, 0}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.layout) + " zoom " + c.zoom + " " + c.format);
        const std::string scan = demo(std::string(c.layout) + ".velm",
                                      {"--lines", "701", "--width", "301", "--layout", c.layout});
        const fs::path png = dir / "render.png";
        const fs::path out = dir / (std::string(c.layout) + "-" + c.format);
        ASSERT_EQ(velm({"render", scan, "--zoom", c.zoom, "-o", png.string(), "--force"}).exitCode,
                  0);
        const RunResult tiles = velm({"tiles", scan, out.string(), "--zoom", c.zoom, "--format",
                                      c.format, "--tile-size", std::to_string(c.grid.tileSize)});
        ASSERT_EQ(tiles.exitCode, 0) << tiles.err;
        const Picture full = readPng(png);
        ASSERT_GT(full.width, 0u);
        const TileCheck check = compareTiles(out, full, std::string(c.format) == "dzi", c.grid);
        EXPECT_GT(check.tiles, 4u);
        EXPECT_TRUE(check.sawEdgeTile);
        EXPECT_EQ(check.wrongTiles, 0u);
        EXPECT_EQ(check.wrongPixels, 0u);
        EXPECT_TRUE(fs::is_regular_file(out / "index.html"));
        EXPECT_TRUE(fs::is_regular_file(out / "openseadragon" / "openseadragon.min.js"));
    }
}

// The level below a picture: each pixel the rounded mean of a 2x2 block, an odd last column or row
// counted twice.
Picture halved(const Picture& above) {
    Picture below{(above.width + 1) / 2, (above.height + 1) / 2, {}};
    below.grey.resize(std::size_t{below.width} * below.height);
    const auto at = [&](std::uint32_t x, std::uint32_t y) {
        return unsigned{above.grey[std::size_t{std::min(y, above.height - 1)} * above.width +
                                   std::min(x, above.width - 1)]};
    };
    for (std::uint32_t y = 0; y < below.height; ++y) {
        for (std::uint32_t x = 0; x < below.width; ++x) {
            const unsigned sum = at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) +
                                 at(2 * x + 1, 2 * y + 1);
            below.grey[std::size_t{y} * below.width + x] = static_cast<std::uint8_t>((sum + 2) / 4);
        }
    }
    return below;
}

// Every file of the folder, by its path inside it, with its bytes.
std::map<std::string, Bytes> folderFiles(const fs::path& folder) {
    std::map<std::string, Bytes> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files[fs::relative(entry.path(), folder).string()] = readBytes(entry.path());
        }
    }
    return files;
}

// Below the full picture each level is the one above halved, down to one pixel for Deep Zoom and
// one tile for IIIF, and its tiles hold it; one job or several write the same files. A picture
// one pixel wide gives two IIIF levels the same region and size: the file is the finer level's,
// the one that name asks for.
TEST_F(TilesTest, EveryLevelIsTheOneAboveHalvedOnAnyNumberOfJobs) {
    struct Case {
        const char* layout;
        const char* lines;
        const char* width;
        const char* zoom;
        bool dzi;
        TileGrid grid;
        bool sharedName; // two levels name one tile
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"twin",     "1401", "301", "1", true,  {32, 1},  false},
        {"bicolour", "999",  "333", "3", false, {32, 0},  false},
        {"single",   "2400", "4",   "4", false, {254, 0}, true},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.layout) + " zoom " + c.zoom + (c.dzi ? " dzi" : " iiif"));
        const std::string scan =
            demo("roll.velm", {"--lines", c.lines, "--width", c.width, "--layout", c.layout});
        const fs::path png = dir / "render.png";
        ASSERT_EQ(velm({"render", scan, "--zoom", c.zoom, "-o", png.string(), "--force"}).exitCode,
                  0);
        std::map<std::string, Bytes> written;
        for (const char* jobs : {"4", "1"}) {
            const fs::path out = dir / "out";
            const RunResult tiles = velm(
                {"tiles", scan, out.string(), "--zoom", c.zoom, "--format", c.dzi ? "dzi" : "iiif",
                 "--tile-size", std::to_string(c.grid.tileSize), "--jobs", jobs, "--force"});
            ASSERT_EQ(tiles.exitCode, 0) << tiles.err;
            const std::map<std::string, Bytes> files = folderFiles(out);
            EXPECT_TRUE(written.empty() || files == written) << "differs on " << jobs << " job";
            written = files;
        }

        std::vector<Picture> levels = {readPng(png)};
        const std::uint32_t last = c.dzi ? 1 : c.grid.tileSize;
        while (levels.back().width > last || levels.back().height > last) {
            levels.push_back(halved(levels.back()));
        }
        const Picture& full = levels[0];
        std::set<std::string> named;
        std::uint32_t tiles = 0;
        std::uint32_t shared = 0;
        std::uint32_t wrong = 0;
        for (std::size_t l = 0; l < levels.size(); ++l) {
            const Picture& level = levels[l];
            const std::uint64_t span = std::uint64_t{c.grid.tileSize} << l;
            for (std::uint32_t j = 0; j * c.grid.tileSize < level.height; ++j) {
                for (std::uint32_t i = 0; i * c.grid.tileSize < level.width; ++i) {
                    const std::uint32_t x0 = tileStart(i, c.grid);
                    const std::uint32_t y0 = tileStart(j, c.grid);
                    const std::uint32_t x1 = tileEnd(i, c.grid, level.width);
                    const std::uint32_t y1 = tileEnd(j, c.grid, level.height);
                    const std::string region =
                        std::to_string(i * span) + "," + std::to_string(j * span) + "," +
                        std::to_string(std::min<std::uint64_t>(span, full.width - i * span)) + "," +
                        std::to_string(std::min<std::uint64_t>(span, full.height - j * span));
                    const fs::path name =
                        c.dzi ? fs::path("roll_files") / std::to_string(levels.size() - 1 - l) /
                                    (std::to_string(i) + "_" + std::to_string(j) + ".png")
                              : fs::path("roll") / region / (std::to_string(x1 - x0) + ",") / "0" /
                                    "default.png";
                    if (!named.insert(name.string()).second) {
                        ++shared; // a finer level's tile, checked there
                        continue;
                    }
                    const Picture tile = readPng(dir / "out" / name);
                    bool same = tile.width == x1 - x0 && tile.height == y1 - y0;
                    for (std::uint32_t y = y0; same && y < y1; ++y) {
                        same = std::equal(level.grey.begin() + std::size_t{y} * level.width + x0,
                                          level.grey.begin() + std::size_t{y} * level.width + x1,
                                          tile.grey.begin() + std::size_t{y - y0} * tile.width);
                    }
                    ++tiles;
                    wrong += same ? 0 : 1;
                }
            }
        }
        EXPECT_GT(levels.size(), 2u);
        EXPECT_GT(tiles, levels.size());
        EXPECT_EQ(wrong, 0u);
        EXPECT_EQ(shared > 0, c.sharedName);
    }
}

TEST_F(TilesTest, DescriptorAndPageNameTheRollAndItsSize) {
    const std::string scan = demo("named <roll>.velm", {"--lines", "900", "--width", "400"});
    const fs::path out = dir / "web";
    ASSERT_EQ(velm({"tiles", scan, out.string(), "--zoom", "2"}).exitCode, 0);
    const std::string dzi = readText(out / "roll.dzi");
    EXPECT_NE(dzi.find("Width=\"200\""), std::string::npos) << dzi;
    EXPECT_NE(dzi.find("Height=\"450\""), std::string::npos) << dzi;
    EXPECT_NE(dzi.find("TileSize=\"254\""), std::string::npos) << dzi;
    const std::string page = readText(out / "index.html");
    EXPECT_NE(page.find("<title>named &lt;roll&gt;.velm: 400x900 single</title>"),
              std::string::npos);
    EXPECT_NE(page.find("\"Width\": \"200\", \"Height\": \"450\""), std::string::npos);
}

// info.json's id is the address given with --base-url (a closing slash or none), and without it
// velm says the id is a placeholder; an address that could break the JSON or is no web address
// is refused before anything is written.
TEST_F(TilesTest, BaseUrlIsTheIiifIdAndItsAbsenceIsSaid) {
    const std::string scan = demo("roll.velm", {"--lines", "300", "--width", "200"});
    struct Case {
        std::vector<std::string> options;
        const char* id; // the id info.json holds; null when velm refuses
        bool saysPlaceholder;
    };
    const Case cases[] = {
        {{}, "https://example.com/iiif/roll", true},
        {{"--quiet"}, "https://example.com/iiif/roll", false},
        {{"--base-url", "https://rolls.example.org/a"}, "https://rolls.example.org/a/roll", false},
        {{"--base-url=http://host:8080/x/"}, "http://host:8080/x/roll", false},
        {{"--base-url", "https://host/a\"b"}, nullptr, false},
        {{"--base-url", "https://host/a b"}, nullptr, false},
        {{"--base-url", "file:///srv/rolls"}, nullptr, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        const fs::path out = dir / ("iiif" + std::to_string(n++));
        std::vector<std::string> arguments = {"tiles", scan, out.string(), "--format", "iiif"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const RunResult result = velm(arguments);
        if (c.id == nullptr) {
            EXPECT_EQ(result.exitCode, 2) << out;
            EXPECT_NE(result.err.find("--base-url needs an http:// or https:// address"),
                      std::string::npos)
                << result.err;
            EXPECT_FALSE(fs::exists(out));
            continue;
        }
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const std::string info = readText(out / "roll" / "info.json");
        EXPECT_NE(info.find(std::string("\"@id\": \"") + c.id + "\""), std::string::npos) << info;
        EXPECT_EQ(result.err.find("placeholder") != std::string::npos, c.saysPlaceholder)
            << result.err;
    }
}

// A shell loop that touches path until the shell running velm is gone, so the scan changes while
// velm reads it.
std::string touchedMeanwhile(const std::string& path) {
    return "(while kill -0 $$ 2>/dev/null; do touch -c '" + path + "'; done) & ";
}

TEST_F(TilesTest, UnusableScanOrFolderWritesNothing) {
    const std::string good = demo("good.velm", {"--lines", "300", "--width", "200"});
    const std::string big = demo("big.velm", {"--lines", "40000", "--width", "2000"});
    Bytes truncated = readBytes(good);
    truncated.resize(truncated.size() - 7);
    writeBytes(dir / "short.velm", truncated);
    writeBytes(dir / "short\x1b[31m.velm", truncated);
    fs::create_directory(dir / "full");
    writeBytes(dir / "full" / "keep.txt", {'k'});
    writeBytes(dir / "plain", {'p'});
    // Pixels that PNG cannot squeeze: its full-size tile is larger than a limit that every file of
    // the page stays below, so only a tile fails to be written, as on a disk briefly full.
    const std::string noise = file("noise.velm");
    writeBytes(noise, noiseScan(2000, 2000));
    const std::vector<std::string> bigTiles = {"--zoom", "1", "--tile-size", "2048"};
    struct Case {
        std::string scan;
        std::string out;
        int exitCode;
        std::string says;
        std::string shellPrefix;
        std::vector<std::string> options = {};
    };
    // clang-format off
    const std::vector<Case> cases = {
        {file("missing.velm"),       file("out"),   2, "cannot open",              ""},
        {dir.string(),               file("out"),   2, "cannot open",              ""},
        {file("short.velm"),         file("out"),   1, "VELM end of data reached", ""},
        {good,                       file("full"),  2, "not empty; give --force",  ""},
        {good,                       file("plain"), 2, "is not a folder",          ""},
        {big,                        file("out"),   2, big + ": changed while being read\n",
                                                       touchedMeanwhile(big)},
        {file("gone\n.velm"),        file("out"),   2,
                            "velm tiles: cannot open " + file("gone\\n.velm") + " as a readable", ""},
        {file("short\x1b[31m.velm"), file("out"),   1,
                            "velm tiles: " + file("short\\x1b[31m.velm") + ": VELM end of data",  ""},
        {noise,                      file("out"),   2, "could not write all of the tiles: roll_files/",
                                                       "trap '' XFSZ; ulimit -f 800; ", bigTiles},
    };
    // clang-format on
    const std::vector<std::string> before = listFolder(dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scan + " -> " + c.out);
        std::vector<std::string> arguments = {"tiles", c.scan, c.out};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const RunResult result = velm(arguments, c.shellPrefix);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
        EXPECT_EQ(listFolder(dir), before);
        EXPECT_EQ(readText(dir / "full" / "keep.txt"), "k");
    }
}

TEST_F(TilesTest, ForceReplacesAFullFolderAndAnEmptyOneIsUsed) {
    const std::string scan = demo("roll.velm", {"--lines", "300", "--width", "200"});
    fs::create_directory(dir / "empty");
    ASSERT_EQ(velm({"tiles", scan, file("empty")}).exitCode, 0);
    EXPECT_TRUE(fs::is_regular_file(dir / "empty" / "roll.dzi"));

    fs::create_directory(dir / "full");
    writeBytes(dir / "full" / "old.txt", {'o'});
    const RunResult forced = velm({"tiles", scan, file("full"), "--format", "iiif", "--force"});
    ASSERT_EQ(forced.exitCode, 0) << forced.err;
    EXPECT_FALSE(fs::exists(dir / "full" / "old.txt"));
    EXPECT_TRUE(fs::is_regular_file(dir / "full" / "roll" / "info.json"));
    // Only the folders named are left: no temporary or set-aside folder stays beside them.
    const std::vector<std::string> expected = {"empty", "full", "roll.velm", "stderr.txt",
                                               "stdout.txt"};
    EXPECT_EQ(listFolder(dir), expected);

    // Not even --force replaces the folder that holds the scan.
    const Bytes kept = readBytes(scan);
    const RunResult refused = velm({"tiles", scan, dir.string(), "--force"});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.err.find("holds the scan being read"), std::string::npos) << refused.err;
    EXPECT_EQ(readBytes(scan), kept);
    EXPECT_EQ(listFolder(dir), expected);
}

// A run stopped by a signal takes its partial folder with it; one that no signal could stop
// (a kill, a crash) leaves it, and the next run of the same folder name removes it, but never one
// that a running velm holds.
TEST_F(TilesTest, NoPartialFolderOutlivesTheRunThatMadeIt) {
    // Long enough that velm on every core is still writing tiles when the signal comes.
    const std::string scan = demo("long.velm", {"--lines", "400000", "--width", "2000"});
    const std::vector<std::string> before = listFolder(dir);
    for (const char* signal : {"INT", "TERM", "HUP"}) {
        SCOPED_TRACE(signal);
        // The shell becomes velm, and is sent the signal once velm has made its partial folder.
        const std::string stopper = "(while ! ls -d '" + dir.string() +
                                    "'/.out.partial-* >/dev/null 2>&1; do sleep 0.01; done; " +
                                    "sleep 0.2; kill -" + signal + " $$) & exec ";
        const RunResult result = velm({"tiles", scan, file("out"), "--zoom", "1"}, stopper);
        EXPECT_NE(result.exitCode, 0) << "the run ended before the signal came";
        EXPECT_EQ(listFolder(dir), before);
    }

    const fs::path left = dir / ".out.partial-AbC123";
    const fs::path held = dir / ".out.partial-HeLd99";
    const fs::path other = dir / ".other.partial-XyZ789";
    const fs::path users = dir / ".out.partial-MyRoll";
    for (const fs::path& folder : {left, held, other, users}) {
        fs::create_directory(folder);
        writeBytes(folder / "0_0.png", {'p'});
    }
    // A folder of the user's, named like a partial one, that holds the scan.
    const std::string scanInside = (users / "small.velm").string();
    writeBytes(scanInside, readBytes(demo("small.velm", {"--lines", "30"})));
    const int holder = open(held.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    const RunResult result = velm({"tiles", scanInside, file("out")});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    close(holder);
    EXPECT_FALSE(fs::exists(left)) << "a partial folder no run holds is left";
    EXPECT_TRUE(fs::exists(held / "0_0.png")) << "a running velm's folder is taken";
    EXPECT_TRUE(fs::exists(other / "0_0.png")) << "another folder's is taken";
    EXPECT_TRUE(fs::exists(scanInside)) << "the folder holding the scan is taken";
}

// Removes a bind mount the test made, however the test ends.
struct BindMount {
    std::string at;
    ~BindMount() {
        if (!at.empty()) {
            (void)umount2(at.c_str(), MNT_DETACH);
        }
    }
};

// Not even --force replaces a folder that holds the scan when either is reached through a bind
// mount: the folder is the scan's own, seen elsewhere, or holds a mount of the scan's folder.
TEST_F(TilesTest, ForceNeverReplacesAFolderHoldingTheScanThroughABindMount) {
    const fs::path data = dir / "data";
    fs::create_directories(data);
    const std::string scan = (data / "roll.velm").string();
    writeBytes(scan, readBytes(demo("roll.velm", {"--lines", "300", "--width", "200"})));
    writeBytes(data / "notes.txt", {'n'});
    fs::create_directories(dir / "view");
    fs::create_directories(dir / "out" / "sub");
    struct Case {
        const char* name;
        fs::path mountedAt; // where data is mounted
        std::string scan;
        fs::path outdir;
    };
    const std::vector<Case> cases = {
        {"the scan through the mount", dir / "view", (dir / "view" / "roll.velm").string(), data},
        {"the folder through the mount", dir / "view", scan, dir / "view"},
        {"the scan's folder mounted inside", dir / "out" / "sub", scan, dir / "out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BindMount mount;
        if (::mount(data.c_str(), c.mountedAt.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            GTEST_SKIP() << "a bind mount cannot be made here (" << std::strerror(errno)
                         << "): it needs root or a mount namespace of the test's own";
        }
        mount.at = c.mountedAt.string();
        const RunResult result = velm({"tiles", c.scan, c.outdir.string(), "--force"});
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_NE(result.err.find("holds the scan being read"), std::string::npos) << result.err;
        EXPECT_EQ(readText(data / "notes.txt"), "n");
        EXPECT_TRUE(fs::is_regular_file(scan));
    }
}

} // namespace
