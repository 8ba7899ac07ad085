#include "bench/bench_report.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

namespace {

// Keeps each run's real time per iteration beside the usual console output; when a benchmark is
// repeated, the median of its repetitions.
class RecordingReporter : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> seconds;
    std::map<std::string, double> medians;

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Aggregate) {
                seconds[run.benchmark_name()] = run.GetAdjustedRealTime();
            } else if (run.aggregate_name == "median") {
                medians[run.run_name.str()] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The time of a benchmark by name; null when it did not run (filtered out).
    const double* find(const std::string& name) const {
        const auto median = medians.find(name);
        if (median != medians.end()) {
            return &median->second;
        }
        const auto single = seconds.find(name);
        return single != seconds.end() ? &single->second : nullptr;
    }
};

} // namespace

void initializeInterleaved(int argc, char** argv) {
    std::vector<char*> arguments{argv[0], const_cast<char*>("--benchmark_repetitions=5"),
                                 const_cast<char*>("--benchmark_enable_random_interleaving=true")};
    arguments.insert(arguments.end(), argv + 1, argv + argc);
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
}

bool runAndReport(const std::vector<Ratio>& ratios) {
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    bool met = true;
    std::printf("\n%-70s %8s %6s\n", "figure against its limit", "ratio", "goal");
    for (const Ratio& ratio : ratios) {
        const auto figure = reporter.find(ratio.figure);
        const auto limit = reporter.find(ratio.limit);
        const auto plus = reporter.find(ratio.limitPlus);
        if (figure == nullptr || limit == nullptr ||
            (!ratio.limitPlus.empty() && plus == nullptr)) {
            continue; // filtered out
        }
        const double limitSeconds =
            *limit * ratio.limitScale + (ratio.limitPlus.empty() ? 0.0 : *plus);
        const double value = *figure / limitSeconds;
        const bool ok = value <= ratio.goal;
        met = met && ok;
        std::printf("%-70s %7.2fx %5.1fx %s\n", ratio.what.c_str(), value, ratio.goal,
                    ok ? "met" : "NOT MET");
    }
    return met;
}
