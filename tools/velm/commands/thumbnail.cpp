// velm thumbnail: the start of a roll as a small PNG for file managers. The roll's full width and
// as many lines below its top as keep the picture about square are drawn by the viewer's renderer
// at the zoom that leaves the picture no smaller than asked, then averaged down in boxes to the
// size asked. Rows pass through a small ring and one row of sums, so memory stays bounded.
#include "navigation/zoom.h"
#include "tools/velm/band_source.h"
#include "tools/velm/commands.h"
#include "tools/velm/options.h"
#include "tools/velm/picture_file.h"
#include "tools/velm/shown_text.h"

#include <algorithm>
#include <vector>

namespace {

const CommandHelp THUMBNAIL_HELP = {
    "usage: velm thumbnail FILE OUT.png [--size N] [--force]\n"
    "       velm thumbnail FILE... --output-dir DIR [--size N] [--force]\n"
    "\n"
    "Writes the start of a VELM scan as an 8-bit greyscale PNG whose longer side is N pixels:\n"
    "the roll's full width and the lines below its top that make the picture about square, as\n"
    "the viewer draws them at the zoom that fits best, then reduced to fit. A roll narrower than\n"
    "N pixels is not enlarged. This is what a file manager shows for a .velm file.\n"
    "\n",
    "\n"
    "OUT.png - writes the picture to standard output. Otherwise it is written under a temporary\n"
    "name beside OUT.png and renamed when complete; OUT.png may not be the scan itself, nor\n"
    "anything but a regular file.\n"
    "\n"
    "With --output-dir, roll.velm gives DIR/roll.png; a name an earlier scan of the same run took\n"
    "gets -2, -3, ... before .png. Every scan is tried, and the exit status is the worst of "
    "all.\n"};

constexpr std::uint32_t DEFAULT_SIZE = 256;
constexpr std::uint32_t MAX_SIZE = 4096;

struct ThumbnailPlan {
    std::uint32_t zoom;
    std::uint32_t drawnWidth; // the renderer's picture, in screen pixels
    std::uint32_t drawnRows;
    std::uint32_t width; // the thumbnail
    std::uint32_t height;
};

// The largest reduction the viewer itself offers that still leaves at least size columns, so
// the box averaging only ever shrinks; zoom 1 when even that is narrower.
ThumbnailPlan planThumbnail(std::uint32_t lineLength, std::uint32_t lineCount, std::uint32_t size) {
    std::uint32_t zoom = ZOOM_MAX;
    while (zoom > ZOOM_MIN && lineLength / zoom < size) {
        --zoom;
    }
    ThumbnailPlan plan{zoom, lineLength / zoom, 0, 0, 0};
    plan.drawnRows = std::min((lineCount + zoom - 1) / zoom, plan.drawnWidth);
    plan.width = std::min(size, plan.drawnWidth);
    const std::uint64_t scaled =
        (std::uint64_t{plan.drawnRows} * plan.width + plan.drawnWidth / 2) / plan.drawnWidth;
    plan.height = static_cast<std::uint32_t>(std::max<std::uint64_t>(scaled, 1));
    return plan;
}

// Where box i of count begins among extent pixels; box i ends where box i + 1 begins.
std::uint32_t boxStart(std::uint32_t i, std::uint32_t count, std::uint32_t extent) {
    return static_cast<std::uint32_t>(std::uint64_t{i} * extent / count);
}

// Adds one drawn row into the sums of the thumbnail's columns.
void addRow(const std::uint8_t* grey, const ThumbnailPlan& plan, std::vector<std::uint32_t>& sums) {
    for (std::uint32_t x = 0; x < plan.width; ++x) {
        const std::uint32_t end = boxStart(x + 1, plan.width, plan.drawnWidth);
        for (std::uint32_t c = boxStart(x, plan.width, plan.drawnWidth); c < end; ++c) {
            sums[x] += grey[c];
        }
    }
}

// Turns the sums of one band of drawn rows into a thumbnail row: each the rounded mean of its box.
bool emitRow(const ThumbnailPlan& plan, std::uint32_t boxRows, std::vector<std::uint32_t>& sums,
             std::vector<std::uint8_t>& row, PngWriter& png) {
    for (std::uint32_t x = 0; x < plan.width; ++x) {
        const std::uint32_t count = boxRows * (boxStart(x + 1, plan.width, plan.drawnWidth) -
                                               boxStart(x, plan.width, plan.drawnWidth));
        row[x] = static_cast<std::uint8_t>((sums[x] + count / 2) / count);
        sums[x] = 0;
    }
    return writePngRow(png, row.data());
}

bool drawThumbnail(const void* planned, PngWriter& png, const PictureJob& job) {
    const ThumbnailPlan& plan = *static_cast<const ThumbnailPlan*>(planned);
    BandSource source{plan.zoom,
                      job.scan->held.lineLength,
                      job.scan->held.lineCount,
                      plan.drawnWidth,
                      bandRowsFor(plan.drawnWidth, plan.drawnRows),
                      nullptr};
    std::vector<std::uint8_t> grey(std::size_t{source.bandRows} * plan.drawnWidth, 0);
    std::vector<std::uint32_t> sums(plan.width, 0);
    std::vector<std::uint8_t> row(plan.width, 0);
    bool ok = openBandSource(source);
    std::uint32_t y = 0; // the thumbnail row being summed
    for (std::uint32_t first = 0; ok && first < plan.drawnRows && !scanChanged(job.path, *job.scan);
         first += source.bandRows) {
        const std::uint32_t count = std::min(source.bandRows, plan.drawnRows - first);
        drawGreyRows(source, first, count, 0, plan.drawnWidth, grey.data(), plan.drawnWidth);
        for (std::uint32_t r = first; ok && r < first + count; ++r) {
            addRow(grey.data() + std::size_t{plan.drawnWidth} * (r - first), plan, sums);
            const std::uint32_t end = boxStart(y + 1, plan.height, plan.drawnRows);
            if (r + 1 == end) {
                ok = emitRow(plan, end - boxStart(y, plan.height, plan.drawnRows), sums, row, png);
                ++y;
            }
        }
    }
    closeBandSource(source);
    return ok;
}

int thumbnailOne(const char* path, const char* outPath, std::uint32_t size, bool force) {
    ToolScan scan;
    openToolScan(path, scan);
    int status = reportVerdict("thumbnail", path, scan, VerdictTo::Errors);
    if (status == EXIT_OK) {
        const ThumbnailPlan plan = planThumbnail(scan.held.lineLength, scan.held.lineCount, size);
        const PictureJob job{"thumbnail", path, &scan, outPath, force, plan.width, plan.height};
        status = writePicture(job, drawThumbnail, &plan);
    }
    closeToolScan(scan);
    return status;
}

} // namespace

