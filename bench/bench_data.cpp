#include "bench/bench_data.h"

#include "app/viewer_state.h"
#include "scan/mapped_file.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

bool writeDemoFile(const DemoSettings& settings, std::string& path) {
    char pattern[] = "/tmp/dulcivane-bench-XXXXXX";
    const int descriptor = mkstemp(pattern);
    if (descriptor < 0) {
        std::fprintf(stderr, "bench: cannot make a temporary file\n");
        return false;
    }
    static DemoScan demo; // large: not on the stack
    beginDemo(demo, settings);
    std::vector<BYTE> block(std::size_t{64} << 20);
    demoHeader(settings, block.data());
    std::size_t used = HEADER_SIZE;
    bool written = true;
    for (std::uint32_t line = 0; line < settings.lines && written; ++line) {
        if (block.size() - used < DEMO_MAX_LINE_BYTES) {
            written = write(descriptor, block.data(), used) == static_cast<ssize_t>(used);
            used = 0;
        }
        used += nextDemoLine(demo, block.data() + used);
    }
    written = written && write(descriptor, block.data(), used) == static_cast<ssize_t>(used);
    close(descriptor);
    path = pattern;
    if (!written) {
        std::fprintf(stderr, "bench: cannot write %s\n", pattern);
        unlink(pattern);
        return false;
    }
    return true;
}

bool makeMappedScan(const DemoSettings& settings, MappedScan& scan) {
    if (!writeDemoFile(settings, scan.path)) {
        return false;
    }
    const char* path = scan.path.c_str();
    scan.file =
        CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    scan.size = GetFileSize(scan.file, nullptr);
    scan.mapping = CreateFileMappingA(scan.file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    scan.view = static_cast<const BYTE*>(
        MapViewOfFileEx(scan.mapping, FILE_MAP_READ, 0, 0, scan.size, nullptr));
    if (scan.view == nullptr) {
        std::fprintf(stderr, "bench: cannot map %s\n", path);
        releaseMappedScan(scan);
        return false;
    }
    return true;
}

void releaseMappedScan(MappedScan& scan) {
    releaseMappedFile(scan.view, scan.mapping, scan.file);
    if (!scan.path.empty()) {
        unlink(scan.path.c_str());
    }
    scan = MappedScan{};
}
