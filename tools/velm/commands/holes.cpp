// velm holes: every bright region on a roll's paper, with its tracker hole and note once the
// tracker bar's comb is found, and the dust and tears set apart.
#include "tools/velm/commands.h"
#include "tools/velm/options.h"
#include "tools/velm/output_file.h"
#include "tools/velm/roll/roll_analysis.h"
#include "tools/velm/roll/roll_report.h"
#include "tools/velm/shown_text.h"

#include <cstdio>
#include <string>

namespace {

const CommandHelp HOLES_HELP = {
    "usage: velm holes FILE [--json] [-o OUT] [--roll-type T] [--dpi N] [--force]\n"
    "\n"
    "Finds the holes punched in a scanned roll in one pass over its runs: a line is all its\n"
    "halves side by side, as velm render --zoom 1 draws it, bright is hole and dark is paper.\n"
    "The strips beyond the paper's edges are no holes; the edges are followed along the roll,\n"
    "and the paper's sideways wander is taken out of the hole centres. The centres are fitted to\n"
    "the evenly spaced comb of a tracker bar, which numbers the holes and gives each its note.\n"
    "Regions smaller than a quarter of the typical hole's width squared are dust, regions that\n"
    "reach the paper's edge are tears, and holes between the comb's teeth are off the bar: all\n"
    "are listed apart and play nothing. The first lines give the counts, the tracker fit, the\n"
    "dust threshold and the paper; then one line a region:\n"
    "  hole lines 400-431 columns 1220-1241 area 560 centre 1230.5,415.5 tracker 23 note 42 F#2\n"
    "(kinds: hole, dust, tear, off).\n"
    "\n",
    "\n"
    "Exit status: 0 with the holes listed; 1 for an invalid scan, one with no holes, holes on\n"
    "no comb or a roll type that does not fit (nothing is written); 2 when the scan cannot be\n"
    "opened or changes while being read, OUT cannot be written, or the arguments are wrong.\n"};

// The report to standard output or OUT, a piece at a time.
int writeReport(const char* path, const char* outPath, bool force, bool json,
                const RollAnalysis& analysis) {
    const auto report = [&](const TextSink& sink) {
        return json ? writeHolesJson(path, analysis.scan, analysis.music, sink)
                    : writeHolesText(shownText(path).c_str(), analysis.scan, analysis.music, sink);
    };
    if (outPath == nullptr) {
        report([](std::string_view piece) {
            return std::fwrite(piece.data(), 1, piece.size(), stdout) == piece.size();
        });
        return std::fflush(stdout) == 0 ? EXIT_OK : EXIT_TROUBLE;
    }
    OutputFile output;
    if (!createOutput("holes", outPath, path, force, output)) {
        return EXIT_TROUBLE;
    }
    report([&](std::string_view piece) { return writeOutput(output, piece.data(), piece.size()); });
    return finishOutput("holes", output) ? EXIT_OK : EXIT_TROUBLE;
}

} // namespace

int runHoles(int argc, char** argv) {
    bool json = false;
    bool force = false;
    const char* outPath = nullptr;
    const char* typeName = nullptr;
    std::uint32_t dpi = DEFAULT_DPI;
    // clang-format off
    const OptionRow rows[] = {
        {.name = "--json",
         .help = "one JSON document instead: tracker, dustArea, paper, and the lists holes,\n"
                 "dust, tears and offTracker",
         .given = &json},
        {.name = "-o", .value = "OUT", .help = "write the report to OUT instead of standard output",
         .kind = OptionKind::Text, .text = &outPath},
        {.name = "--roll-type", .value = "T", .help = "auto, 88-note or 65-note",
         .byDefault = "auto: the type that fits best", .kind = OptionKind::Text, .text = &typeName},
        {.name = "--dpi", .value = "N", .help = "the scan's resolution, 50 to 4800 pixels to the inch",
         .kind = OptionKind::Number, .minimum = MIN_DPI, .maximum = MAX_DPI, .number = &dpi},
        {.name = "--force", .help = "replace OUT if it exists", .given = &force},
    };
    // clang-format on
    ParsedArguments parsed{};
    int status = EXIT_OK;
    if (!startCommand("holes", HOLES_HELP, argc, argv, rows, parsed, status)) {
        return status;
    }
    const RollType* type = nullptr;
    if (parsed.positional.size() != 1) {
        reportError("holes", "name exactly one scan (see velm holes --help).");
        return EXIT_TROUBLE;
    }
    if (!settleRollType("holes", typeName, type)) {
        return EXIT_TROUBLE;
    }
    const char* path = parsed.positional[0].c_str();
    ToolScan scan;
    HoleSearch search;
    openRollScan(path, scan, search, true);
    status = reportVerdict("holes", path, scan, VerdictTo::Errors);
    if (status == EXIT_OK) {
        const RollAnalysis analysis = finishRollAnalysis(search, scan, type, dpi);
        if (rejudgeScan(path, scan) != ScanVerdict::Valid) {
            status = reportVerdict("holes", path, scan, VerdictTo::Errors);
        } else if (!reportFitProblem("holes", path, analysis)) {
            status = EXIT_INVALID;
        } else {
            status = writeReport(path, outPath, force, json, analysis);
        }
    }
    closeToolScan(scan);
    return status;
}
