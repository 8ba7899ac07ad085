// velm render: screen rows of a scan as the viewer draws them, as an 8-bit greyscale PNG. Rows go
// through renderRows into a small ring a band at a time and on to the file, so memory stays
// bounded whatever the scan's size.
#include "navigation/zoom.h"
#include "tools/velm/band_source.h"
#include "tools/velm/commands.h"
#include "tools/velm/options.h"
#include "tools/velm/picture_file.h"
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
constexpr std::uint32_t MAX_BAND_ROWS = 256;

struct RenderRequest {
    std::uint32_t zoom;
    std::uint32_t from;
    std::uint32_t rows;
    std::uint32_t width;
    std::uint32_t imageWidth;
    std::uint32_t imageHeight;
    bool quiet; // no progress line
};

// Draws band after band and passes each row to the PNG. Stops early when the scan changes, so a
// roll cut off meanwhile is not drawn to its end in zeros.
bool renderToPng(const void* requested, PngWriter& png, const PictureJob& job) {
    const RenderRequest& request = *static_cast<const RenderRequest*>(requested);
    BandSource source{request.zoom,
                      request.imageWidth,
                      request.imageHeight,
                      request.width,
                      bandRowsFor(request.width, MAX_BAND_ROWS),
                      nullptr};
    auto* const grey =
        static_cast<std::uint8_t*>(std::malloc(std::size_t{source.bandRows} * request.width));
    bool ok = grey != nullptr && openBandSource(source);
    ProgressLine progress = startProgress("render", request.quiet);
    for (std::uint32_t done = 0; ok && done < request.rows && !scanChanged(job.path, *job.scan);
         done += source.bandRows) {
        showProgress(progress, done, request.rows, "rows");
        const std::uint32_t count = std::min(source.bandRows, request.rows - done);
        drawGreyRows(source, request.from + done, count, 0, request.width, grey, request.width);
        for (std::uint32_t i = 0; ok && i < count; ++i) {
            ok = writePngRow(png, grey + std::size_t{request.width} * i);
        }
    }
    eraseProgress(progress);
    closeBandSource(source);
    std::free(grey);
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
    RenderRequest request{ZOOM_INITIAL, 0, 0, 0, 0, 0, false};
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