int runThumbnail(int argc, char** argv) {
    std::uint32_t size = DEFAULT_SIZE;
    bool force = false;
    const char* outputDir = nullptr;
    // clang-format off
    const OptionRow rows[] = {
        {.name = "--size", .value = "N", .help = "the longer side, 1 to 4096 pixels",
         .kind = OptionKind::Number, .minimum = 1, .maximum = MAX_SIZE, .number = &size},
        {.name = "--output-dir", .value = "DIR",
         .help = "write a thumbnail of each scan named into DIR, named after the scan",
         .kind = OptionKind::Text, .text = &outputDir},
        {.name = "--force",
         .help = "replace OUT.png if it exists (otherwise an existing file is left alone)",
         .given = &force},
    };
    // clang-format on
    ParsedArguments parsed{};
    int status = EXIT_OK;
    if (!startCommand("thumbnail", THUMBNAIL_HELP, argc, argv, rows, parsed, status)) {
        return status;
    }
    if (outputDir != nullptr) {
        if (parsed.positional.empty()) {
            reportError("thumbnail", "name the scans to draw into %s (see velm thumbnail --help).",
                        shownText(outputDir).c_str());
            return EXIT_TROUBLE;
        }
        const std::vector<std::string> names =
            pictureNamesInFolder("thumbnail", outputDir, parsed.positional);
        for (std::size_t i = 0; i < names.size(); ++i) {
            status = worseStatus(
                status, thumbnailOne(parsed.positional[i].c_str(), names[i].c_str(), size, force));
        }
        return names.empty() ? EXIT_TROUBLE : status;
    }
    if (parsed.positional.size() != 2) {
        reportError("thumbnail", "name one scan and the PNG to write, or several scans and "
                                 "--output-dir (see velm thumbnail --help).");
        return EXIT_TROUBLE;
    }
    return thumbnailOne(parsed.positional[0].c_str(), parsed.positional[1].c_str(), size, force);
}
