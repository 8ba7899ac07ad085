// The pyramid is written in chunks of whole rows of the picture, each one tile tall at the
// deepest level the chunks make, so a chunk holds whole tiles of every level down to it and the
// threads share nothing but a queue of the chunks' last level, which feeds the coarser levels in
// order.
#include "tools/velm/tile_pyramid.h"

#include "scan/passed_pages.h"
#include "tools/velm/band_source.h"
#include "tools/velm/tile_png.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A chunk's rows at full size stay within this, and there are a few chunks for each thread when
// the picture is tall enough, so the threads finish together.
constexpr std::size_t CHUNK_BYTES = std::size_t{4} << 20;
constexpr std::uint32_t CHUNKS_PER_JOB = 4;
constexpr std::uint32_t MAX_BAND_ROWS = 64;
const char* const PLACEHOLDER_ID = "https://example.com/iiif";

// One level of the pyramid: its size, and how much of the full picture one of its pixels covers.
struct Level {
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t scale;
    int number; // Deep Zoom's: 0 for the single pixel
};

// Every level, the full picture first, each half the one above (rounded up), down to one pixel
// for Deep Zoom and to one tile for IIIF.
std::vector<Level> pyramidLevels(PyramidFormat format, std::uint32_t width, std::uint32_t height,
                                 std::uint32_t tileSize) {
    std::vector<Level> levels;
    const std::uint32_t limit = format == PyramidFormat::Dzi ? 1 : tileSize;
    for (std::uint32_t w = width, h = height, scale = 1;; w = (w + 1) / 2, h = (h + 1) / 2) {
        levels.push_back(Level{w, h, scale, 0});
        if (w <= limit && h <= limit) {
            break;
        }
        scale *= 2;
    }
    for (std::size_t i = 0; i < levels.size(); ++i) {
        levels[i].number = static_cast<int>(levels.size() - 1 - i);
    }
    return levels;
}

// Tile (i, j) of a level: "roll_files/N/I_J.png", or IIIF's region and size,
// "roll/X,Y,W,H/SW,/0/default.png" (two levels may name one region and size: one file).
std::string tilePath(PyramidFormat format, const Level& level, std::uint32_t i, std::uint32_t j,
                     std::uint32_t tileSize, std::uint32_t width, std::uint32_t height) {
    if (format == PyramidFormat::Dzi) {
        return "roll_files/" + std::to_string(level.number) + "/" + std::to_string(i) + "_" +
               std::to_string(j) + ".png";
    }
    const std::uint64_t span = std::uint64_t{tileSize} * level.scale;
    const std::uint64_t x = i * span;
    const std::uint64_t y = j * span;
    const std::uint64_t w = std::min<std::uint64_t>(span, width - x);
    const std::uint64_t h = std::min<std::uint64_t>(span, height - y);
    const std::uint32_t shown = std::min(tileSize, level.width - i * tileSize);
    return "roll/" + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(w) + "," +
           std::to_string(h) + "/" + std::to_string(shown) + ",/0/default.png";
}

std::uint32_t tilesAcross(std::uint32_t extent, std::uint32_t tileSize) {
    return (extent + tileSize - 1) / tileSize;
}

// Rows top .. top + rows - 1 of one level, its width bytes each.
struct LevelRows {
    std::vector<std::uint8_t> pixels;
    std::uint32_t top = 0;
    std::uint32_t rows = 0;
};

// A level below the chunks': its rows from the first that an unwritten tile needs, grown a row at
// a time as the level above passes its rows down in order.
struct TailLevel {
    std::size_t level;
    LevelRows rows;
    std::vector<std::uint8_t> waiting; // an even row of the level above, until its odd neighbour
    std::uint32_t nextTileRow = 0;
};

