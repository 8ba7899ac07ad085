// Writing what is drawn, shared by render and thumbnail.
#include "tools/velm/picture_file.h"

#include "tools/velm/commands.h"
#include "tools/velm/output_file.h"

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
    if (rejudgeScan(job.path, *job.scan) != ScanVerdict::Valid) {
        discardOutput(output);
        return reportVerdict(job.command, job.path, *job.scan, VerdictTo::Errors);
    }
    output.failed = output.failed || !written;
    return finishOutput(job.command, output) ? EXIT_OK : EXIT_TROUBLE;
}
