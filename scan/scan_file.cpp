#include "scan/scan_file.h"

#include "app/viewer_state.h"
#include "scan/mapped_file.h"

#include <algorithm>

bool openScanPath(const char* path, HeldScan& scan) {
    viewerState.fileHandle =
        CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    scan.opened = viewerState.fileHandle != INVALID_HANDLE_VALUE;
    return scan.opened;
}

void mapScan(HeldScan& scan) {
    DWORD sizeHigh = 0;
    viewerState.fileSize = GetFileSize(viewerState.fileHandle, &sizeHigh);
    viewerState.mappingHandle =
        CreateFileMappingA(viewerState.fileHandle, nullptr, PAGE_READONLY, 0, 0, nullptr);
    viewerState.view =
        static_cast<const BYTE*>(viewerState.mappingHandle == nullptr
                                     ? nullptr
                                     : MapViewOfFileEx(viewerState.mappingHandle, FILE_MAP_READ, 0,
                                                       0, viewerState.fileSize, nullptr));
    scan.view = viewerState.view;
    scan.size = viewerState.fileSize;
    scan.tooLarge = sizeHigh != 0;
    if (scan.tooLarge || (scan.size != 0 && scan.view == nullptr)) {
        scan.error = ScanError::ReadFailure;
    }
}

namespace {

// Slices small enough that work following the walk starts soon and keeps close behind it.
constexpr std::uint32_t WATCHED_SLICE = std::uint32_t{1} << 20;

ScanResult walkWatched(const WalkWatch& watch) {
    ScanWalk walk{};
    ScanResult result{startScanWalk(walk, viewerState.view, viewerState.fileSize), 0, 0};
    for (std::uint64_t start = 0; result.error == ScanError::None;) {
        const auto size = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(WATCHED_SLICE, viewerState.fileSize - start));
        const bool over = continueScanWalk(walk, viewerState.view + start, start, size, result);
        watch.advanced(watch.context, walk);
        if (over) {
            break;
        }
        start += size;
    }
    watch.ended(watch.context, result);
    return result;
}

} // namespace

void validateScan(HeldScan& scan, const WalkWatch* watch) {
    if (scan.error != ScanError::None) {
        return;
    }
    const ScanResult result =
        watch == nullptr ? parseScan(viewerState.view, viewerState.fileSize) : walkWatched(*watch);
    scan.error = result.error;
    scan.lineIndex = viewerState.lineIndex;
    scan.formatFlags = viewerState.formatFlags;
    scan.lineLength = result.lineLength;
    scan.lineCount = result.lineCount;
}

void releaseScan() {
    releaseLineIndex();
    // Bytes handed to openScanBytes are the caller's, not a mapping.
    const BYTE* mapped = viewerState.mappingHandle != nullptr ? viewerState.view : nullptr;
    releaseMappedFile(mapped, viewerState.mappingHandle, viewerState.fileHandle);
    viewerState.view = nullptr;
    viewerState.mappingHandle = nullptr;
    viewerState.fileHandle = nullptr;
    viewerState.fileSize = 0;
}

HeldScan openScanFile(const char* path, const WalkWatch* watch) {
    HeldScan scan{};
    // A scan refused early must not report the flags of one held before.
    viewerState.formatFlags = 0;
    if (openScanPath(path, scan)) {
        mapScan(scan);
        validateScan(scan, watch);
    }
    return scan;
}

HeldScan openScanBytes(const BYTE* bytes, std::uint32_t size) {
    HeldScan scan{};
    viewerState.view = bytes;
    viewerState.fileSize = size;
    scan.opened = true;
    scan.view = bytes;
    scan.size = size;
    validateScan(scan);
    return scan;
}

void closeScanFile(HeldScan& scan) {
    releaseScan();
    scan = HeldScan{};
}
