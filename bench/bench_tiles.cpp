// velm tiles on the largest twin-array roll at zoom 2 to a Deep Zoom pyramid: its time beside the
// time libvips takes to write the same pyramid from the same picture held whole in memory, both
// in this run, and velm's peak resident memory. velm runs as a child, so its peak is its own.
#include "bench/bench_data.h"
#include "bench/bench_process.h"
#include "display/row_renderer.h"
#include "scan/scan_format.h"
#include "tools/velm/tile_pyramid.h"
#include "tools/velm/tool_scan.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t ZOOM = 2;
constexpr int TILE_SIZE = 254;
constexpr double TIME_GOAL = 1.5;
constexpr double MEMORY_GOAL = 1024.0 * 1024 * 1024;
const DemoSettings TWIN = {MAX_SCAN_LINES, MAX_SCAN_WIDTH, DemoLayout::TwinArray, 1};

// The same picture rendered whole into memory first (not timed), then the same pyramid written.
double timeFromMemory(const std::string& scan, const std::string& out) {
    ToolScan file;
    if (openToolScan(scan.c_str(), file) != ScanVerdict::Valid) {
        return -1;
    }
    RollPicture picture{ZOOM, file.held.lineLength, file.held.lineCount, 0, 0, {0}};
    sizeRollPicture(picture);
    std::vector<std::uint8_t> grey(std::size_t{picture.width} * picture.height);
    constexpr std::uint32_t BAND = 256;
    std::vector<std::uint32_t> ring(std::size_t{picture.width} * BAND);
    for (std::uint32_t first = 0; first < picture.height; first += BAND) {
        const std::uint32_t count = std::min(BAND, picture.height - first);
        renderRows(0, first, count, picture.width, BAND, picture.imageWidth, picture.imageHeight,
                   ZOOM, ring.data());
        for (std::size_t i = 0; i < std::size_t{count} * picture.width; ++i) {
            grey[std::size_t{first} * picture.width + i] = static_cast<std::uint8_t>(ring[i]);
        }
    }
    closeToolScan(file);
    VipsImage* image =
        vips_image_new_from_memory(grey.data(), grey.size(), static_cast<int>(picture.width),
                                   static_cast<int>(picture.height), 1, VIPS_FORMAT_UCHAR);
    const auto start = std::chrono::steady_clock::now();
    const bool saved = image != nullptr &&
                       savePyramid(image, (out + "/roll").c_str(), PyramidFormat::Dzi, TILE_SIZE);
    const double seconds = secondsSince(start);
    if (image != nullptr) {
        g_object_unref(image);
    }
    return saved ? seconds : -1;
}

} // namespace

int main(int argc, char** argv) {
    (void)argc;
    std::string scan;
    if (!writeDemoFile(TWIN, scan)) {
        return 1;
    }
    const std::string base = scan + ".tiles";
    std::filesystem::create_directories(base + "/memory");
    double peak = 0;
    const double velm = timeProgram(VELM_EXECUTABLE,
                                    {"tiles", scan, base + "/velm", "--zoom", std::to_string(ZOOM),
                                     "--tile-size", std::to_string(TILE_SIZE)},
                                    peak);
    const double memory = VIPS_INIT(argv[0]) == 0 ? timeFromMemory(scan, base + "/memory") : -1;
    std::error_code ignored;
    std::filesystem::remove_all(base, ignored);
    std::filesystem::remove(scan, ignored);
    if (velm < 0 || memory < 0) {
        std::fprintf(stderr, "bench_tiles: a pyramid could not be written\n");
        return 1;
    }
    const double ratio = velm / memory;
    std::printf("velm tiles, twin 8000 x 2000000 at zoom 2, DZI %d px tiles: %.2f s\n", TILE_SIZE,
                velm);
    std::printf("libvips, the same pyramid from the picture in memory: %.2f s\n", memory);
    std::printf("ratio %.2f (goal %.1f: %s)\n", ratio, TIME_GOAL,
                ratio <= TIME_GOAL ? "met" : "not met");
    std::printf("velm peak resident memory %.1f MiB (goal under 1024 MiB: %s)\n",
                peak / (1024 * 1024), peak < MEMORY_GOAL ? "met" : "not met");
    return ratio <= TIME_GOAL && peak < MEMORY_GOAL ? 0 : 2;
}
