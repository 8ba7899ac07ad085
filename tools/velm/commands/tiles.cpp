// velm tiles: a roll published as a zoomable web page. The pyramid is drawn a chunk of rows at a
// time on every core, so the whole picture is never in memory, and everything is written into a
// temporary folder that is renamed into place only when complete.
#include "navigation/zoom.h"
#include "tools/velm/commands.h"
#include "tools/velm/options.h"
#include "tools/velm/output_folder.h"
#include "tools/velm/shown_text.h"
#include "tools/velm/tile_page.h"
#include "tools/velm/tile_pyramid.h"
#include "tools/velm/tool_scan.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

const CommandHelp TILES_HELP = {
    "usage: velm tiles FILE OUTDIR [--zoom Z] [--format dzi|iiif] [--tile-size N]\n"
    "                  [--base-url URL] [--jobs N] [--force]\n"
    "\n"
    "Publishes a VELM scan as a zoomable picture for the web: the roll's grey picture at zoom Z,\n"
    "exactly as the viewer draws it, cut into a pyramid of PNG tiles, and OUTDIR/index.html, a\n"
    "page that shows it when opened straight from disk or from any web server.\n"
    "\n",
    ""};

constexpr std::uint32_t MIN_TILE = 16;
constexpr std::uint32_t MAX_TILE = 4096;
constexpr std::uint32_t DZI_TILE = 254; // with the overlap, 256 pixels a tile
constexpr std::uint32_t IIIF_TILE = 256;
constexpr std::uint32_t MAX_JOBS = 256;
constexpr auto PROGRESS_INTERVAL = std::chrono::milliseconds(200);
const char* const COMMAND = "tiles";

// "\rvelm tiles: N of M lines, R lines/s, S s left" on a terminal, redrawn by a thread of its
// own while the pyramid is written, and erased when it is done.
struct ProgressLine {
    std::mutex lock;
    std::condition_variable wake;
    bool finished = false;
};

void showProgress(ProgressLine& line, const RollPicture& picture) {
    const auto start = std::chrono::steady_clock::now();
    const double total = double(picture.width) * picture.height;
    int width = 0;
    std::unique_lock<std::mutex> held(line.lock);
    while (!line.wake.wait_for(held, PROGRESS_INTERVAL, [&] { return line.finished; })) {
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double share = double(picture.pixelsDone.load()) / total;
        const double lines = share * picture.imageHeight;
        const double rate = lines / seconds;
        const double left = rate > 0 ? (picture.imageHeight - lines) / rate : 0;
        width = std::fprintf(stderr, "\rvelm tiles: %.0f of %u lines, %.0f lines/s, %.0f s left  ",
                             lines, static_cast<unsigned>(picture.imageHeight), rate, left);
        std::fflush(stderr);
    }
    if (width > 0) {
        std::fprintf(stderr, "\r%*s\r", width, "");
        std::fflush(stderr);
    }
}

// What the command line asked for.
struct TileRequest {
    const char* outdir;
    bool force;
    std::uint32_t zoom;
    PyramidFormat format;
    int tileSize;
    const char* baseUrl; // where OUTDIR is published, for IIIF's id; null when not given
    bool quiet;          // no progress line
    std::uint32_t jobs;  // threads writing the pyramid
};

// The pyramid into the folder, with a progress line meanwhile when standard error is a terminal.
bool writePyramid(RollPicture& picture, const PyramidLayout& layout, const TileRequest& request,
                  std::string& error) {
    ProgressLine line;
    std::thread progress;
    if (isatty(STDERR_FILENO) != 0 && !request.quiet) {
        progress = std::thread(showProgress, std::ref(line), std::cref(picture));
    }
    const bool saved = writeRollPyramid(picture, layout, request.jobs, error);
    if (progress.joinable()) {
        {
            std::lock_guard<std::mutex> held(line.lock);
            line.finished = true;
        }
        line.wake.notify_one();
        progress.join();
    }
    return saved;
}

