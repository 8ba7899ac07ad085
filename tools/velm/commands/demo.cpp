// velm demo: writes a demonstration scan, safely, as every output.
#include "scan/scan_format.h"
#include "tools/velm/commands.h"
#include "tools/velm/demo_scan.h"
#include "tools/velm/options.h"
#include "tools/velm/output_file.h"
#include "tools/velm/roll/demo_from_midi.h"
#include "tools/velm/shown_text.h"

#include <cstdio>
#include <cstring>

namespace {

const CommandHelp DEMO_HELP = {
    "usage: velm demo OUT [--lines N] [--width W] [--layout single|twin-array|bi-colour]\n"
    "                     [--seed S] [--force]\n"
    "\n"
    "Writes a valid VELM scan of a made-up piano roll to OUT: bright strips beyond the paper's\n"
    "edges, margins, a leader without holes, then perforations of many lengths in a few dozen\n"
    "tracks. The paired layouts (twin array, bi-colour) get different holes in their two halves.\n"
    "The same options always give the same file. OUT - writes the scan to standard output.\n"
    "\n"
    "velm demo OUT --from-midi IN.mid [--roll-type T] [--dpi N] [--layout L] [--seed S]\n"
    "              [--dust N] [--tears N] [--ragged] [--jitter] [--force]\n"
    "\n"
    "Punches a roll from a Standard MIDI File as a perforator does: each note a hole in its\n"
    "tracker column (long notes on an 88-note roll as chains of short holes), the sustain and\n"
    "soft pedals in their holes where the roll type has them, on paper whose edges wander\n"
    "sideways with the holes. The roll starts with one second of paper before the music; its\n"
    "width and length follow from the roll type, the dpi and the header's roll tempo of 80\n"
    "(8 feet a minute), so --lines and --width are not taken. A paired layout's music spans both\n"
    "halves, side by side. (Linux only: MIDI files are read with libsmf.)\n"
    "\n",
    ""};

struct LayoutName {
    const char* name;
    DemoLayout layout;
};

// The names check and info print, and the shorter ones older scripts give.
// clang-format off
constexpr LayoutName LAYOUT_NAMES[] = {
    {"single",     DemoLayout::Single},
    {"twin",       DemoLayout::TwinArray},
    {"twin-array", DemoLayout::TwinArray},
    {"bicolour",   DemoLayout::BiColour},
    {"bi-colour",  DemoLayout::BiColour},
};
// clang-format on

bool writeToOutput(void* output, const BYTE* bytes, std::size_t size) {
    return writeOutput(*static_cast<OutputFile*>(output), bytes, size);
}

} // namespace

int runDemo(int argc, char** argv) {
    DemoSettings settings{20000, 2000, DemoLayout::Single, 1};
    const char* layoutText = "single";
    bool force = false;
    DemoFromMidi midi{};
    midi.dpi = DEFAULT_DPI;
    midi.argc = argc;
    midi.argv = argv;
    bool linesGiven = false;
    bool widthGiven = false;
    // clang-format off
    const OptionRow rows[] = {
        {.name = "--lines", .value = "N", .help = "scan lines, 1 to 2000000",
         .kind = OptionKind::Number, .minimum = 1, .maximum = MAX_SCAN_LINES,
         .number = &settings.lines, .given = &linesGiven},
        {.name = "--width", .value = "W",
         .help = "pixels per line, or per half of a paired line, 1 to 4000",
         .kind = OptionKind::Number, .minimum = 1, .maximum = MAX_SCAN_WIDTH,
         .number = &settings.width, .given = &widthGiven},
        {.name = "--layout", .value = "L",
         .help = "single, twin-array or bi-colour, the names that check and info print;\n"
                 "twin and bicolour are taken too",
         .kind = OptionKind::Text, .text = &layoutText},
        {.name = "--seed", .value = "S", .help = "0 to 4294967295",
         .kind = OptionKind::Number, .maximum = 0xFFFFFFFFu, .number = &settings.seed},
        {.name = "--force",
         .help = "replace OUT if it exists (otherwise an existing file is left alone);\n"
                 "a folder, FIFO or device named OUT is never replaced",
         .given = &force},
        {.name = "--from-midi", .value = "IN.mid", .help = "punch the roll from this MIDI file",
         .kind = OptionKind::Text, .text = &midi.path},
        {.name = "--roll-type", .value = "T", .help = "with --from-midi: 88-note or 65-note",
         .byDefault = "88-note", .kind = OptionKind::Text, .text = &midi.typeName},
        {.name = "--dpi", .value = "N",
         .help = "with --from-midi: the scan's resolution, 50 to 4800 pixels to the inch",
         .kind = OptionKind::Number, .minimum = MIN_DPI, .maximum = MAX_DPI, .number = &midi.dpi},
        {.name = "--dust", .value = "N", .help = "with --from-midi: N specks of dust on the paper",
         .kind = OptionKind::Number, .maximum = 100000, .number = &midi.dust},
        {.name = "--tears", .value = "N",
         .help = "with --from-midi: N notches torn into the paper's edges",
         .kind = OptionKind::Number, .maximum = 10000, .number = &midi.tears},
        {.name = "--ragged", .help = "with --from-midi: edges ragged by up to two pixels",
         .given = &midi.ragged},
        {.name = "--jitter",
         .help = "with --from-midi: each hole up to a pixel left or right of its column",
         .given = &midi.jitter},
    };
    // clang-format on
    ParsedArguments parsed{};
    int status = EXIT_OK;
    if (!startCommand("demo", DEMO_HELP, argc, argv, rows, parsed, status)) {
        return status;
    }
    if (parsed.positional.size() != 1) {
        reportError("demo", "name exactly one file to write (see velm demo --help).");
        return EXIT_TROUBLE;
    }
    bool layoutKnown = false;
    for (const LayoutName& entry : LAYOUT_NAMES) {
        if (std::strcmp(entry.name, layoutText) == 0) {
            settings.layout = entry.layout;
            layoutKnown = true;
        }
    }
    if (!layoutKnown) {
        reportError("demo", "--layout must be single, twin-array or bi-colour, not \"%s\".",
                    shownText(layoutText).c_str());
        return EXIT_TROUBLE;
    }

    if (midi.path != nullptr) {
        if (linesGiven || widthGiven) {
            reportError("demo", "a roll punched from music takes no --lines or --width: its size "
                                "follows from the music, the roll type and the dpi.");
            return EXIT_TROUBLE;
        }
        return demoFromMidi(midi, settings, parsed.positional[0].c_str(), force);
    }
    if (midi.typeName != nullptr || midi.dust + midi.tears > 0 || midi.ragged || midi.jitter) {
        reportError("demo", "--roll-type, --dust, --tears, --ragged and --jitter go with "
                            "--from-midi.");
        return EXIT_TROUBLE;
    }

    OutputFile output;
    const char* outPath = parsed.positional[0].c_str();
    const bool created = namesStandardOutput(outPath)
                             ? createStandardOutput("demo", nullptr, "the scan", output)
                             : createOutput("demo", outPath, nullptr, force, output);
    if (!created) {
        return EXIT_TROUBLE;
    }
    // A failed write marks the output, and finishOutput says so; a block that cannot be had
    // must mark it too.
    output.failed = !writeDemoScan(settings, writeToOutput, &output) || output.failed;
    return finishOutput("demo", output) ? EXIT_OK : EXIT_TROUBLE;
}
