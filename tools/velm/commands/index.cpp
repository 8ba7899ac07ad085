// velm index: the line index beside a scan (FILE.velmidx), so that a page can fetch only the lines
// it shows from a web server. Only a valid scan gets one; it is written as every velm output is.
#include "scan/index_file.h"
#include "tools/velm/commands.h"
#include "tools/velm/options.h"
#include "tools/velm/output_file.h"
#include "tools/velm/tool_scan.h"

#include <algorithm>
#include <string>

namespace {

const CommandHelp INDEX_HELP = {
    "usage: velm index FILE [-o OUT.velmidx] [--force]\n"
    "\n"
    "Writes the line index of a valid VELM scan: its header, layout, line length and count and\n"
    "where each line starts, with a stamp of the scan's size and header by which a reader\n"
    "refuses the index once the scan has changed. The roll page (view.html?scan=URL) reads it\n"
    "from beside the scan and then fetches only the lines it shows. An invalid scan gets no\n"
    "index: its message is given instead.\n"
    "\n",
    "\n"
    "The index is written under a temporary name beside OUT.velmidx and renamed when complete.\n"
    "\n"
    "Exit status: 0 when the index is written, 1 for an invalid scan, 2 when the scan cannot be\n"
    "opened, changed while being read, the index cannot be written, or the arguments are wrong.\n"};

constexpr std::uint32_t WORDS_AT_ONCE = 16384;

std::string defaultIndexPath(const std::string& scanPath) {
    const std::size_t n = scanPath.size();
    std::string ending = n >= 5 ? scanPath.substr(n - 5) : "";
    std::transform(ending.begin(), ending.end(), ending.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    return scanPath + (ending == ".velm" ? "idx" : ".velmidx");
}

// The head, then every line's offset as a little-endian word.
bool writeIndex(OutputFile& output, const HeldScan& held) {
    std::uint8_t head[INDEX_HEAD_SIZE];
    fillIndexHead(head, held.view, held.size, held.formatFlags, held.lineLength, held.lineCount,
                  held.lineIndex);
    bool ok = writeOutput(output, head, sizeof head);
    static std::uint8_t words[4 * WORDS_AT_ONCE];
    for (std::uint32_t first = 0; ok && first < held.lineCount; first += WORDS_AT_ONCE) {
        const std::uint32_t count = std::min(WORDS_AT_ONCE, held.lineCount - first);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t offset = held.lineIndex[first + i];
            for (std::uint32_t b = 0; b < 4; ++b) {
                words[4 * i + b] = static_cast<std::uint8_t>(offset >> 8 * b);
            }
        }
        ok = writeOutput(output, words, std::size_t{4} * count);
    }
    return ok;
}

int writeIndexFile(const char* path, ToolScan& scan, const char* outPath, bool force) {
    OutputFile output;
    const bool created = namesStandardOutput(outPath)
                             ? createStandardOutput("index", path, "the index", output)
                             : createOutput("index", outPath, path, force, output);
    if (!created) {
        return EXIT_TROUBLE;
    }
    const bool written = writeIndex(output, scan.held);
    if (rejudgeScan(path, scan) != ScanVerdict::Valid) {
        discardOutput(output);
        return reportVerdict("index", path, scan, VerdictTo::Errors);
    }
    output.failed = output.failed || !written;
    return finishOutput("index", output) ? EXIT_OK : EXIT_TROUBLE;
}

} // namespace

int runIndex(int argc, char** argv) {
    const char* outPath = nullptr;
    bool force = false;
    // clang-format off
    const OptionRow rows[] = {
        {.name = "-o", .value = "OUT.velmidx",
         .help = "the file to write; -o - writes the index to standard output",
         .byDefault = "FILE with idx added when it ends in .velm, otherwise FILE.velmidx",
         .kind = OptionKind::Text, .text = &outPath},
        {.name = "--force", .help = "replace OUT.velmidx if it exists", .given = &force},
    };
    // clang-format on
    ParsedArguments parsed{};
    int status = EXIT_OK;
    if (!startCommand("index", INDEX_HELP, argc, argv, rows, parsed, status)) {
        return status;
    }
    if (parsed.positional.size() != 1) {
        reportError("index", "name one scan (see velm index --help).");
        return EXIT_TROUBLE;
    }
    const char* path = parsed.positional[0].c_str();
    const std::string defaultPath = defaultIndexPath(path);
    ToolScan scan;
    openToolScan(path, scan);
    status = reportVerdict("index", path, scan, VerdictTo::Errors);
    if (status == EXIT_OK) {
        status =
            writeIndexFile(path, scan, outPath != nullptr ? outPath : defaultPath.c_str(), force);
    }
    closeToolScan(scan);
    return status;
}
