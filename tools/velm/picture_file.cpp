// Opening a scan for drawing and writing what is drawn, shared by render and thumbnail.
#include "tools/velm/picture_file.h"

#include "tools/velm/commands.h"
#include "tools/velm/options.h"
#include "tools/velm/output_file.h"
#include "tools/velm/shown_text.h"

bool openScanForPicture(const char* command, const char* path, ToolScan& scan, int& status) {
    const ScanOpening opening = openToolScan(path, scan);
    const std::string shown = shownText(path);
    status = EXIT_TROUBLE;
    if (opening == ScanOpening::Unopenable) {
        reportError(command, "cannot open %s as a readable file.", shown.c_str());
    } else if (scanChanged(path, scan)) {
        reportError(command, "%s: %s", shown.c_str(), CHANGED_TEXT);
    } else if (opening == ScanOpening::Invalid) {
        reportError(command, "%s: %s", shown.c_str(), scanErrorText(scan.held.error));
        status = EXIT_INVALID;
    } else {
        status = EXIT_OK;
    }
    return status == EXIT_OK;
}

int writePicture(const PictureJob& job, DrawPicture draw, const void* request) {
    OutputFile output;
    const bool created = namesStandardOutput(job.outPath)
                             ? createStandardOutput(job.command, job.path, output)
                             : createOutput(job.command, job.outPath, job.path, job.force, output);
    if (!created) {
        return EXIT_TROUBLE;
    }
    PngWriter png{};
    const bool written = beginPng(png, output.stream, job.width, job.height) &&
                         draw(request, png, job) && endPng(png);
    releasePng(png);
    if (scanChanged(job.path, *job.scan)) {
        discardOutput(output);
        reportError(job.command, "%s: %s", shownText(job.path).c_str(), CHANGED_TEXT);
        return EXIT_TROUBLE;
    }
    output.failed = output.failed || !written;
    return finishOutput(job.command, output) ? EXIT_OK : EXIT_TROUBLE;
}
