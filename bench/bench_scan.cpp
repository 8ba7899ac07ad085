// Parse and render costs of the largest legal scans, each printed beside a limit measured in the
// same run on the same data: a plain pass over the file's words, and filling the ring once.
#include "bench/bench_data.h"
#include "bench/bench_report.h"
#include "display/row_renderer.h"
#include "navigation/zoom.h"
#include "scan/scan_file.h"
#include "scan/scan_format.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t CLIENT_WIDTH = 1920;
constexpr std::uint32_t CLIENT_HEIGHT = 1080;

struct Roll {
    const char* name;
    DemoSettings settings;
    MappedScan scan;
    ScanResult parsed;
};

Roll rolls[] = {
    {"twin 8000x2000000", {MAX_SCAN_LINES, MAX_SCAN_WIDTH, DemoLayout::TwinArray, 1}, {}, {}},
    {"single 2000x2000000", {MAX_SCAN_LINES, 2000, DemoLayout::Single, 1}, {}, {}},
};

// The limit for parsing: every 16-bit word after the header read once through the mapping.
void wordSum(benchmark::State& state, const Roll* roll) {
    for (auto _ : state) {
        std::uint32_t sum = 0;
        const BYTE* const words = roll->scan.view + HEADER_SIZE;
        const std::uint32_t count = (roll->scan.size - HEADER_SIZE) / 2;
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint16_t word;
            std::memcpy(&word, words + 2 * i, sizeof word);
            sum += word;
        }
        benchmark::DoNotOptimize(sum);
    }
}

void parse(benchmark::State& state, const Roll* roll) {
    for (auto _ : state) {
        HeldScan scan = openScanBytes(roll->scan.view, roll->scan.size);
        benchmark::DoNotOptimize(scan);
        closeScanFile(scan);
    }
}

std::uint32_t ringWidthAt(const Roll& roll, std::uint32_t zoom) {
    return std::max(roll.parsed.lineLength / zoom, CLIENT_WIDTH);
}

// The limit for rendering: writing every ring pixel once.
void fillRing(benchmark::State& state, const Roll* roll, std::uint32_t zoom) {
    std::vector<std::uint32_t> ring(std::size_t{ringWidthAt(*roll, zoom)} * CLIENT_HEIGHT);
    for (auto _ : state) {
        std::fill(ring.begin(), ring.end(), FILL_GREY);
        benchmark::DoNotOptimize(ring.data());
        benchmark::ClobberMemory();
    }
}

// A full window's worth of rows from the middle of the roll, where the holes are.
void renderRing(benchmark::State& state, const Roll* roll, std::uint32_t zoom) {
    const std::uint32_t width = ringWidthAt(*roll, zoom);
    std::vector<std::uint32_t> ring(std::size_t{width} * CLIENT_HEIGHT);
    const std::uint32_t position = roll->parsed.lineCount / 2;
    HeldScan scan = openScanBytes(roll->scan.view, roll->scan.size);
    for (auto _ : state) {
        renderRows(position, 0, CLIENT_HEIGHT, width, CLIENT_HEIGHT, roll->parsed.lineLength,
                   roll->parsed.lineCount, zoom, ring.data());
        benchmark::DoNotOptimize(ring.data());
        benchmark::ClobberMemory();
    }
    closeScanFile(scan);
}

bool prepare(Roll& roll) {
    if (!makeMappedScan(roll.settings, roll.scan)) {
        return false;
    }
    HeldScan scan = openScanBytes(roll.scan.view, roll.scan.size);
    roll.parsed = {scan.error, scan.lineLength, scan.lineCount};
    closeScanFile(scan);
    if (roll.parsed.error != ScanError::None) {
        std::fprintf(stderr, "bench: the demo roll does not parse: %s\n",
                     scanErrorText(roll.parsed.error));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::vector<Ratio> ratios;
    for (Roll& roll : rolls) {
        if (!prepare(roll)) {
            return 1;
        }
        const std::string name = roll.name;
        benchmark::RegisterBenchmark(("word sum/" + name).c_str(), wordSum, &roll);
        benchmark::RegisterBenchmark(("parseScan/" + name).c_str(), parse, &roll);
        ratios.push_back({"parseScan against a word sum, " + name, "parseScan/" + name,
                          "word sum/" + name, 1.5});
    }
    Roll& twin = rolls[0];
    for (std::uint32_t zoom = ZOOM_MIN; zoom <= ZOOM_MAX; ++zoom) {
        const std::string suffix = "/zoom " + std::to_string(zoom);
        benchmark::RegisterBenchmark(("fill ring" + suffix).c_str(), fillRing, &twin, zoom);
        benchmark::RegisterBenchmark(("render ring" + suffix).c_str(), renderRing, &twin, zoom);
        ratios.push_back({"full 1920x1080 ring render against one fill, twin" + suffix,
                          "render ring" + suffix, "fill ring" + suffix, 3.0});
    }
    const bool met = runAndReport(ratios);
    for (Roll& roll : rolls) {
        releaseMappedScan(roll.scan);
    }
    return met ? 0 : 2;
}
