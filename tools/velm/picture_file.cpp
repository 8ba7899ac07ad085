// Writing what is drawn, shared by render and thumbnail.
#include "tools/velm/picture_file.h"

#include "tools/velm/commands.h"
#include "tools/velm/options.h"
#include "tools/velm/output_file.h"
#include "tools/velm/shown_text.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <set>

namespace {

std::string lowerCase(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// The scan's file name without its folder and without a .velm suffix.
std::string stemOf(const std::string& scan) {
    const std::size_t slash = scan.find_last_of("/\\");
    std::string name = slash == std::string::npos ? scan : scan.substr(slash + 1);
    if (name.size() > 5 && lowerCase(name.substr(name.size() - 5)) == ".velm") {
        name.resize(name.size() - 5);
    }
    return name;
}

bool checkPngName(const char* command, const char* path) {
    const std::size_t length = std::strlen(path);
    if (namesStandardOutput(path) || lowerCase(path + (length >= 4 ? length - 4 : 0)) == ".png") {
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

std::vector<std::string> pictureNamesInFolder(const char* command, const char* folder,
                                              const std::vector<std::string>& scans) {
    std::error_code ignored;
    if (!std::filesystem::is_directory(folder, ignored)) {
        reportError(command, "--output-dir %s is not a folder.", shownText(folder).c_str());
        return {};
    }
    std::vector<std::string> names;
    std::set<std::string> taken;
    for (const std::string& scan : scans) {
        const std::string stem = stemOf(scan);
        std::string name = stem + ".png";
        for (int n = 2; !taken.insert(lowerCase(name)).second; ++n) {
            name = stem + "-" + std::to_string(n) + ".png";
        }
        names.push_back((std::filesystem::path(folder) / name).string());
    }
    return names;
}

int worseStatus(int a, int b) {
    return std::max(a, b);
}
