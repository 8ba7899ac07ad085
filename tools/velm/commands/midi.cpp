// velm midi: a scanned roll as a Standard MIDI File, as a player piano would play it.
#include "scan/scan_format.h"
#include "tools/velm/commands.h"
#include "tools/velm/options.h"
#include "tools/velm/output_file.h"
#include "tools/velm/roll/perforator.h"
#include "tools/velm/roll/roll_analysis.h"
#include "tools/velm/roll/roll_notes.h"
#include "tools/velm/roll/roll_report.h"
#include "tools/velm/shown_text.h"

#include <cstdio>
#include <string>

namespace {

const CommandHelp MIDI_HELP = {
    "usage: velm midi FILE -o OUT.mid [--roll-type T] [--dpi N] [--force]\n"
    "\n"
    "Writes the music punched in a scanned roll as a Standard MIDI File (format 1: a tempo\n"
    "track, then the notes on channel 1), as a player piano plays it: one note per hole, the\n"
    "chained holes of a held note on an 88-note roll (short holes close together in one column)\n"
    "joined into one note, the sustain and soft pedal holes as controllers 64 and 67. The holes\n"
    "are found as velm holes finds them; dust, tears and holes off the tracker bar play nothing.\n"
    "\n"
    "Time comes from the roll's speed: the header's roll tempo is taken as a roll's printed\n"
    "tempo, in tenths of a foot a minute (80 is 8 feet a minute), and the scan's resolution along\n"
    "the roll as --dpi lines to the inch (300 unless given). One MIDI tick is one scan line. The\n"
    "report on standard output says what was assumed. (Linux only: velm's MIDI support comes\n"
    "with libsmf, which reads the files of demo --from-midi.)\n"
    "\n",
    "\n"
    "Exit status: 0 with the file written; 1 for an invalid scan, one with no holes, holes on\n"
    "no comb, a roll type that does not fit or a roll tempo of 0 (nothing is written); 2 when\n"
    "the scan cannot be opened or changes while being read, OUT cannot be written, or the\n"
    "arguments are wrong.\n"};

struct MidiJob {
    const char* path;
    const char* outPath;
    bool force;
    std::uint32_t dpi;
};

int writeMidi(const MidiJob& job, const ToolScan& scan, const RollAnalysis& analysis) {
    const std::string shown = shownText(job.path);
    const std::uint32_t tempo = readHeader(scan.held.view).rollTempo;
    if (tempo == 0) {
        reportError("midi", "%s: the header's roll tempo is 0, which gives the notes no time.",
                    shown.c_str());
        return EXIT_INVALID;
    }
    const double linesPerSecond = linesPerSecondAt(tempo, job.dpi);
    const RollNotes notes = rollNotes(analysis.scan, analysis.music);
    std::string bytes;
    if (!midiFileBytes(notes.notes, notes.pedals, linesPerSecond, "velm midi", bytes)) {
        reportError("midi", "%s: the roll tempo %u at %u dpi gives no MIDI tempo.", shown.c_str(),
                    static_cast<unsigned>(tempo), static_cast<unsigned>(job.dpi));
        return EXIT_INVALID;
    }
    OutputFile output;
    if (!createOutput("midi", job.outPath, job.path, job.force, output)) {
        return EXIT_TROUBLE;
    }
    writeOutput(output, bytes.data(), bytes.size());
    if (!finishOutput("midi", output)) {
        return EXIT_TROUBLE;
    }
    std::printf("%s: %u notes and %u pedal strokes from %u holes (%u joined in chains) -> %s\n",
                shown.c_str(), static_cast<unsigned>(notes.notes.size()),
                static_cast<unsigned>(notes.pedals.size()),
                static_cast<unsigned>(analysis.music.counts[0]),
                static_cast<unsigned>(notes.joined), shownText(job.outPath).c_str());
    std::printf("tracker: %s\n", fitText(analysis.music.fit).c_str());
    std::printf("time:    roll tempo %u (%.1f feet a minute) at %u dpi: %.1f lines a second, one "
                "tick a line\n",
                static_cast<unsigned>(tempo), tempo / 10.0, static_cast<unsigned>(job.dpi),
                linesPerSecond);
    return EXIT_OK;
}

} // namespace

int runMidi(int argc, char** argv) {
    MidiJob job{nullptr, nullptr, false, DEFAULT_DPI};
    const char* typeName = nullptr;
    // clang-format off
    const OptionRow rows[] = {
        {.name = "-o", .value = "OUT.mid", .help = "the file to write (required)",
         .kind = OptionKind::Text, .text = &job.outPath},
        {.name = "--roll-type", .value = "T", .help = "auto, 88-note or 65-note",
         .byDefault = "auto: the type that fits best", .kind = OptionKind::Text, .text = &typeName},
        {.name = "--dpi", .value = "N", .help = "the scan's resolution, 50 to 4800 pixels to the inch",
         .kind = OptionKind::Number, .minimum = MIN_DPI, .maximum = MAX_DPI, .number = &job.dpi},
        {.name = "--force", .help = "replace OUT.mid if it exists", .given = &job.force},
    };
    // clang-format on
    ParsedArguments parsed{};
    int status = EXIT_OK;
    if (!startCommand("midi", MIDI_HELP, argc, argv, rows, parsed, status)) {
        return status;
    }
    if (parsed.positional.size() != 1 || job.outPath == nullptr) {
        reportError("midi", "name one scan and the MIDI file to write with -o (see velm midi "
                            "--help).");
        return EXIT_TROUBLE;
    }
    const RollType* type = nullptr;
    if (!settleRollType("midi", typeName, type)) {
        return EXIT_TROUBLE;
    }
    job.path = parsed.positional[0].c_str();
    ToolScan scan;
    HoleSearch search;
    openRollScan(job.path, scan, search, false);
    status = reportVerdict("midi", job.path, scan, VerdictTo::Errors);
    if (status == EXIT_OK) {
        const RollAnalysis analysis = finishRollAnalysis(search, scan, type, job.dpi);
        if (rejudgeScan(job.path, scan) != ScanVerdict::Valid) {
            status = reportVerdict("midi", job.path, scan, VerdictTo::Errors);
        } else if (!reportFitProblem("midi", job.path, analysis)) {
            status = EXIT_INVALID;
        } else {
            status = writeMidi(job, scan, analysis);
        }
    }
    closeToolScan(scan);
    return status;
}
