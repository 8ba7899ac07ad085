// "\rvelm COMMAND: ..." on standard error while a long job runs, only on a terminal: a pipe or a
// file gets nothing. The line is redrawn at most ten times a second and erased at the end.
#pragma once

#include <chrono>
#include <cstddef>

struct ProgressLine {
    const char* command;
    bool shown;        // standard error is a terminal and the user did not ask for --quiet
    std::size_t width; // characters of the line now on screen
    std::chrono::steady_clock::time_point last;
};

bool stderrIsTerminal();
ProgressLine startProgress(const char* command, bool quiet);
// Redraws "velm COMMAND: <done> of <total> <unit>" unless the last redraw was moments ago.
void showProgress(ProgressLine& line, std::size_t done, std::size_t total, const char* unit);
void eraseProgress(ProgressLine& line);