struct PyramidJob {
    RollPicture& picture;
    const PyramidLayout& layout;
    std::vector<Level> levels;
    std::uint32_t overlap;
    std::uint32_t chunkLevels = 0; // the chunks make levels 0 .. chunkLevels
    std::uint32_t chunkCount = 0;
    std::atomic<std::uint32_t> nextChunk{0};
    std::atomic<bool> failed{false};
    std::mutex lock{}; // over error and the tail's queue
    std::string error{};
    std::map<std::uint32_t, std::vector<std::uint8_t>> strips{}; // chunks' last level, by chunk
    std::uint32_t nextStrip = 0;
    bool tailBusy = false; // a thread is passing strips to the tail
    std::vector<TailLevel> tail{};
};

void fail(PyramidJob& job, const std::string& what) {
    std::lock_guard<std::mutex> held(job.lock);
    if (!job.failed) {
        job.error = what;
        job.failed = true;
    }
}

// What a thread keeps between its chunks: its band source, its levels' rows, a tile's PNG.
struct Worker {
    BandSource source;
    std::vector<LevelRows> levels;
    std::vector<std::uint8_t> png;
    std::vector<const std::uint8_t*> rows;
};

bool makeFolder(const std::string& path) {
    return mkdir(path.c_str(), 0777) == 0 || errno == EEXIST;
}

// IIIF names a folder for each tile's region, size and rotation.
bool makeTileFolders(const std::string& folder, const std::string& tile) {
    for (std::size_t slash = tile.find('/'); slash != std::string::npos;
         slash = tile.find('/', slash + 1)) {
        if (!makeFolder(folder + "/" + tile.substr(0, slash))) {
            return false;
        }
    }
    return true;
}

