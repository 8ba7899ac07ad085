// velm render: screen rows of a scan as the viewer draws them, as an 8-bit greyscale PNG. The
// picture's pieces are drawn through renderRows into small rings and compressed on every core,
// then written in order, so memory stays bounded whatever the scan's size.
#include "navigation/zoom.h"
#include "tools/velm/band_source.h"
#include "tools/velm/commands.h"
#include "tools/velm/options.h"
#include "tools/velm/picture_file.h"
#include "tools/velm/png_pieces.h"
#include "tools/velm/progress_line.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const CommandHelp RENDER_HELP = {
    "usage: velm render FILE [--zoom Z] [--from ROW] [--rows N] [--width W] -o OUT.png [--force]\n"
    "       velm render FILE... --output-dir DIR [OPTIONS]\n"
    "\n"
    "Draws screen rows of a VELM scan exactly as the viewer does and writes them as an 8-bit\n"
    "greyscale PNG. Screen row R shows scan lines R*Z to R*Z+Z-1; rows and columns beyond the\n"
    "scan are the viewer's fill grey (128).\n"
    "\n",
    "\n"
    "The picture is written under a temporary name beside OUT.png and renamed when complete.\n"
    "OUT.png may not be the scan itself (through any link), nor anything but a regular file.\n"
    "A scan changed by another program while it is read gives \"FILE: changed while being\n"
    "read\" and no picture.\n"
    "\n"
    "With --output-dir, roll.velm gives DIR/roll.png; a name an earlier scan of the same run took\n"
    "gets -2, -3, ... before .png. Every scan is tried, and the exit status is the worst of "
    "all.\n"};

constexpr std::uint32_t MAX_ROWS = 10'000'000;
constexpr std::uint32_t MAX_WIDTH = 1'000'000;

struct RenderRequest {
    std::uint32_t zoom;
    std::uint32_t from;
    std::uint32_t rows;
    std::uint32_t width;
    std::uint32_t imageWidth;
    std::uint32_t imageHeight;
    bool quiet;         // no progress line
    std::uint32_t jobs; // pieces of the picture drawn and packed at once, each on a thread
};

// One picture under way: a band source for each worker, which share nothing but the scan, so
// the rows are the same however many draw them.
struct RenderWork {
    const RenderRequest* request;
    const PictureJob* job;
    std::vector<BandSource> sources;
    ProgressLine progress;
};

void drawRenderRows(void* context, std::uint32_t worker, std::uint32_t first, std::uint32_t count,
                    std::uint8_t* rows) {
    RenderWork& work = *static_cast<RenderWork*>(context);
    drawGreyRows(work.sources[worker], work.request->from + first, count, 0, work.request->width,
                 rows, work.request->width);
}

// Stops when the scan changes, so a roll cut off meanwhile is not drawn to its end in zeros.
bool renderWritten(void* context, std::uint32_t rowsDone) {
    RenderWork& work = *static_cast<RenderWork*>(context);
    showProgress(work.progress, rowsDone, work.request->rows, "rows");
    return !scanChanged(work.job->path, *work.job->scan);
}

bool renderToPng(const void* requested, PngWriter& png, const PictureJob& job) {
    const RenderRequest& request = *static_cast<const RenderRequest*>(requested);
    // A few rows of the ring a piece, so memory stays a piece or two a job.
    const std::uint32_t bandRows = std::max(1u, pngPieceRows(request.width, request.rows) / 8);
    RenderWork work{&request, &job, {}, startProgress("render", request.quiet)};
    work.sources.assign(pngJobsFor(request.width, request.rows, request.jobs),
                        BandSource{request.zoom, request.imageWidth, request.imageHeight,
                                   request.width, bandRows, nullptr});
    bool ok = true;
    for (BandSource& source : work.sources) {
        ok = ok && openBandSource(source);
    }
    ok = ok && !scanChanged(job.path, *job.scan) &&
         writePngInPieces(png, request.width, request.rows, request.jobs,
                          PieceDrawer{&work, drawRenderRows, renderWritten});
    eraseProgress(work.progress);
    for (BandSource& source : work.sources) {
        closeBandSource(source);
    }
    return ok;
}

// Fills in the defaults that depend on the scan; false (having said why) when nothing is left.
bool settleRequest(RenderRequest& request, bool rowsGiven, bool widthGiven) {
    const std::uint32_t zoom = request.zoom;
    const std::uint32_t screenRows = (request.imageHeight + zoom - 1) / zoom;
    if (!rowsGiven) {
        if (request.from >= screenRows) {
            reportError("render",
                        "--from %u is past the scan's last screen row (it has %u at zoom %u); "
                        "give --rows to draw beyond it.",
                        static_cast<unsigned>(request.from), static_cast<unsigned>(screenRows),
                        static_cast<unsigned>(zoom));
            return false;
        }
        request.rows = screenRows - request.from;
    }
    if (!widthGiven) {
        request.width = request.imageWidth / zoom;
        if (request.width == 0) {
            reportError("render",
                        "the scan is narrower than one screen pixel at zoom %u; give --width.",
                        static_cast<unsigned>(zoom));
            return false;
        }
    }
    return true;
}

