// velm demo: writes a demonstration scan, safely, as every output.
#include "app/viewer_state.h"
#include "tools/velm/commands.h"
#include "tools/velm/demo_scan.h"
#include "tools/velm/options.h"
#include "tools/velm/output_file.h"

#include <cstdio>
#include <cstring>

namespace {

const char* const DEMO_HELP =
    "usage: velm demo OUT [--lines N] [--width W] [--layout single|twin-array|bi-colour]\n"
    "                     [--seed S] [--force]\n"
    "\n"
    "Writes a valid VELM scan of a made-up piano roll to OUT: bright strips beyond the paper's\n"
    "edges, margins, a leader without holes, then perforations of many lengths in a few dozen\n"
    "tracks. The paired layouts (twin array, bi-colour) get different holes in their two halves.\n"
    "The same options always give the same file.\n"
    "\n"
    "  --lines N     scan lines, 1 to 2000000 (default 20000)\n"
    "  --width W     pixels per line, or per half of a paired line, 1 to 4000 (default 2000)\n"
    "  --layout L    single, twin-array or bi-colour (default single), the names that check\n"
    "                and info print; twin and bicolour are taken too\n"
    "  --seed S      0 to 4294967295 (default 1)\n"
    "  --force       replace OUT if it exists (otherwise an existing file is left alone);\n"
    "                a folder, FIFO or device named OUT is never replaced\n";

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
    // clang-format off
    const OptionRow rows[] = {
        {"--lines",  OptionKind::Number, 1, MAX_SCAN_LINES, &settings.lines, nullptr, nullptr},
        {"--width",  OptionKind::Number, 1, MAX_SCAN_WIDTH, &settings.width, nullptr, nullptr},
        {"--seed",   OptionKind::Number, 0, 0xFFFFFFFFu,    &settings.seed,  nullptr, nullptr},
        {"--layout", OptionKind::Text,   0, 0,              nullptr, &layoutText, nullptr},
        {"--force",  OptionKind::Flag,   0, 0,              nullptr, nullptr, &force},
    };
    // clang-format on
    ParsedArguments parsed{};
    int status = EXIT_OK;
    if (!startCommand("demo", DEMO_HELP, argc, argv, rows, sizeof rows / sizeof rows[0], parsed,
                      status)) {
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
                    layoutText);
        return EXIT_TROUBLE;
    }

    OutputFile output;
    if (!createOutput("demo", parsed.positional[0].c_str(), nullptr, force, output)) {
        return EXIT_TROUBLE;
    }
    // A failed write marks the output, and finishOutput says so; a block that cannot be had
    // must mark it too.
    output.failed = !writeDemoScan(settings, writeToOutput, &output) || output.failed;
    return finishOutput("demo", output) ? EXIT_OK : EXIT_TROUBLE;
}