bool writeWhole(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (file < 0) {
        return false;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = write(file, bytes.data() + done, bytes.size() - done);
        if (written <= 0) {
            const int error = written < 0 ? errno : ENOSPC;
            close(file);
            errno = error;
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return close(file) == 0;
}

// Tile (i, j) of level l from its rows held, sharing the overlap with its neighbours. A coarser
// level's tile that a finer one names too is the finer one's: its name gives the finer size.
void writeTile(PyramidJob& job, Worker& worker, std::size_t l, const LevelRows& held,
               std::uint32_t i, std::uint32_t j) {
    const Level& level = job.levels[l];
    const std::uint32_t size = job.layout.tileSize;
    const Level& full = job.levels[0];
    const std::string name =
        tilePath(job.layout.format, level, i, j, size, full.width, full.height);
    if (job.layout.format == PyramidFormat::Iiif && l > 0) {
        const Level& finer = job.levels[l - 1];
        if (2 * i * size < finer.width && 2 * j * size < finer.height &&
            name ==
                tilePath(job.layout.format, finer, 2 * i, 2 * j, size, full.width, full.height)) {
            return;
        }
    }
    const std::uint32_t x0 = i == 0 ? 0 : i * size - job.overlap;
    const std::uint32_t y0 = j == 0 ? 0 : j * size - job.overlap;
    const std::uint32_t x1 = std::min(level.width, (i + 1) * size + job.overlap);
    const std::uint32_t y1 = std::min(level.height, (j + 1) * size + job.overlap);
    worker.rows.clear();
    for (std::uint32_t y = y0; y < y1; ++y) {
        worker.rows.push_back(held.pixels.data() + std::size_t{y - held.top} * level.width + x0);
    }
    const std::string path = job.layout.folder + "/" + name;
    const bool made = encodeGreyPng(worker.rows.data(), x1 - x0, y1 - y0, worker.png);
    errno = made ? 0 : ENOMEM;
    if (!made ||
        (job.layout.format == PyramidFormat::Iiif && !makeTileFolders(job.layout.folder, name)) ||
        !writeWhole(path, worker.png)) {
        fail(job, "could not write all of the tiles: " + name + ": " + std::strerror(errno));
    }
}

void writeTileRow(PyramidJob& job, Worker& worker, std::size_t l, const LevelRows& held,
                  std::uint32_t j) {
    const std::uint32_t across = tilesAcross(job.levels[l].width, job.layout.tileSize);
    for (std::uint32_t i = 0; i < across && !job.failed; ++i) {
        writeTile(job, worker, l, held, i, j);
    }
}

// A row of a level from rows a and b of the level above: each pixel the rounded mean of a 2x2
// block, the last column doubled when the level above is odd.
void shrinkRow(const std::uint8_t* a, const std::uint8_t* b, std::uint32_t aboveWidth,
               std::uint8_t* out, std::uint32_t width) {
    const std::uint32_t pairs = aboveWidth / 2;
    for (std::uint32_t x = 0; x < pairs; ++x) {
        out[x] =
            static_cast<std::uint8_t>((a[2 * x] + a[2 * x + 1] + b[2 * x] + b[2 * x + 1] + 2) >> 2);
    }
    if (width > pairs) {
        const std::uint32_t last = aboveWidth - 1;
        out[pairs] = static_cast<std::uint8_t>((2 * a[last] + 2 * b[last] + 2) >> 2);
    }
}

// The rows of level l that the rows held of the level above make: both ends of a chunk's rows are
// even at every level it makes, and the picture's last row is doubled when odd.
void shrinkRows(const PyramidJob& job, std::size_t l, const LevelRows& above, LevelRows& rows) {
    const Level& upper = job.levels[l - 1];
    const Level& level = job.levels[l];
    const std::uint32_t aboveEnd = above.top + above.rows;
    rows.top = above.top / 2;
    rows.rows = (aboveEnd == upper.height ? level.height : aboveEnd / 2) - rows.top;
    rows.pixels.resize(std::size_t{rows.rows} * level.width);
    for (std::uint32_t r = 0; r < rows.rows; ++r) {
        const std::uint32_t first = 2 * (rows.top + r);
        const std::uint32_t second = std::min(first + 1, upper.height - 1);
        shrinkRow(above.pixels.data() + std::size_t{first - above.top} * upper.width,
                  above.pixels.data() + std::size_t{second - above.top} * upper.width, upper.width,
                  rows.pixels.data() + std::size_t{r} * level.width, level.width);
    }
}

// Passes row r of the level above tail level t down: every second row makes a row of the level,
// which goes on down, and each row of tiles is written once the rows it needs are all there.
void passRow(PyramidJob& job, Worker& worker, std::size_t t, const std::uint8_t* row,
             std::uint32_t r) {
    TailLevel& tail = job.tail[t];
    const Level& upper = job.levels[tail.level - 1];
    const Level& level = job.levels[tail.level];
    if (r % 2 == 0 && r + 1 < upper.height) {
        tail.waiting.assign(row, row + upper.width);
        return;
    }
    LevelRows& rows = tail.rows;
    rows.pixels.resize(std::size_t{rows.rows + 1} * level.width);
    std::uint8_t* made = rows.pixels.data() + std::size_t{rows.rows} * level.width;
    shrinkRow(r % 2 == 0 ? row : tail.waiting.data(), row, upper.width, made, level.width);
    ++rows.rows;
    if (t + 1 < job.tail.size()) {
        passRow(job, worker, t + 1, made, r / 2);
    }
    const std::uint32_t size = job.layout.tileSize;
    for (; tail.nextTileRow * size < level.height; ++tail.nextTileRow) {
        const std::uint32_t end = (tail.nextTileRow + 1) * size;
        if (rows.top + rows.rows < std::min(level.height, end + job.overlap)) {
            return;
        }
        writeTileRow(job, worker, tail.level, rows, tail.nextTileRow);
        const std::uint32_t keep = std::min(end - job.overlap, rows.top + rows.rows);
        if (keep > rows.top) {
            rows.pixels.erase(rows.pixels.begin(),
                              rows.pixels.begin() +
                                  static_cast<std::ptrdiff_t>(keep - rows.top) * level.width);
            rows.rows -= keep - rows.top;
            rows.top = keep;
        }
    }
}

// The chunk's last level, queued; then whichever thread finds the tail free passes the queue on
// in order while it holds the next strip, the others going back to their chunks.
void handStrip(PyramidJob& job, Worker& worker, std::uint32_t chunk,
               std::vector<std::uint8_t> strip) {
    const std::uint32_t width = job.levels[job.chunkLevels].width;
    std::unique_lock<std::mutex> held(job.lock);
    job.strips.emplace(chunk, std::move(strip));
    if (job.tailBusy) {
        return;
    }
    job.tailBusy = true;
    for (auto next = job.strips.find(job.nextStrip); next != job.strips.end() && !job.failed;
         next = job.strips.find(job.nextStrip)) {
        const std::vector<std::uint8_t> rows = std::move(next->second);
        job.strips.erase(next);
        const std::uint32_t first = job.nextStrip++ * job.layout.tileSize;
        held.unlock();
        for (std::size_t r = 0; r < rows.size() / width; ++r) {
            passRow(job, worker, 0, rows.data() + r * width, first + static_cast<std::uint32_t>(r));
        }
        held.lock();
    }
    job.tailBusy = false;
}

// The file's pages under the lines of rows drawn go back to the system; the few a neighbouring
// chunk shares are read again if it still needs them.
void releaseDrawnLines(const RollPicture& picture, const LevelRows& drawn) {
    if (picture.lineIndex == nullptr) {
        return;
    }
    const std::uint32_t first = drawn.top * picture.zoom;
    const std::uint32_t last =
        std::min(picture.imageHeight, (drawn.top + drawn.rows) * picture.zoom) - 1;
    PassedPages passed{picture.fileBytes, picture.lineIndex[first]};
    releasePages(passed, picture.lineIndex[last]);
}

// Chunk c: its rows drawn (with the rows its overlap needs at every level it makes), shrunk level
// by level, and the tiles of each level written.
void writeChunk(PyramidJob& job, Worker& worker, std::uint32_t chunk) {
    const std::uint32_t k = job.chunkLevels;
    const Level& full = job.levels[0];
    const std::uint64_t tall = std::uint64_t{job.layout.tileSize} << k;
    const std::uint64_t margin = std::uint64_t{job.overlap} << k;
    const std::uint64_t first = chunk * tall;
    LevelRows& drawn = worker.levels[0];
    drawn.top = static_cast<std::uint32_t>(first > margin ? first - margin : 0);
    drawn.rows =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(full.height, first + tall + margin)) -
        drawn.top;
    drawn.pixels.resize(std::size_t{drawn.rows} * full.width);
    drawGreyRows(worker.source, drawn.top, drawn.rows, 0, full.width, drawn.pixels.data(),
                 full.width);
    releaseDrawnLines(job.picture, drawn);
    job.picture.pixelsDone +=
        (std::min<std::uint64_t>(full.height, first + tall) - first) * full.width;
    for (std::size_t l = 1; l <= k; ++l) {
        shrinkRows(job, l, worker.levels[l - 1], worker.levels[l]);
    }
    for (std::size_t l = 0; l <= k; ++l) {
        const std::uint32_t end = std::min(tilesAcross(job.levels[l].height, job.layout.tileSize),
                                           (chunk + 1) << (k - l));
        for (std::uint32_t j = chunk << (k - l); j < end && !job.failed; ++j) {
            writeTileRow(job, worker, l, worker.levels[l], j);
        }
    }
    if (!job.tail.empty()) {
        const Level& last = job.levels[k];
        const LevelRows& rows = worker.levels[k];
        const std::uint32_t top = chunk * job.layout.tileSize;
        const std::uint32_t count = std::min(last.height - top, job.layout.tileSize);
        const auto* from = rows.pixels.data() + std::size_t{top - rows.top} * last.width;
        handStrip(job, worker, chunk, {from, from + std::size_t{count} * last.width});
    }
}

void runWorker(PyramidJob& job) {
    const RollPicture& picture = job.picture;
    Worker worker{BandSource{picture.zoom, picture.imageWidth, picture.imageHeight, picture.width,
                             bandRowsFor(picture.width, MAX_BAND_ROWS), nullptr},
                  std::vector<LevelRows>(job.chunkLevels + 1),
                  {},
                  {}};
    if (!openBandSource(worker.source)) {
        fail(job, std::string("could not draw the picture: ") + std::strerror(ENOMEM));
        return;
    }
    for (std::uint32_t chunk = job.nextChunk++; chunk < job.chunkCount && !job.failed;
         chunk = job.nextChunk++) {
        writeChunk(job, worker, chunk);
    }
    closeBandSource(worker.source);
}

// The deepest level the chunks make: chunks within CHUNK_BYTES, and enough of them to share.
std::uint32_t chunkLevelsFor(const PyramidJob& job, std::uint32_t jobs) {
    const Level& full = job.levels[0];
    const std::uint64_t size = job.layout.tileSize;
    std::uint32_t k = 0;
    while (k + 1 < job.levels.size()) {
        const std::uint64_t tall = size << (k + 1);
        const std::uint64_t bytes =
            (tall + 2 * (std::uint64_t{job.overlap} << (k + 1))) * full.width;
        const std::uint64_t chunks = (full.height + tall - 1) / tall;
        if (bytes > CHUNK_BYTES || chunks < std::uint64_t{jobs} * CHUNKS_PER_JOB) {
            break;
        }
        ++k;
    }
    return k;
}

std::string descriptorName(PyramidFormat format) {
    return format == PyramidFormat::Dzi ? "roll.dzi" : "roll/info.json";
}

// Deep Zoom's roll.dzi, or IIIF's info.json with a scale factor for each level but the last.
std::string descriptorText(const PyramidJob& job) {
    const Level& full = job.levels[0];
    const std::string width = std::to_string(full.width);
    const std::string height = std::to_string(full.height);
    const std::string size = std::to_string(job.layout.tileSize);
    if (job.layout.format == PyramidFormat::Dzi) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<Image xmlns=\"http://schemas.microsoft.com/deepzoom/2008\"\n"
               "  Format=\"png\"\n  Overlap=\"" +
               std::to_string(job.overlap) + "\"\n  TileSize=\"" + size +
               "\"\n  >\n  <Size \n    Height=\"" + height + "\"\n    Width=\"" + width +
               "\"\n  />\n</Image>\n";
    }
    std::string factors;
    for (std::size_t l = 0; l + 1 < job.levels.size(); ++l) {
        factors += (l == 0 ? "\n        " : ",\n        ") + std::to_string(job.levels[l].scale);
    }
    const std::string id = job.layout.iiifId.empty() ? PLACEHOLDER_ID : job.layout.iiifId;
    return "{\n  \"@context\": \"http://iiif.io/api/image/2/context.json\",\n  \"@id\": \"" + id +
           "/roll\",\n  \"profile\": [\n    \"http://iiif.io/api/image/2/level0.json\",\n    {\n"
           "      \"formats\": [\n        \"png\"\n      ],\n      \"qualities\": [\n"
           "        \"default\"\n      ]\n    }\n  ],\n"
           "  \"protocol\": \"http://iiif.io/api/image\",\n  \"tiles\": [\n    {\n"
           "      \"scaleFactors\": [" +
           factors + "\n      ],\n      \"width\": " + size +
           "\n    }\n  ],\n  \"width\": " + width + ",\n  \"height\": " + height + "\n}\n";
}