// Which of the request's values the user gave, and whether an existing picture may be replaced.
struct Settled {
    bool rowsGiven;
    bool widthGiven;
    bool force;
};

// One scan into one picture; the request's rows and width settle for this scan.
int renderOne(const char* path, const char* outPath, RenderRequest request,
              const Settled& settled) {
    ToolScan scan;
    openToolScan(path, scan);
    int status = reportVerdict("render", path, scan, VerdictTo::Errors);
    if (status == EXIT_OK) {
        request.imageWidth = scan.held.lineLength;
        request.imageHeight = scan.held.lineCount;
        status = EXIT_TROUBLE;
        if (settleRequest(request, settled.rowsGiven, settled.widthGiven)) {
            const PictureJob job{"render",      path,          &scan,       outPath,
                                 settled.force, request.width, request.rows};
            status = writePicture(job, renderToPng, &request);
        }
    }
    closeToolScan(scan);
    return status;
}

} // namespace

int runRender(int argc, char** argv) {
    RenderRequest request{ZOOM_INITIAL, 0, 0, 0, 0, 0, false, defaultJobs()};
    const char* outPath = nullptr;
    const char* outputDir = nullptr;
    bool rowsGiven = false;
    bool widthGiven = false;
    bool force = false;
    // clang-format off
    const OptionRow rows[] = {
        {.name = "--zoom", .value = "Z", .help = "reduction, 1 (every pixel) to 4",
         .kind = OptionKind::Number, .minimum = ZOOM_MIN, .maximum = ZOOM_MAX,
         .number = &request.zoom},
        {.name = "--from", .value = "ROW", .help = "first screen row",
         .kind = OptionKind::Number, .maximum = MAX_ROWS, .number = &request.from},
        {.name = "--rows", .value = "N", .help = "number of rows; may go past the scan's end",
         .byDefault = "the rest of the scan",
         .kind = OptionKind::Number, .minimum = 1, .maximum = MAX_ROWS, .number = &request.rows,
         .given = &rowsGiven},
        {.name = "--jobs", .value = "N", .help = "pieces of the picture drawn and compressed at once, each on a core of its own",
         .byDefault = "the machine's cores",
         .kind = OptionKind::Number, .minimum = 1, .maximum = MAX_JOBS, .number = &request.jobs},
        {.name = "--width", .value = "W", .help = "picture width in pixels",
         .byDefault = "the scan's width on screen, L / Z",
         .kind = OptionKind::Number, .minimum = 1, .maximum = MAX_WIDTH, .number = &request.width,
         .given = &widthGiven},
        {.name = "-o", .value = "OUT.png",
         .help = "the file to write; -o - writes the picture to standard output",
         .kind = OptionKind::Text, .text = &outPath},
        {.name = "--output-dir", .value = "DIR",
         .help = "in place of -o, a picture of each scan named into DIR, named after the scan",
         .kind = OptionKind::Text, .text = &outputDir},
        {.name = "--force",
         .help = "replace OUT.png if it exists (otherwise an existing file is left alone)",
         .given = &force},
    };
    // clang-format on
    ParsedArguments parsed{};
    int status = EXIT_OK;
    if (!startCommand("render", RENDER_HELP, argc, argv, rows, parsed, status)) {
        return status;
    }
    const Settled settled{rowsGiven, widthGiven, force};
    request.quiet = parsed.quiet;
    if (outputDir != nullptr && outPath == nullptr && !parsed.positional.empty()) {
        const std::vector<std::string> names =
            pictureNamesInFolder("render", outputDir, parsed.positional);
        for (std::size_t i = 0; i < names.size(); ++i) {
            status = worseStatus(status, renderOne(parsed.positional[i].c_str(), names[i].c_str(),
                                                   request, settled));
        }
        return names.empty() ? EXIT_TROUBLE : status;
    }
    if (parsed.positional.size() != 1 || outPath == nullptr || outputDir != nullptr) {
        reportError("render", "name one scan and the PNG to write with -o, or scans and "
                              "--output-dir (see velm render --help).");
        return EXIT_TROUBLE;
    }
    return renderOne(parsed.positional[0].c_str(), outPath, request, settled);
}
