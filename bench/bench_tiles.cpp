// velm tiles on the largest twin-array roll at zoom 4 to a Deep Zoom pyramid, with --jobs 1 and
// --jobs 8, beside libvips' own pyramid writer on the same picture held whole in memory, all in
// this run: the three interleaved, RUNS times, and their medians compared. velm runs as a child, so
// its peak resident memory is its own; the two velm pyramids are compared file by file.
#include "bench/bench_data.h"
#include "bench/bench_process.h"
#include "tools/velm/band_source.h"
#include "tools/velm/tile_pyramid.h"
#include "tools/velm/tool_scan.h"

#include <vips/vips.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t ZOOM = 4;
constexpr int TILE_SIZE = 254;
constexpr int RUNS = 3;
constexpr double JOBS_GOAL = 4.0; // --jobs 8 against --jobs 1
constexpr double PEER_GOAL = 2.0; // --jobs 8 against libvips
constexpr double MEMORY_GOAL = 1024.0 * 1024 * 1024;
const DemoSettings TWIN = {MAX_SCAN_LINES, MAX_SCAN_WIDTH, DemoLayout::TwinArray, 1};

// The picture velm tiles writes, drawn whole into memory (not timed).
bool drawWhole(const std::string& scan, RollPicture& picture, std::vector<std::uint8_t>& grey) {
    ToolScan file;
    if (openToolScan(scan.c_str(), file) != ScanVerdict::Valid) {
        return false;
    }
    picture.zoom = ZOOM;
    picture.imageWidth = file.held.lineLength;
    picture.imageHeight = file.held.lineCount;
    sizeRollPicture(picture);
    grey.resize(std::size_t{picture.width} * picture.height);
    BandSource source{ZOOM,
                      picture.imageWidth,
                      picture.imageHeight,
                      picture.width,
                      bandRowsFor(picture.width, 256),
                      nullptr};
    const bool drawn = openBandSource(source);
    if (drawn) {
        drawGreyRows(source, 0, picture.height, 0, picture.width, grey.data(), picture.width);
    }
    closeBandSource(source);
    closeToolScan(file);
    return drawn;
}

// libvips writing the same pyramid from the picture in memory, in a child of its own so that
// libvips and its threads start afresh each time; its seconds, or -1.
double timeLibvips(const RollPicture& picture, const std::vector<std::uint8_t>& grey,
                   const std::string& out) {
    int ends[2];
    if (pipe(ends) != 0) {
        return -1;
    }
    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        double seconds = -1;
        if (VIPS_INIT("bench_tiles") == 0) {
            VipsImage* image = vips_image_new_from_memory(
                grey.data(), grey.size(), static_cast<int>(picture.width),
                static_cast<int>(picture.height), 1, VIPS_FORMAT_UCHAR);
            const auto start = std::chrono::steady_clock::now();
            if (image != nullptr &&
                vips_dzsave(image, (out + "/roll").c_str(), "layout", VIPS_FOREIGN_DZ_LAYOUT_DZ,
                            "suffix", ".png", "tile_size", TILE_SIZE, "overlap", 1, nullptr) == 0) {
                seconds = secondsSince(start);
            }
        }
        (void)!write(ends[1], &seconds, sizeof seconds);
        _exit(0);
    }
    close(ends[1]);
    double seconds = -1;
    if (child < 0 || read(ends[0], &seconds, sizeof seconds) != sizeof seconds) {
        seconds = -1;
    }
    close(ends[0]);
    int status = 0;
    (void)waitpid(child, &status, 0);
    return seconds;
}

// A child that draws the picture once and then writes the pyramid with libvips for each byte on
// its request pipe, answering with the seconds. The picture's gigabyte is never in this process,
// whose children would count it in their peaks until they become velm.
struct Peer {
    pid_t pid = -1;
    int request = -1;
    int answer = -1;
};

void servePeer(const std::string& scan, const std::string& out, int request, int answer) {
    RollPicture picture{};
    std::vector<std::uint8_t> grey;
    const bool drawn = drawWhole(scan, picture, grey);
    const std::uint32_t size[2] = {drawn ? picture.width : 0, picture.height};
    (void)!write(answer, size, sizeof size);
    for (char go = 0; drawn && read(request, &go, 1) == 1;) {
        const double seconds = timeLibvips(picture, grey, out);
        (void)!write(answer, &seconds, sizeof seconds);
    }
    _exit(0);
}

// Starts the peer; the picture's width and height, width 0 when it could not be drawn.
bool startPeer(const std::string& scan, const std::string& out, Peer& peer, std::uint32_t size[2]) {
    int requests[2];
    int answers[2];
    if (pipe(requests) != 0 || pipe(answers) != 0) {
        return false;
    }
    peer.pid = fork();
    if (peer.pid == 0) {
        close(requests[1]);
        close(answers[0]);
        servePeer(scan, out, requests[0], answers[1]);
    }
    close(requests[0]);
    close(answers[1]);
    peer.request = requests[1];
    peer.answer = answers[0];
    return peer.pid > 0 && read(peer.answer, size, 2 * sizeof size[0]) == 2 * sizeof size[0] &&
           size[0] > 0;
}

