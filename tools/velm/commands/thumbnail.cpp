// velm thumbnail: the start of a roll as a small PNG for file managers. The roll's full width and
// as many lines below its top as keep the picture about square are drawn by the viewer's renderer
// at the zoom that leaves the picture no smaller than asked, then averaged down in boxes to the
// size asked, the thumbnail's pieces on every core. Rows pass through a small ring and one row of
// sums a worker, so memory stays bounded.
#include "navigation/zoom.h"
#include "tools/velm/band_source.h"
#include "tools/velm/commands.h"
#include "tools/velm/options.h"
#include "tools/velm/picture_file.h"
#include "tools/velm/png_pieces.h"
#include "tools/velm/shown_text.h"

#include <algorithm>
#include <vector>

namespace {

const CommandHelp THUMBNAIL_HELP = {
    "usage: velm thumbnail FILE OUT.png [--size N] [--jobs N] [--force]\n"
    "       velm thumbnail FILE... --output-dir DIR [--size N] [--jobs N] [--force]\n"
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

// Turns the sums of one box row of drawn rows into a thumbnail row: each the rounded mean of its
// box.
void emitRow(const ThumbnailPlan& plan, std::uint32_t boxRows, std::vector<std::uint32_t>& sums,
             std::uint8_t* row) {
    for (std::uint32_t x = 0; x < plan.width; ++x) {
        const std::uint32_t count = boxRows * (boxStart(x + 1, plan.width, plan.drawnWidth) -
                                               boxStart(x, plan.width, plan.drawnWidth));
        row[x] = static_cast<std::uint8_t>((sums[x] + count / 2) / count);
        sums[x] = 0;
    }
}

// What one worker draws with: its ring, a band of drawn rows and the sums of one thumbnail row.
struct ThumbnailWorker {
    BandSource source;
    std::vector<std::uint8_t> grey;
    std::vector<std::uint32_t> sums;
};

struct ThumbnailWork {
    const ThumbnailPlan* plan;
    const PictureJob* job;
    std::vector<ThumbnailWorker> workers;
};

// Thumbnail rows first .. first + count - 1 from the drawn rows of their boxes.
void drawThumbnailRows(void* context, std::uint32_t worker, std::uint32_t first,
                       std::uint32_t count, std::uint8_t* rows) {
    ThumbnailWork& work = *static_cast<ThumbnailWork*>(context);
    const ThumbnailPlan& plan = *work.plan;
    ThumbnailWorker& mine = work.workers[worker];
    const std::uint32_t bandRows = mine.source.bandRows;
    const std::uint32_t end = boxStart(first + count, plan.height, plan.drawnRows);
    std::uint32_t y = first; // the thumbnail row being summed
    for (std::uint32_t top = boxStart(first, plan.height, plan.drawnRows); top < end;
         top += bandRows) {
        const std::uint32_t drawn = std::min(bandRows, end - top);
        drawGreyRows(mine.source, top, drawn, 0, plan.drawnWidth, mine.grey.data(),
                     plan.drawnWidth);
        for (std::uint32_t r = top; r < top + drawn; ++r) {
            addRow(mine.grey.data() + std::size_t{plan.drawnWidth} * (r - top), plan, mine.sums);
            const std::uint32_t boxEnd = boxStart(y + 1, plan.height, plan.drawnRows);
            if (r + 1 == boxEnd) {
                emitRow(plan, boxEnd - boxStart(y, plan.height, plan.drawnRows), mine.sums,
                        rows + std::size_t{plan.width} * (y - first));
                ++y;
            }
        }
    }
}

bool thumbnailWritten(void* context, std::uint32_t rowsDone) {
    (void)rowsDone;
    const ThumbnailWork& work = *static_cast<const ThumbnailWork*>(context);
    return !scanChanged(work.job->path, *work.job->scan);
}

struct ThumbnailRequest {
    ThumbnailPlan plan;
    std::uint32_t jobs;
};

bool drawThumbnail(const void* requested, PngWriter& png, const PictureJob& job) {
    const ThumbnailRequest& request = *static_cast<const ThumbnailRequest*>(requested);
    const ThumbnailPlan& plan = request.plan;
    const BandSource source{plan.zoom,
                            job.scan->held.lineLength,
                            job.scan->held.lineCount,
                            plan.drawnWidth,
                            std::max(1u, bandRowsFor(plan.drawnWidth, plan.drawnRows) / 16),
                            nullptr};
    const ThumbnailWorker blank{
        source, std::vector<std::uint8_t>(std::size_t{source.bandRows} * plan.drawnWidth, 0),
        std::vector<std::uint32_t>(plan.width, 0)};
    ThumbnailWork work{&plan, &job, {}};
    work.workers.assign(pngJobsFor(plan.width, plan.height, request.jobs), blank);
    bool ok = true;
    for (ThumbnailWorker& worker : work.workers) {
        ok = ok && openBandSource(worker.source);
    }
    ok = ok && !scanChanged(job.path, *job.scan) &&
         writePngInPieces(png, plan.width, plan.height, request.jobs,
                          PieceDrawer{&work, drawThumbnailRows, thumbnailWritten});
    for (ThumbnailWorker& worker : work.workers) {
        closeBandSource(worker.source);
    }
    return ok;
}

int thumbnailOne(const char* path, const char* outPath, std::uint32_t size, std::uint32_t jobs,
                 bool force) {
    ToolScan scan;
    openToolScan(path, scan);
    int status = reportVerdict("thumbnail", path, scan, VerdictTo::Errors);
    if (status == EXIT_OK) {
        const ThumbnailRequest request{
            planThumbnail(scan.held.lineLength, scan.held.lineCount, size), jobs};
        const PictureJob job{"thumbnail",        path, &scan, outPath, force, request.plan.width,
                             request.plan.height};
        status = writePicture(job, drawThumbnail, &request);
    }
    closeToolScan(scan);
    return status;
}

} // namespace

int runThumbnail(int argc, char** argv) {
    std::uint32_t size = DEFAULT_SIZE;
    std::uint32_t jobs = defaultJobs();
    bool force = false;
    const char* outputDir = nullptr;
    // clang-format off
    const OptionRow rows[] = {
        {.name = "--size", .value = "N", .help = "the longer side, 1 to 4096 pixels",
         .kind = OptionKind::Number, .minimum = 1, .maximum = MAX_SIZE, .number = &size},
        {.name = "--jobs", .value = "N",
         .help = "pieces of the picture drawn and compressed at once, each on a core of its own",
         .byDefault = "the machine's cores",
         .kind = OptionKind::Number, .minimum = 1, .maximum = MAX_JOBS, .number = &jobs},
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
            status = worseStatus(status, thumbnailOne(parsed.positional[i].c_str(),
                                                      names[i].c_str(), size, jobs, force));
        }
        return names.empty() ? EXIT_TROUBLE : status;
    }
    if (parsed.positional.size() != 2) {
        reportError("thumbnail", "name one scan and the PNG to write, or several scans and "
                                 "--output-dir (see velm thumbnail --help).");
        return EXIT_TROUBLE;
    }
    return thumbnailOne(parsed.positional[0].c_str(), parsed.positional[1].c_str(), size, jobs,
                        force);
}