bool parseFormat(const char* text, PyramidFormat& format) {
    if (std::strcmp(text, "dzi") == 0) {
        format = PyramidFormat::Dzi;
    } else if (std::strcmp(text, "iiif") == 0) {
        format = PyramidFormat::Iiif;
    } else {
        reportError(COMMAND, "--format is dzi or iiif, not \"%s\".", shownText(text).c_str());
        return false;
    }
    return true;
}

// The page's title: the scan's file name and its size, as velm check reports it.
std::string pageTitle(const char* path, const RollPicture& picture, std::uint32_t formatFlags) {
    const char* slash = std::strrchr(path, '/');
    char size[64];
    std::snprintf(size, sizeof size, ": %ux%u %s", static_cast<unsigned>(picture.imageWidth),
                  static_cast<unsigned>(picture.imageHeight), layoutName(formatFlags));
    return std::string(slash != nullptr ? slash + 1 : path) + size;
}

// An address written as it stands into info.json: http or https, and none of the characters
// that would end a JSON string or need escaping in a URL.
bool checkBaseUrl(const char* url) {
    const bool web = std::strncmp(url, "https://", 8) == 0 || std::strncmp(url, "http://", 7) == 0;
    bool plain = true;
    for (const char* c = url; *c != '\0'; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        plain = plain && byte > ' ' && byte < 0x7F && std::strchr("\"\\<>{}|^`", byte) == nullptr;
    }
    if (!web || !plain || std::strlen(url) <= 8) {
        reportError(COMMAND,
                    "--base-url needs an http:// or https:// address without spaces, quotes or "
                    "backslashes, not \"%s\".",
                    shownText(url).c_str());
        return false;
    }
    return true;
}

// The id for info.json: the address without a closing slash ("/roll" is added).
std::string iiifId(const char* baseUrl) {
    std::string id = baseUrl;
    while (id.size() > 1 && id.back() == '/') {
        id.pop_back();
    }
    return id;
}

// The folder, the pyramid and the page, published only when the scan is still as it was once
// everything is written.
int publish(const char* path, ToolScan& scan, const TileRequest& request, RollPicture& picture) {
    OutputFolder folder;
    if (!beginOutputFolder(COMMAND, request.outdir, path, request.force, folder)) {
        return EXIT_TROUBLE;
    }
    const PyramidLayout layout{folder.temporary, request.format,
                               static_cast<std::uint32_t>(request.tileSize),
                               request.baseUrl != nullptr ? iiifId(request.baseUrl) : ""};
    std::string error;
    bool complete = writePyramid(picture, layout, request, error);
    std::string missing;
    if (!complete) {
        reportError(COMMAND, "%s.", shownText(error).c_str());
    } else if (!pyramidComplete(layout, picture.width, picture.height, missing)) {
        reportError(COMMAND,
                    "could not write all of the tiles: %s is missing or cut short (is the disk "
                    "full?).",
                    shownText(missing).c_str());
        complete = false;
    } else {
        const TilePage page{pageTitle(path, picture, scan.held.formatFlags), request.format,
                            request.tileSize, picture.width, picture.height};
        complete = writeTilePage(COMMAND, folder.temporary, page);
    }
    if (complete && rejudgeScan(path, scan) != ScanVerdict::Valid) {
        finishOutputFolder(COMMAND, folder, false);
        return reportVerdict(COMMAND, path, scan, VerdictTo::Errors);
    }
    return finishOutputFolder(COMMAND, folder, complete) ? EXIT_OK : EXIT_TROUBLE;
}

// Everything once the scan is open and valid.
int tileScan(const char* path, ToolScan& scan, const TileRequest& request) {
    RollPicture picture{request.zoom,
                        scan.held.lineLength,
                        scan.held.lineCount,
                        0,
                        0,
                        scan.held.view,
                        scan.held.lineIndex,
                        {0}};
    sizeRollPicture(picture);
    if (picture.width == 0) {
        reportError(COMMAND, "the scan is narrower than one screen pixel at zoom %u.",
                    static_cast<unsigned>(request.zoom));
        return EXIT_TROUBLE;
    }
    return publish(path, scan, request, picture);
}

} // namespace

