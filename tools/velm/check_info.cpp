// velm check and velm info: validate scans exactly as the viewer does and describe them.
#include "app/viewer_state.h"
#include "tools/velm/commands.h"
#include "tools/velm/options.h"
#include "tools/velm/scan_file.h"

#include <cstdio>

namespace {

const char* const CHECK_HELP =
    "usage: velm check FILE...\n"
    "\n"
    "Validates each VELM file as the viewer does and prints one line per file:\n"
    "  FILE: ok <line length>x<lines> <single|twin-array|bi-colour>\n"
    "  FILE: <the message the viewer would show>\n"
    "\n"
    "Exit status: 0 when every file is valid, 1 when any is invalid,\n"
    "2 when a file cannot be opened or the arguments are wrong.\n";

const char* const INFO_HELP =
    "usage: velm info FILE\n"
    "\n"
    "Prints the header fields of a VELM file, where its format flags come from, its layout,\n"
    "line length, the lines the viewer shows and the file size. For an invalid file the header\n"
    "fields it has are followed by the viewer's message.\n"
    "\n"
    "Exit status: 0 for a valid file, 1 for an invalid one, 2 when it cannot be opened or the\n"
    "arguments are wrong.\n";

void reportUnopenable(const char* command, const char* path) {
    reportError(command, "cannot open %s as a readable file.", path);
}

} // namespace

int runCheck(int argc, char** argv) {
    ParsedArguments parsed{};
    int status = EXIT_OK;
    if (!startCommand("check", CHECK_HELP, argc, argv, nullptr, 0, parsed, status)) {
        return status;
    }
    if (parsed.positionalCount == 0) {
        reportError("check", "name at least one file to check (see velm check --help).");
        return EXIT_TROUBLE;
    }
    bool anyInvalid = false;
    bool anyUnopenable = false;
    for (int i = 0; i < parsed.positionalCount; ++i) {
        const char* path = parsed.positional[i];
        ScanFile scan;
        switch (openScanFile(path, scan)) {
        case ScanOpening::Valid:
            std::printf("%s: ok %ux%u %s\n", path, static_cast<unsigned>(scan.result.lineLength),
                        static_cast<unsigned>(scan.result.lineCount),
                        layoutName(viewerState.formatFlags));
            break;
        case ScanOpening::Invalid:
            std::printf("%s: %s\n", path, scan.message);
            anyInvalid = true;
            break;
        case ScanOpening::Unopenable:
            std::fflush(stdout); // keeps the report in file order when both go to one place
            reportUnopenable("check", path);
            anyUnopenable = true;
            break;
        }
        closeScanFile(scan);
    }
    return anyUnopenable ? EXIT_TROUBLE : anyInvalid ? EXIT_INVALID : EXIT_OK;
}

namespace {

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

} // namespace

int runInfo(int argc, char** argv) {
    ParsedArguments parsed{};
    int status = EXIT_OK;
    if (!startCommand("info", INFO_HELP, argc, argv, nullptr, 0, parsed, status)) {
        return status;
    }
    if (parsed.positionalCount != 1) {
        reportError("info", "name exactly one file (see velm info --help).");
        return EXIT_TROUBLE;
    }
    const char* path = parsed.positional[0];
    ScanFile scan;
    const ScanOpening opening = openScanFile(path, scan);
    if (opening == ScanOpening::Unopenable) {
        reportUnopenable("info", path);
        return EXIT_TROUBLE;
    }
    std::printf("file:          %s\n", path);
    if (scan.tooLarge) {
        std::printf("file size:     4 GiB or more\n");
    } else {
        std::printf("file size:     %u bytes\n", static_cast<unsigned>(scan.size));
    }
    if (scan.view != nullptr && scan.size >= HEADER_SIZE) {
        printHeader(readHeader(scan.view));
    }
    if (opening == ScanOpening::Valid) {
        std::printf("lines shown:   %u\n", static_cast<unsigned>(scan.result.lineCount));
    } else {
        std::printf("%s: %s\n", path, scan.message);
        status = EXIT_INVALID;
    }
    closeScanFile(scan);
    return status;
}
