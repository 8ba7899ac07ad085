// velm info: a scan's header, where its format flags come from, its layout and, for a valid scan,
// how much of each half is on, counted with the viewer's own line decoder.
#include "display/row_renderer.h"
#include "scan/passed_pages.h"
#include "scan/scan_format.h"
#include "tools/velm/commands.h"
#include "tools/velm/options.h"
#include "tools/velm/roll/roll_analysis.h"
#include "tools/velm/roll/roll_report.h"
#include "tools/velm/shown_text.h"
#include "tools/velm/tool_scan.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

const CommandHelp INFO_HELP = {
    "usage: velm info [--json] [--holes] FILE\n"
    "\n"
    "Prints the header fields of a VELM file (the roll tempo among them), where its format\n"
    "flags come from, its layout, line length, the lines the viewer shows, the file size and the\n"
    "share of on pixels in each half of the lines (the whole line for a single-array scan).\n"
    "For an invalid file the header fields it has are followed by the viewer's message.\n"
    "With --holes a valid scan's musical figures follow, found as velm holes finds them (the\n"
    "best-fitting roll type, at 300 dpi): first and last hole, holes, notes, the tracker type\n"
    "and spacing, dust and tears.\n"
    "\n"
    "A file that another program changes while velm reads it gets only the line\n"
    "  FILE: changed while being read\n"
    "\n",
    "\n"
    "Exit status: 0 for a valid file, 1 for an invalid one, 2 when it cannot be opened, changed\n"
    "while being read, or the arguments are wrong.\n"};

// The header's fields and what follows from them; shown for invalid files too.
void printHeader(const ScanHeader& header) {
    const std::uint32_t flags = deriveFormatFlags(header);
    std::printf("flags word:    0x%04X\n", static_cast<unsigned>(header.formatFlagsWord));
    std::printf("qualifier:     %u\n", static_cast<unsigned>(header.qualifier));
    std::printf("scan width:    %u\n", static_cast<unsigned>(header.scanWidth));
    std::printf("crossover:     %u\n", static_cast<unsigned>(header.twinArrayCrossover));
    std::printf("roll tempo:    %u\n", static_cast<unsigned>(header.rollTempo));
    std::printf("line count:    %u\n", static_cast<unsigned>(header.lineCount));
    std::printf("format flags:  0x%04X, %s\n", static_cast<unsigned>(flags),
                flagsWordIsAuthoritative(header)
                    ? "from the flags word (qualifier within 150 to 1200)"
                    : "derived (qualifier outside 150 to 1200)");
    std::printf("kind:          %u%s\n", static_cast<unsigned>(flags & KIND_MASK),
                (flags & KIND_MASK) == KIND_OPEN_ENDED ? " (open-ended)" : "");
    std::printf("layout:        %s\n", layoutName(flags));
    std::printf("line length:   %u\n", static_cast<unsigned>(lineLengthOf(header, flags)));
}

// A count of at most this many lines fits each byte accumulator, so lines are decoded in batches
// of this size and summed between them: the memory is one line's accumulators whatever the scan.
constexpr std::uint32_t LINES_PER_BATCH = 255;

struct OnCounts {
    std::uint64_t first;  // on pixels in the first half (the whole line when single)
    std::uint64_t second; // in the second half; 0 when single
};

OnCounts countOnPixels(const HeldScan& held, bool paired) {
    static std::uint8_t accumulators[MAX_LINE_PIXELS];
    const std::uint32_t lineLength = held.lineLength;
    const std::uint32_t lineCount = held.lineCount;
    const std::uint32_t half = paired ? lineLength / 2 : lineLength;
    OnCounts counts{0, 0};
    // Every line is read once: what is counted goes back to the system behind the count.
    PassedPages passed{held.view, 0};
    for (std::uint32_t line = 0; line < lineCount;) {
        releasePassedPages(passed, held.lineIndex[line]);
        std::fill(accumulators, accumulators + MAX_LINE_PIXELS, std::uint8_t{0});
        for (std::uint32_t taken = 0; taken < LINES_PER_BATCH && line < lineCount;
             ++taken, ++line) {
            decodeLine(line, accumulators, lineLength, lineCount);
        }
        for (std::uint32_t x = 0; x < lineLength; ++x) {
            (x < half ? counts.first : counts.second) += accumulators[x];
        }
    }
    releasePages(passed, held.size);
    return counts;
}

