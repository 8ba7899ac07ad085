// velm: the companion tool of the viewer. One command per row of the table below.
#include "tools/velm/commands.h"
#include "tools/velm/options.h"
#include "tools/velm/output_file.h"
#include "tools/velm/shown_text.h"

#include "platform/win32_api.h"
#ifndef _WIN32
#include "platform/posix/posix_platform.h"
#endif

#include <cstdio>
#include <cstring>

namespace {

#ifndef VELM_HAS_RENDER
int renderMissing(int argc, char** argv) {
    (void)argc, (void)argv;
    std::fputs("velm: this build of velm has no PNG support, so it cannot draw pictures.\n",
               stderr);
    return EXIT_TROUBLE;
}
#endif

#ifndef VELM_HAS_MIDI
int midiMissing(int argc, char** argv) {
    (void)argc, (void)argv;
    std::fputs("velm midi: this build of velm has no MIDI support (libsmf), so it cannot write "
               "MIDI files.\n",
               stderr);
    return EXIT_TROUBLE;
}
#endif

#ifndef VELM_HAS_TILES
int tilesMissing(int argc, char** argv) {
    (void)argc, (void)argv;
    std::fputs("velm tiles: this build of velm cannot make tiles.\n", stderr);
    return EXIT_TROUBLE;
}
#endif

struct CommandEntry {
    const char* name;
    int (*run)(int argc, char** argv);
    const char* synopsis;
    const char* summary;
};

// clang-format off
constexpr CommandEntry COMMANDS[] = {
    {"check",  runCheck,      "check FILE...",          "validate scans as the viewer does"},
    {"info",   runInfo,       "info FILE",              "show a scan's header and layout"},
#ifdef VELM_HAS_RENDER
    {"render",    runRender,     "render FILE -o OUT.png",  "draw screen rows as the viewer does"},
    {"thumbnail", runThumbnail,  "thumbnail FILE OUT.png",  "draw the roll's start, small"},
#else
    {"render",    renderMissing, "render FILE -o OUT.png",  "(not in this build: no PNG support)"},
    {"thumbnail", renderMissing, "thumbnail FILE OUT.png",  "(not in this build: no PNG support)"},
#endif
    {"holes",  runHoles,      "holes FILE",             "list the holes punched in a roll"},
#ifdef VELM_HAS_MIDI
    {"midi",   runMidi,       "midi FILE -o OUT.mid",   "write a roll's music as a MIDI file"},
#else
    {"midi",   midiMissing,   "midi FILE -o OUT.mid",   "(not in this build: no libsmf)"},
#endif
    {"index",  runIndex,      "index FILE",             "write the line index the roll page reads"},
    {"demo",   runDemo,       "demo OUT",               "write a realistic demonstration scan"},
#ifdef VELM_HAS_TILES
    {"tiles",  runTilesProgram, "tiles FILE OUTDIR",    "publish a roll as web tiles and a page"},
#else
    {"tiles",  tilesMissing,  "tiles FILE OUTDIR",      "(not in this build)"},
#endif
};
// clang-format on

void printUsage(std::FILE* stream) {
    std::fputs("usage: velm COMMAND [ARGUMENTS]\n\ncommands:\n", stream);
    for (const CommandEntry& entry : COMMANDS) {
        std::fprintf(stream, "  velm %-24s %s\n", entry.synopsis, entry.summary);
    }
    std::fputs("\nvelm help COMMAND or velm COMMAND --help describes each command; velm --version\n"
               "names this one. Every command takes --quiet: no progress line and no notes, and\n"
               "check names only the files that are not valid.\n",
               stream);
}

} // namespace

int main(int argc, char** argv) {
    keepStandardDescriptors();
#ifndef _WIN32
    setCommandLine(argc, argv);
#endif
    if (argc < 2) {
        printUsage(stderr);
        return EXIT_TROUBLE;
    }
    const char* name = argv[1];
    int restCount = argc - 2;
    char** rest = argv + 2;
    // "velm help COMMAND" is "velm COMMAND --help".
    char helpOption[] = "--help";
    char* helpArguments[] = {helpOption, nullptr};
    if (std::strcmp(name, "help") == 0 && argc == 3) {
        name = argv[2];
        restCount = 1;
        rest = helpArguments;
    } else if (std::strcmp(name, "--help") == 0 || std::strcmp(name, "-h") == 0 ||
               std::strcmp(name, "help") == 0) {
        printUsage(stdout);
        return EXIT_OK;
    }
    if (std::strcmp(name, "--version") == 0) {
        std::fputs(VELM_VERSION_TEXT, stdout);
        return EXIT_OK;
    }
    for (const CommandEntry& entry : COMMANDS) {
        if (std::strcmp(entry.name, name) == 0) {
            const int status = entry.run(restCount, rest);
            // A report that did not reach its reader is the command's failure.
            return finishStandardOutput(entry.name) ? status : EXIT_TROUBLE;
        }
    }
    std::fprintf(stderr, "velm: there is no command \"%s\" (see velm --help).\n",
                 shownText(name).c_str());
    return EXIT_TROUBLE;
}
