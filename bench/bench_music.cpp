// velm midi on a 2,000,000-line twin-array roll punched from music: the whole process beside
// velm check on the same file, both children of this run, and velm midi's peak resident memory
// beside the line index plus 32 MiB beyond the file's own pages; then the analysis alone (holes,
// tracker fit and notes) of a 4,096 x 164,167 roll, in this process. A plain program.
#include "bench/bench_process.h"
#include "scan/scan_format.h"
#include "tools/velm/roll/midi_file.h"
#include "tools/velm/roll/perforator.h"
#include "tools/velm/roll/roll_analysis.h"
#include "tools/velm/roll/roll_notes.h"
#include "tools/velm/tool_scan.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr double TIME_GOAL = 1.5;
constexpr double MEMORY_SLACK = 32.0 * 1024 * 1024;
constexpr double ANALYSIS_GOAL_SECONDS = 1.0;

// Music as a roll holds it: every note of the 88 now and then, held for a moment or long (then
// punched as a chain), with rests between, until the roll is lines long; one tick a line.
bool writeMusic(const std::string& path, std::uint32_t lines, double linesPerSecond) {
    std::mt19937 random(1);
    std::vector<LineNote> notes;
    for (std::uint8_t note = 21; note <= 108; ++note) {
        std::uint32_t line = 600 + random() % 4000;
        while (true) {
            const std::uint32_t length =
                random() % 8 == 0 ? 400 + random() % 2000 : 40 + random() % 200;
            if (line + length + 1000 >= lines) {
                break;
            }
            notes.push_back({note, line, line + length});
            line += length + 60 + random() % 6000;
        }
    }
    // A last chord ends where the roll's length comes out as asked, after the demo's half second.
    const auto end = lines - static_cast<std::uint32_t>(linesPerSecond / 2);
    for (const std::uint8_t note : {48, 52, 55}) {
        notes.push_back({note, end - 200, end});
    }
    std::vector<LinePedal> pedals;
    for (std::uint32_t line = 1000; line + 5000 < lines; line += 9000) {
        pedals.push_back({CONTROLLER_SUSTAIN, line, line + 3000});
    }
    std::string bytes;
    if (!midiFileBytes(notes, pedals, linesPerSecond, "bench", bytes)) {
        return false;
    }
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return true;
}

// A roll of about lines lines punched from music by velm demo --from-midi.
bool makeRoll(const std::string& scan, const std::string& midi, std::uint32_t lines,
              std::uint32_t dpi, const char* layout) {
    const double linesPerSecond = linesPerSecondAt(DEMO_ROLL_TEMPO, dpi);
    double peak = 0;
    return writeMusic(midi, lines - static_cast<std::uint32_t>(linesPerSecond), linesPerSecond) &&
           timeProgram(VELM_EXECUTABLE,
                       {"demo", scan, "--from-midi", midi, "--layout", layout, "--dpi",
                        std::to_string(dpi), "--force"},
                       peak) >= 0;
}

std::uint64_t fileSize(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::file_size(path, ignored);
}

} // namespace

int main() {
    const std::string base = "/tmp/bench-music-" + std::to_string(getpid());
    const std::string twin = base + "-twin.velm";
    const std::string wide = base + "-wide.velm";
    const std::string midi = base + ".mid";
    const std::string out = base + "-out.mid";
    // 2,000,000 lines at 300 dpi; 4,096 pixels across (a twin array of 2 x 2048) at 357 dpi.
    if (!makeRoll(twin, midi, MAX_SCAN_LINES, 300, "twin-array") ||
        !makeRoll(wide, midi, 164167, 357, "twin-array")) {
        std::fprintf(stderr, "bench_music: the rolls could not be made\n");
        return 1;
    }
    double checkPeak = 0;
    double midiPeak = 0;
    const double check = timeProgram(VELM_EXECUTABLE, {"check", twin}, checkPeak);
    const double music =
        timeProgram(VELM_EXECUTABLE, {"midi", twin, "-o", out, "--force"}, midiPeak);

    ToolScan scan;
    openToolScan(wide.c_str(), scan);
    const auto start = std::chrono::steady_clock::now();
    const RollAnalysis analysis = analyseRoll(scan, nullptr, 357, false);
    const RollNotes notes = rollNotes(analysis.scan, analysis.music);
    const double analysed = secondsSince(start);
    const std::uint32_t wideLines = scan.held.lineCount;
    const std::uint32_t wideLength = scan.held.lineLength;
    closeToolScan(scan);

    const double size = double(fileSize(twin));
    const double index = 4.0 * MAX_SCAN_LINES;
    std::error_code ignored;
    if (std::getenv("BENCH_MUSIC_KEEP") == nullptr) { // the rolls stay for a profile when set
        for (const std::string& path : {twin, wide, midi, out}) {
            std::filesystem::remove(path, ignored);
        }
    }
    if (check < 0 || music < 0) {
        std::fprintf(stderr, "bench_music: velm check or velm midi failed\n");
        return 1;
    }
    const double ratio = music / check;
    const double memoryLimit = size + index + MEMORY_SLACK;
    std::printf("twin-array roll, %.0f MiB, 2000000 lines: velm check %.2f s, velm midi %.2f s\n",
                size / 1048576, check, music);
    std::printf("ratio %.2f (goal %.1f: %s)\n", ratio, TIME_GOAL,
                ratio <= TIME_GOAL ? "met" : "missed");
    std::printf(
        "velm midi peak resident %.1f MiB, limit file %.1f + index %.1f + 32 MiB = %.1f MiB "
        "(%s); velm check's %.1f MiB\n",
        midiPeak / 1048576, size / 1048576, index / 1048576, memoryLimit / 1048576,
        midiPeak <= memoryLimit ? "met" : "missed", checkPeak / 1048576);
    std::printf("analysis of %u x %u: %.3f s for %zu regions, %zu notes (goal under %.1f s: %s)\n",
                static_cast<unsigned>(wideLength), static_cast<unsigned>(wideLines), analysed,
                analysis.scan.figures.size(), notes.notes.size(), ANALYSIS_GOAL_SECONDS,
                analysed < ANALYSIS_GOAL_SECONDS ? "met" : "missed");
    const bool met =
        ratio <= TIME_GOAL && midiPeak <= memoryLimit && analysed < ANALYSIS_GOAL_SECONDS;
    return met ? 0 : 2;
}
