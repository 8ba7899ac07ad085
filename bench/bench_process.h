// Whole-process timing for the benchmarks that run velm as a child, so that its time and its peak
// resident memory are its own and not this program's.
#pragma once

#include <chrono>
#include <string>
#include <vector>

// Seconds from start until now.
double secondsSince(std::chrono::steady_clock::time_point start);

// Runs program (velm) with the arguments, its standard output thrown away; its wall time in
// seconds and its peak resident bytes, or a negative time when it could not run or did not exit 0.
double timeProgram(const char* program, const std::vector<std::string>& arguments,
                   double& peakBytes);
