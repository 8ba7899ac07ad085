// velm check: validates scans exactly as the viewer does, one file or whole folders of them, for
// people (a line per file and a summary) or for scripts (one JSON document).
#include "tools/velm/commands.h"
#include "tools/velm/options.h"
#include "tools/velm/progress_line.h"
#include "tools/velm/shown_text.h"
#include "tools/velm/tool_scan.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

const CommandHelp CHECK_HELP = {
    "usage: velm check [-r] [--json] FILE...\n"
    "\n"
    "Validates each VELM file as the viewer does and prints one line per file:\n"
    "  FILE: ok <line length>x<lines> <single|twin-array|bi-colour>\n"
    "  FILE: <the message the viewer would show>\n"
    "  FILE: changed while being read\n"
    "When more than one file is checked, a last line counts them: N valid, N invalid.\n"
    "Control characters, backslashes, bytes that are not UTF-8, the Unicode line separators,\n"
    "bidirectional controls and zero-width characters in file names are escaped (\\n, \\t,\n"
    "\\r, \\\\, \\xHH for each byte), so a name cannot pass for another line (see man velm).\n"
    "\n",
    "\n"
    "Exit status: 0 when every file is valid, 1 when any is invalid,\n"
    "2 when a file cannot be opened or changed while being read, or the arguments are wrong.\n"};

// A progress line is worth its noise only on a terminal and for a run of this many files.
constexpr std::size_t PROGRESS_MIN_FILES = 64;
constexpr auto PROGRESS_INTERVAL = std::chrono::milliseconds(100);

struct CheckedFile {
    std::string path;
    ScanVerdict verdict;
    ScanError error; // Invalid: which check failed
    std::uint32_t lineLength;
    std::uint32_t lines;
    const char* layout;
};

struct Totals {
    std::size_t valid;
    std::size_t invalid;
    std::size_t unopenable;
    std::size_t changed;
};

// In any case of letters, as the desktop's file type matches it.
bool endsWithVelm(const std::string& name) {
    const std::string suffix = ".velm";
    if (name.size() < suffix.size()) {
        return false;
    }
    const std::size_t start = name.size() - suffix.size();
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        const char c = name[start + i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != suffix[i]) {
            return false;
        }
    }
    return true;
}

// Every non-folder below folder whose name ends in .velm, sorted by path. Links to folders are
// not followed, so a link loop cannot make the walk endless.
bool collectFolder(const std::string& folder, std::vector<std::string>& paths) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::recursive_directory_iterator walk(folder, error);
    std::vector<std::string> found;
    for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        const fs::directory_entry& entry = *walk;
        std::error_code ignored; // an entry that cannot be examined is checked, and refused there
        if (entry.is_directory(ignored) && !entry.is_symlink(ignored)) {
            continue;
        }
        const std::string name = entry.path().filename().string();
        if (endsWithVelm(name)) {
            found.push_back(entry.path().string());
        }
    }
    if (error) {
        reportError("check", "cannot read the folder %s.", shownText(folder).c_str());
        return false;
    }
    std::sort(found.begin(), found.end());
    paths.insert(paths.end(), found.begin(), found.end());
    return true;
}

bool isFolder(const char* path) {
    std::error_code ignored;
    return std::filesystem::is_directory(path, ignored);
}

CheckedFile checkOne(const std::string& path) {
    ToolScan scan;
    const ScanVerdict verdict = openToolScan(path.c_str(), scan);
    CheckedFile checked{path, verdict, scan.held.error, 0, 0, ""};
    if (verdict == ScanVerdict::Valid) {
        checked.lineLength = scan.held.lineLength;
        checked.lines = scan.held.lineCount;
        checked.layout = layoutName(scan.held.formatFlags);
    }
    closeToolScan(scan);
    return checked;
}

// "\rvelm check: N of M files" on standard error, kept to one line and erased before stdout
// writes, so that a terminal showing both never mixes them.
struct Progress {
    bool shown;
    std::size_t total;
    std::size_t width; // characters of the line now on screen
    std::chrono::steady_clock::time_point last;
};

void eraseProgress(Progress& progress) {
    if (progress.width > 0) {
        std::fprintf(stderr, "\r%*s\r", static_cast<int>(progress.width), "");
        std::fflush(stderr);
        progress.width = 0;
    }
}

void showProgress(Progress& progress, std::size_t done) {
    const auto now = std::chrono::steady_clock::now();
    if (!progress.shown || (done > 1 && now - progress.last < PROGRESS_INTERVAL)) {
        return;
    }
    progress.last = now;
    const int width = std::fprintf(stderr, "\rvelm check: %zu of %zu files", done, progress.total);
    std::fflush(stderr);
    progress.width = width > 1 ? static_cast<std::size_t>(width - 1) : 0;
}

