// Runs the registered benchmarks and prints each figure beside its limit from the same run.
#pragma once

#include <string>
#include <vector>

struct Ratio {
    std::string what;
    std::string figure; // benchmark name
    std::string limit;  // benchmark name
    double goal;        // the figure may take at most this many times the limit
};

// True when every ratio meets its goal.
bool runAndReport(const std::vector<Ratio>& ratios);
