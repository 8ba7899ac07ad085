// Runs the registered benchmarks and prints each figure beside its limit from the same run.
#pragma once

#include <string>
#include <vector>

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

// True when every ratio meets its goal.
bool runAndReport(const std::vector<Ratio>& ratios);
