#include "bench/bench_report.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

namespace {

// Keeps each run's real time per iteration beside the usual console output.
class RecordingReporter : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> seconds;

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            seconds[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

bool runAndReport(const std::vector<Ratio>& ratios) {
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    bool met = true;
    std::printf("\n%-70s %8s %6s\n", "figure against its limit", "ratio", "goal");
    for (const Ratio& ratio : ratios) {
        const auto figure = reporter.seconds.find(ratio.figure);
        const auto limit = reporter.seconds.find(ratio.limit);
        const auto plus = reporter.seconds.find(ratio.limitPlus);
        if (figure == reporter.seconds.end() || limit == reporter.seconds.end() ||
            (!ratio.limitPlus.empty() && plus == reporter.seconds.end())) {
            continue; // filtered out
        }
        const double limitSeconds =
            limit->second * ratio.limitScale + (ratio.limitPlus.empty() ? 0.0 : plus->second);
        const double value = figure->second / limitSeconds;
        const bool ok = value <= ratio.goal;
        met = met && ok;
        std::printf("%-70s %7.2fx %5.1fx %s\n", ratio.what.c_str(), value, ratio.goal,
                    ok ? "met" : "NOT MET");
    }
    return met;
}