void printLine(const CheckedFile& checked) {
    if (checked.verdict == ScanVerdict::Valid) {
        std::printf("%s: ok %ux%u %s\n", shownText(checked.path).c_str(),
                    static_cast<unsigned>(checked.lineLength), static_cast<unsigned>(checked.lines),
                    checked.layout);
    } else {
        reportVerdict("check", checked.path.c_str(), checked.verdict, checked.error,
                      VerdictTo::Output);
    }
    std::fflush(stdout);
}

void printJson(const std::vector<CheckedFile>& files, const Totals& totals) {
    std::fputs("{\n  \"files\": [", stdout);
    for (std::size_t i = 0; i < files.size(); ++i) {
        const CheckedFile& checked = files[i];
        std::fputs(i == 0 ? "\n    {\"path\": " : ",\n    {\"path\": ", stdout);
        printJsonString(checked.path);
        if (checked.verdict == ScanVerdict::Valid) {
            std::printf(", \"valid\": true, \"lineLength\": %u, \"lines\": %u, \"layout\": \"%s\"}",
                        static_cast<unsigned>(checked.lineLength),
                        static_cast<unsigned>(checked.lines), checked.layout);
        } else {
            std::printf(", \"valid\": false, \"opened\": %s, \"message\": ",
                        checked.verdict == ScanVerdict::Unreadable ? "false" : "true");
            printJsonString(verdictText(checked.verdict, checked.error));
            std::fputc('}', stdout);
        }
    }
    std::printf("%s],\n  \"valid\": %zu,\n  \"invalid\": %zu,\n  \"unopenable\": %zu,\n"
                "  \"changed\": %zu\n}\n",
                files.empty() ? "" : "\n  ", totals.valid, totals.invalid, totals.unopenable,
                totals.changed);
}

} // namespace

int runCheck(int argc, char** argv) {
    bool recurse = false;
    bool json = false;
    // clang-format off
    const OptionRow rows[] = {
        {.name = "-r",
         .help = "check every file whose name ends in .velm (in any case) in the folders named,\n"
                 "and in the folders inside them, in sorted order",
         .given = &recurse},
        {.name = "--json",
         .help = "print one JSON document instead: the files, each with its path, whether it is\n"
                 "valid and its message or its line length, lines and layout, and the totals",
         .given = &json},
    };
    // clang-format on
    ParsedArguments parsed{};
    int status = EXIT_OK;
    if (!startCommand("check", CHECK_HELP, argc, argv, rows, parsed, status)) {
        return status;
    }
    if (parsed.positional.empty()) {
        reportError("check", "name at least one file to check (see velm check --help).");
        return EXIT_TROUBLE;
    }

    // Without -r a folder is named like any file, and refused when it is opened.
    std::vector<std::string> paths;
    bool unreadableFolder = false;
    for (const std::string& named : parsed.positional) {
        const char* path = named.c_str();
        if (recurse && isFolder(path)) {
            unreadableFolder |= !collectFolder(path, paths);
        } else {
            paths.emplace_back(path);
        }
    }

    Progress progress{stderrIsTerminal() && paths.size() >= PROGRESS_MIN_FILES && !parsed.quiet,
                      paths.size(),
                      0,
                      {}};
    Totals totals{0, 0, 0, 0};
    std::vector<CheckedFile> files;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const CheckedFile checked = checkOne(paths[i]);
        totals.valid += checked.verdict == ScanVerdict::Valid;
        totals.invalid += checked.verdict == ScanVerdict::Invalid;
        totals.unopenable += checked.verdict == ScanVerdict::Unreadable;
        totals.changed += checked.verdict == ScanVerdict::Changed;
        if (json) {
            files.push_back(checked);
        } else if (!parsed.quiet || checked.verdict != ScanVerdict::Valid) {
            eraseProgress(progress);
            printLine(checked);
        }
        showProgress(progress, i + 1);
    }
    eraseProgress(progress);

    if (json) {
        printJson(files, totals);
    } else if ((paths.size() > 1 || recurse) && !parsed.quiet) {
        // A lone file's line is its own summary.
        std::printf("%zu valid, %zu invalid", totals.valid, totals.invalid);
        if (totals.unopenable > 0) {
            std::printf(", %zu could not be opened", totals.unopenable);
        }
        if (totals.changed > 0) {
            std::printf(", %zu changed while being read", totals.changed);
        }
        std::printf("\n");
    }
    if (totals.unopenable > 0 || totals.changed > 0 || unreadableFolder) {
        return EXIT_TROUBLE;
    }
    return totals.invalid > 0 ? EXIT_INVALID : EXIT_OK;
}
