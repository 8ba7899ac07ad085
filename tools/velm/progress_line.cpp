#include "tools/velm/progress_line.h"

#include <cstdio>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

constexpr auto PROGRESS_INTERVAL = std::chrono::milliseconds(100);

} // namespace

bool stderrIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(STDERR_FILENO) != 0;
#endif
}

ProgressLine startProgress(const char* command, bool quiet) {
    return {command, !quiet && stderrIsTerminal(), 0, {}};
}

void showProgress(ProgressLine& line, std::size_t done, std::size_t total, const char* unit) {
    const auto now = std::chrono::steady_clock::now();
    if (!line.shown || (line.width > 0 && now - line.last < PROGRESS_INTERVAL)) {
        return;
    }
    line.last = now;
    const int width =
        std::fprintf(stderr, "\rvelm %s: %zu of %zu %s", line.command, done, total, unit);
    std::fflush(stderr);
    line.width = width > 1 ? static_cast<std::size_t>(width - 1) : 0;
}

void eraseProgress(ProgressLine& line) {
    if (line.width > 0) {
        std::fprintf(stderr, "\r%*s\r", static_cast<int>(line.width), "");
        std::fflush(stderr);
        line.width = 0;
    }
}