int runTiles(int argc, char** argv) {
    std::uint32_t zoom = ZOOM_INITIAL;
    std::uint32_t tileSize = 0;
    const char* formatText = "dzi";
    const char* baseUrl = nullptr;
    std::uint32_t jobs = std::clamp(std::thread::hardware_concurrency(), 1u, MAX_JOBS);
    bool tileSizeGiven = false;
    bool force = false;
    // clang-format off
    const OptionRow rows[] = {
        {.name = "--zoom", .value = "Z",
         .help = "reduction of the finest level, 1 (every pixel) to 4",
         .kind = OptionKind::Number, .minimum = ZOOM_MIN, .maximum = ZOOM_MAX, .number = &zoom},
        {.name = "--format", .value = "F",
         .help = "dzi: Deep Zoom, roll.dzi and roll_files/;\n"
                 "iiif: IIIF level-0 static tiles in roll/, with roll/info.json",
         .kind = OptionKind::Text, .text = &formatText},
        {.name = "--tile-size", .value = "N",
         .help = "tile width and height in pixels, 16 to 4096",
         .byDefault = "254 for dzi,\n256 for iiif",
         .kind = OptionKind::Number, .minimum = MIN_TILE, .maximum = MAX_TILE,
         .number = &tileSize, .given = &tileSizeGiven},
        {.name = "--base-url", .value = "URL",
         .help = "the address OUTDIR is published at: info.json's id, where\n"
                 "other IIIF viewers look for the tiles (Deep Zoom files and\n"
                 "the page name no address)",
         .byDefault = "https://example.com/iiif,\na placeholder",
         .kind = OptionKind::Text, .text = &baseUrl},
        {.name = "--jobs", .value = "N",
         .help = "chunks of the picture drawn and written at once, each on a\n"
                 "core of its own; the files are the same however many",
         .byDefault = "the\nmachine's cores",
         .kind = OptionKind::Number, .minimum = 1, .maximum = MAX_JOBS, .number = &jobs},
        {.name = "--force", .help = "replace OUTDIR if it is a folder that is not empty",
         .given = &force},
    };
    // clang-format on
    ParsedArguments parsed{};
    int status = EXIT_OK;
    PyramidFormat format = PyramidFormat::Dzi;
    if (!startCommand(COMMAND, TILES_HELP, argc, argv, rows, parsed, status)) {
        return status;
    }
    if (parsed.positional.size() != 2) {
        reportError(COMMAND, "name one scan and the folder to write (see velm tiles --help).");
        return EXIT_TROUBLE;
    }
    if (!parseFormat(formatText, format) || (baseUrl != nullptr && !checkBaseUrl(baseUrl)) ||
        !checkWebFolder(COMMAND)) {
        return EXIT_TROUBLE;
    }
    if (!tileSizeGiven) {
        tileSize = format == PyramidFormat::Dzi ? DZI_TILE : IIIF_TILE;
    }

    const char* path = parsed.positional[0].c_str();
    ToolScan scan;
    openToolScan(path, scan);
    status = reportVerdict(COMMAND, path, scan, VerdictTo::Errors);
    const TileRequest request{parsed.positional[1].c_str(), force,   zoom,         format,
                              static_cast<int>(tileSize),   baseUrl, parsed.quiet, jobs};
    if (status == EXIT_OK) {
        status = tileScan(path, scan, request);
    }
    if (status == EXIT_OK && format == PyramidFormat::Iiif && baseUrl == nullptr && !parsed.quiet) {
        std::fputs("velm tiles: roll/info.json holds a placeholder address as its id, so only this "
                   "page finds the tiles; give --base-url URL, the address OUTDIR is published at, "
                   "for other IIIF viewers.\n",
                   stderr);
    }
    closeToolScan(scan);
    return status;
}