double percentOf(std::uint64_t part, std::uint64_t whole) {
    return whole == 0 ? 0.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole);
}

void printOnShare(const HeldScan& result, bool paired, const OnCounts& counts) {
    const std::uint64_t halfPixels =
        std::uint64_t{paired ? result.lineLength / 2 : result.lineLength} * result.lineCount;
    if (paired) {
        std::printf("on pixels:     first half %.2f%%, second half %.2f%%\n",
                    percentOf(counts.first, halfPixels), percentOf(counts.second, halfPixels));
    } else {
        std::printf("on pixels:     %.2f%%\n", percentOf(counts.first, halfPixels));
    }
}

// What info reports, all read before anything is printed, so that a file changed meanwhile
// shows no figures at all.
struct Description {
    const char* path;
    const ToolScan* scan;
    bool valid;
    bool hasHeader;
    ScanHeader header;
    bool paired;
    OnCounts counts;
    bool holes;          // --holes: the figures below were found
    std::string figures; // the musical figures, as text lines or JSON members
};

Description describe(const char* path, const ToolScan& scan, bool holes, bool json) {
    Description description{
        path, &scan, scan.verdict == ScanVerdict::Valid, false, {}, false, {0, 0}, holes, {}};
    description.hasHeader = scan.held.view != nullptr && scan.held.size >= HEADER_SIZE;
    if (description.hasHeader) {
        description.header = readHeader(scan.held.view);
    }
    description.paired = isPairedLayout(scan.held.formatFlags);
    if (description.valid) {
        description.counts = countOnPixels(scan.held, description.paired);
    }
    if (description.valid && holes) {
        const RollAnalysis analysis = analyseRoll(scan, nullptr, DEFAULT_DPI, false);
        description.figures = json ? figuresJson(analysis.scan, analysis.music)
                                   : figuresText(analysis.scan, analysis.music);
    }
    return description;
}

int printText(const Description& description) {
    const ToolScan& scan = *description.scan;
    const std::string shown = shownText(description.path);
    std::printf("file:          %s\n", shown.c_str());
    if (scan.held.tooLarge) {
        std::printf("file size:     4 GiB or more\n");
    } else {
        std::printf("file size:     %u bytes\n", static_cast<unsigned>(scan.held.size));
    }
    if (description.hasHeader) {
        printHeader(description.header);
    }
    if (!description.valid) {
        return reportVerdict("info", description.path, scan, VerdictTo::Output);
    }
    std::printf("lines shown:   %u\n", static_cast<unsigned>(scan.held.lineCount));
    printOnShare(scan.held, description.paired, description.counts);
    std::fputs(description.figures.c_str(), stdout);
    return EXIT_OK;
}

void printJsonHeader(const ScanHeader& header) {
    const std::uint32_t flags = deriveFormatFlags(header);
    std::printf(",\n  \"header\": {\"flagsWord\": %u, \"qualifier\": %u, \"scanWidth\": %u, "
                "\"crossover\": %u, \"rollTempo\": %u, \"lineCount\": %u}",
                static_cast<unsigned>(header.formatFlagsWord),
                static_cast<unsigned>(header.qualifier), static_cast<unsigned>(header.scanWidth),
                static_cast<unsigned>(header.twinArrayCrossover),
                static_cast<unsigned>(header.rollTempo), static_cast<unsigned>(header.lineCount));
    std::printf(",\n  \"formatFlags\": %u,\n  \"flagsFrom\": \"%s\",\n  \"kind\": %u,\n"
                "  \"layout\": \"%s\",\n  \"lineLength\": %u",
                static_cast<unsigned>(flags),
                flagsWordIsAuthoritative(header) ? "flags word" : "derived",
                static_cast<unsigned>(flags & KIND_MASK), layoutName(flags),
                static_cast<unsigned>(lineLengthOf(header, flags)));
}

