// Writing what is drawn, shared by render and thumbnail.
#include "tools/velm/picture_file.h"

#include "tools/velm/commands.h"
#include "tools/velm/options.h"
#include "tools/velm/output_file.h"
#include "tools/velm/shown_text.h"

#include <cctype>
#include <cstring>

namespace {

bool checkPngName(const char* command, const char* path) {
    const std::size_t length = std::strlen(path);
    std::string suffix(path + (length >= 4 ? length - 4 : 0));
    for (char& c : suffix) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (namesStandardOutput(path) || suffix == ".png") {
        return true;
    }
    reportError(command,
                "velm writes PNG pictures only: name one ending in .png, or - for "
                "standard output, not \"%s\".",
                shownText(path).c_str());
    return false;
}

} // namespace

int writePicture(const PictureJob& job, DrawPicture draw, const void* request) {
    OutputFile output;
    const bool created = namesStandardOutput(job.outPath)
                             ? createStandardOutput(job.command, job.path, "the picture", output)
                             : createOutput(job.command, job.outPath, job.path, job.force, output);
    if (!created) {
        return EXIT_TROUBLE;
    }
    // After the refusals that protect the scan and what is not a file, which say more.
    if (!checkPngName(job.command, job.outPath)) {
        discardOutput(output);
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