double timePeer(const Peer& peer) {
    double seconds = -1;
    const char go = 1;
    if (write(peer.request, &go, 1) != 1 ||
        read(peer.answer, &seconds, sizeof seconds) != sizeof seconds) {
        return -1;
    }
    return seconds;
}

void stopPeer(Peer& peer) {
    close(peer.request);
    close(peer.answer);
    int status = 0;
    if (peer.pid > 0) {
        (void)waitpid(peer.pid, &status, 0);
    }
}

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Whether the two folders hold the same files with the same bytes; the number of files in count.
bool sameFolders(const fs::path& a, const fs::path& b, std::size_t& count) {
    std::vector<fs::path> names;
    for (const auto& entry : fs::recursive_directory_iterator(a)) {
        if (entry.is_regular_file()) {
            names.push_back(fs::relative(entry.path(), a));
        }
    }
    std::size_t inB = 0;
    for (const auto& entry : fs::recursive_directory_iterator(b)) {
        inB += entry.is_regular_file() ? 1 : 0;
    }
    count = names.size();
    return inB == names.size() &&
           std::all_of(names.begin(), names.end(), [&](const fs::path& name) {
               return fs::is_regular_file(b / name) && contents(a / name) == contents(b / name);
           });
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::string loadAverage() {
    std::string text = contents("/proc/loadavg");
    return text.substr(0, text.find(' ', text.find(' ', text.find(' ') + 1) + 1));
}

const char* verdict(bool met) {
    return met ? "met" : "not met";
}

} // namespace

int main() {
    std::string scan;
    if (!writeDemoFile(TWIN, scan)) {
        return 1;
    }
    const std::string base = scan + ".tiles";
    Peer peer;
    std::uint32_t size[2] = {0, 0};
    bool ran = startPeer(scan, base + "/memory", peer, size);
    const std::string loadBefore = loadAverage();
    std::vector<double> one, eight, vips;
    double peakOne = 0, peakEight = 0;
    for (int run = 0; ran && run < RUNS; ++run) {
        std::error_code ignored;
        fs::remove_all(base, ignored);
        fs::create_directories(base + "/memory");
        const auto tiles = [&](const char* jobs, double& peak) {
            return timeProgram(VELM_EXECUTABLE,
                               {"tiles", scan, base + "/jobs" + jobs, "--zoom",
                                std::to_string(ZOOM), "--tile-size", std::to_string(TILE_SIZE),
                                "--jobs", jobs, "--quiet"},
                               peak);
        };
        one.push_back(tiles("1", peakOne));
        eight.push_back(tiles("8", peakEight));
        vips.push_back(timePeer(peer));
        ran = one.back() > 0 && eight.back() > 0 && vips.back() > 0;
    }
    stopPeer(peer);
    std::size_t files = 0;
    const bool same = ran && sameFolders(base + "/jobs1", base + "/jobs8", files);
    std::error_code ignored;
    fs::remove_all(base, ignored);
    fs::remove(scan, ignored);
    if (!ran) {
        std::fprintf(stderr, "bench_tiles: a pyramid could not be written\n");
        return 1;
    }
    const double t1 = median(one), t8 = median(eight), tv = median(vips);
    std::printf("twin roll of %u lines at zoom %u (%u x %u), DZI %d px tiles, medians of %d "
                "interleaved runs; load average %s before, %s after\n",
                TWIN.lines, ZOOM, size[0], size[1], TILE_SIZE, RUNS, loadBefore.c_str(),
                loadAverage().c_str());
    std::printf("velm tiles --jobs 1: %.2f s, peak resident %.1f MiB\n", t1,
                peakOne / (1024 * 1024));
    std::printf("velm tiles --jobs 8: %.2f s, peak resident %.1f MiB\n", t8,
                peakEight / (1024 * 1024));
    std::printf("libvips, the same pyramid from the picture in memory: %.2f s\n", tv);
    std::printf("--jobs 8 against --jobs 1: %.2fx faster (goal %.0fx: %s); %zu files, %s\n",
                t1 / t8, JOBS_GOAL, verdict(t1 / t8 >= JOBS_GOAL), files,
                same ? "the same byte for byte" : "NOT THE SAME");
    std::printf("--jobs 8 against libvips: %.2fx faster (goal %.0fx: %s)\n", tv / t8, PEER_GOAL,
                verdict(tv / t8 >= PEER_GOAL));
    std::printf("peak resident under 1024 MiB: %s\n",
                verdict(std::max(peakOne, peakEight) < MEMORY_GOAL));
    const bool met = same && t1 / t8 >= JOBS_GOAL && tv / t8 >= PEER_GOAL &&
                     std::max(peakOne, peakEight) < MEMORY_GOAL;
    return met ? 0 : 2;
}