// The same facts as the text, as one JSON document; the share of on pixels in percent.
int printJson(const Description& description) {
    const ToolScan& scan = *description.scan;
    std::fputs("{\n  \"path\": ", stdout);
    printJsonString(description.path);
    std::printf(",\n  \"valid\": %s", description.valid ? "true" : "false");
    if (scan.held.tooLarge) {
        std::fputs(",\n  \"fileSize\": null", stdout);
    } else {
        std::printf(",\n  \"fileSize\": %u", static_cast<unsigned>(scan.held.size));
    }
    if (description.hasHeader) {
        printJsonHeader(description.header);
    }
    if (!description.valid) {
        std::fputs(",\n  \"message\": ", stdout);
        printJsonString(verdictText(scan.verdict, scan.held.error));
        std::fputs("\n}\n", stdout);
        return EXIT_INVALID;
    }
    const HeldScan& result = scan.held;
    const std::uint64_t halfPixels =
        std::uint64_t{description.paired ? result.lineLength / 2 : result.lineLength} *
        result.lineCount;
    std::printf(",\n  \"lines\": %u,\n  \"onPercent\": [%.2f",
                static_cast<unsigned>(result.lineCount),
                percentOf(description.counts.first, halfPixels));
    if (description.paired) {
        std::printf(", %.2f", percentOf(description.counts.second, halfPixels));
    }
    std::fputs("]", stdout);
    std::fputs(description.figures.c_str(), stdout);
    std::fputs("\n}\n", stdout);
    return EXIT_OK;
}

int report(const Description& description, ToolScan& scan, bool json) {
    if (rejudgeScan(description.path, scan) == ScanVerdict::Changed) {
        if (!json) {
            return reportVerdict("info", description.path, scan, VerdictTo::Output);
        }
        std::fputs("{\n  \"path\": ", stdout);
        printJsonString(description.path);
        std::printf(",\n  \"valid\": false,\n  \"changed\": true,\n  \"message\": \"%s\"\n}\n",
                    CHANGED_TEXT);
        return EXIT_TROUBLE;
    }
    return json ? printJson(description) : printText(description);
}

} // namespace

int runInfo(int argc, char** argv) {
    bool json = false;
    bool holes = false;
    const OptionRow rows[] = {
        {.name = "--json",
         .help = "print one JSON document instead: path, valid, fileSize, header (flagsWord,\n"
                 "qualifier, scanWidth, crossover, rollTempo, lineCount), formatFlags, flagsFrom\n"
                 "(\"flags word\" or \"derived\"), kind, layout, lineLength, and for a valid scan\n"
                 "lines and onPercent (one share per half); for an invalid one, message",
         .given = &json},
        {.name = "--holes",
         .help = "add the roll's musical figures; in JSON music (firstHoleLine, lastHoleLine,\n"
                 "holes, offTracker, notes, pedalStrokes, rollType, spacing, holesPerInch, dpi,\n"
                 "fit) or null with musicProblem, then dust, dustArea and tears",
         .given = &holes},
    };
    ParsedArguments parsed{};
    int status = EXIT_OK;
    if (!startCommand("info", INFO_HELP, argc, argv, rows, parsed, status)) {
        return status;
    }
    if (parsed.positional.size() != 1) {
        reportError("info", "name exactly one file (see velm info --help).");
        return EXIT_TROUBLE;
    }
    const char* path = parsed.positional[0].c_str();
    ToolScan scan;
    if (openToolScan(path, scan) == ScanVerdict::Unreadable) {
        status = reportVerdict("info", path, scan, VerdictTo::Errors);
    } else {
        status = report(describe(path, scan, holes, json), scan, json);
    }
    closeToolScan(scan);
    return status;
}
