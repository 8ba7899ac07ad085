// Runs the registered benchmarks and prints each figure beside its limit from the same run.
#pragma once

#include <chrono>
#include <string>
#include <vector>

// The scroll benchmarks': a notch turns 120 (screen rows, the whole turn counts), and scrolls go
// this many steps one way, then as many back, so that no run reaches a range end.
constexpr int WHEEL_NOTCH = 120;
constexpr int STEPS_EACH_WAY = 200;
using Clock = std::chrono::steady_clock;

struct Ratio {
    std::string what;
    std::string figure; // benchmark name
    std::string limit;  // benchmark name
    double goal;        // the figure may take at most this many times the limit
    // The limit is this share of the named benchmark's time (a full render scaled to the rows
    // one scroll uncovers, say).
    double limitScale = 1.0;
    // A second benchmark whose time adds to the limit, or "" (the limit is then one benchmark).
    std::string limitPlus = "";
};

// Figures and limits are measured minutes apart on a machine others share: by default each is
// measured five times, interleaved at random, and the medians are compared. Flags given on the
// command line come later and win.
void initializeInterleaved(int argc, char** argv);

// True when every ratio meets its goal.
bool runAndReport(const std::vector<Ratio>& ratios);
