#include "bench/bench_data.h"

#include "app/viewer_state.h"
#include "scan/mapped_file.h"
#include "scan/scan_file.h"

#include <cstdio>
#include <unistd.h>

namespace {

bool writeToDescriptor(void* descriptor, const BYTE* bytes, std::size_t size) {
    return write(*static_cast<int*>(descriptor), bytes, size) == static_cast<ssize_t>(size);
}

} // namespace

bool writeDemoFile(const DemoSettings& settings, std::string& path) {
    char pattern[] = "/tmp/dulcivane-bench-XXXXXX";
    int descriptor = mkstemp(pattern);
    if (descriptor < 0) {
        std::fprintf(stderr, "bench: cannot make a temporary file\n");
        return false;
    }
    const bool written = writeDemoScan(settings, writeToDescriptor, &descriptor);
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
    // The program's own open and map steps; the file and mapping are then taken out of the
    // state, which holds one scan at a time, so that several rolls stay mapped at once.
    HeldScan held{};
    if (openScanPath(scan.path.c_str(), held)) {
        mapScan(held);
    }
    scan.file = viewerState.fileHandle;
    scan.mapping = viewerState.mappingHandle;
    scan.view = held.view;
    scan.size = held.size;
    viewerState.fileHandle = nullptr;
    viewerState.mappingHandle = nullptr;
    viewerState.view = nullptr;
    viewerState.fileSize = 0;
    if (held.error != ScanError::None || scan.view == nullptr) {
        std::fprintf(stderr, "bench: cannot open and map %s\n", scan.path.c_str());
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