// The folders every tile goes in: Deep Zoom's one a level; IIIF's are made with each tile.
bool makeLevelFolders(PyramidJob& job) {
    const std::string top =
        job.layout.folder + "/" + (job.layout.format == PyramidFormat::Dzi ? "roll_files" : "roll");
    bool made = makeFolder(top);
    for (std::size_t l = 0;
         made && job.layout.format == PyramidFormat::Dzi && l < job.levels.size(); ++l) {
        made = makeFolder(top + "/" + std::to_string(job.levels[l].number));
    }
    if (!made) {
        job.error = "could not make the tiles' folders: " + std::string(std::strerror(errno));
    }
    return made;
}

bool writeDescriptor(PyramidJob& job) {
    const std::string text = descriptorText(job);
    const std::string name = descriptorName(job.layout.format);
    if (!writeWhole(job.layout.folder + "/" + name, {text.begin(), text.end()})) {
        job.error = "could not write " + name + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace

void sizeRollPicture(RollPicture& picture) {
    picture.width = picture.imageWidth / picture.zoom;
    picture.height = (picture.imageHeight + picture.zoom - 1) / picture.zoom;
    picture.pixelsDone = 0;
}

int pyramidOverlap(PyramidFormat format) {
    return format == PyramidFormat::Dzi ? 1 : 0;
}

bool writeRollPyramid(RollPicture& picture, const PyramidLayout& layout, std::uint32_t jobs,
                      std::string& error) {
    PyramidJob job{.picture = picture,
                   .layout = layout,
                   .levels =
                       pyramidLevels(layout.format, picture.width, picture.height, layout.tileSize),
                   .overlap = static_cast<std::uint32_t>(pyramidOverlap(layout.format))};
    job.chunkLevels = chunkLevelsFor(job, jobs);
    const std::uint64_t tall = std::uint64_t{layout.tileSize} << job.chunkLevels;
    job.chunkCount = static_cast<std::uint32_t>((picture.height + tall - 1) / tall);
    for (std::size_t l = job.chunkLevels + 1; l < job.levels.size(); ++l) {
        job.tail.push_back(TailLevel{l, {}, {}, 0});
    }
    if (!makeLevelFolders(job)) {
        error = job.error;
        return false;
    }
    std::vector<std::thread> helpers;
    for (std::uint32_t t = 1; t < std::min(jobs, job.chunkCount); ++t) {
        helpers.emplace_back(runWorker, std::ref(job));
    }
    runWorker(job);
    for (std::thread& helper : helpers) {
        helper.join();
    }
    const bool written = !job.failed && writeDescriptor(job);
    error = job.error;
    return written;
}

namespace {

// The last bytes of every PNG: its IEND chunk, empty, with its checksum.
constexpr unsigned char PNG_END[] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};

bool endsWith(const std::string& path, const void* end, std::size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    unsigned char last[sizeof PNG_END];
    const bool read = size <= sizeof last &&
                      std::fseek(file, -static_cast<long>(size), SEEK_END) == 0 &&
                      std::fread(last, 1, size, file) == size;
    std::fclose(file);
    return read && std::memcmp(last, end, size) == 0;
}

} // namespace

bool pyramidComplete(const PyramidLayout& layout, std::uint32_t width, std::uint32_t height,
                     std::string& missing) {
    const std::string folder = layout.folder + "/";
    const std::uint32_t size = layout.tileSize;
    const std::string descriptor = descriptorName(layout.format);
    const char* const descriptorEnd = layout.format == PyramidFormat::Dzi ? "</Image>\n" : "}\n";
    if (!endsWith(folder + descriptor, descriptorEnd, std::strlen(descriptorEnd))) {
        missing = descriptor;
        return false;
    }
    for (const Level& level : pyramidLevels(layout.format, width, height, size)) {
        for (std::uint32_t j = 0; j * size < level.height; ++j) {
            for (std::uint32_t i = 0; i * size < level.width; ++i) {
                const std::string tile = tilePath(layout.format, level, i, j, size, width, height);
                if (!endsWith(folder + tile, PNG_END, sizeof PNG_END)) {
                    missing = tile;
                    return false;
                }
            }
        }
    }
    return true;
}
