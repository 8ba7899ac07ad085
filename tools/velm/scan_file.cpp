// Opening, mapping and validating one scan file, and releasing it again.
#include "tools/velm/scan_file.h"

#include "app/viewer_state.h"
#include "scan/mapped_file.h"

const char* const UNREADABLE_TEXT = "VELM file could not be read into memory";

namespace {

// parseScan's first check needs no bytes; an empty file cannot be mapped, so it gets these.
const BYTE NO_BYTES[1] = {0};

} // namespace

ScanOpening openScanFile(const char* path, ScanFile& scan) {
    scan = ScanFile{};
    scan.message = "";
    viewerState.view = nullptr;
    viewerState.fileSize = 0;
    viewerState.lineIndex = nullptr;
    viewerState.formatFlags = 0;

    const HANDLE file =
        CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return ScanOpening::Unopenable;
    }
    scan.file = file;
    DWORD high = 0;
    scan.size = GetFileSize(file, &high);
    scan.tooLarge = high != 0;
    if (scan.tooLarge) {
        scan.message = UNREADABLE_TEXT;
        return ScanOpening::Invalid;
    }

    const BYTE* bytes = NO_BYTES;
    if (scan.size > 0) {
        scan.mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
        if (scan.mapping != nullptr) {
            scan.view = static_cast<const BYTE*>(
                MapViewOfFileEx(scan.mapping, FILE_MAP_READ, 0, 0, scan.size, nullptr));
        }
        if (scan.view == nullptr) {
            scan.message = UNREADABLE_TEXT;
            return ScanOpening::Invalid;
        }
        bytes = scan.view;
    }

    viewerState.view = scan.view;
    viewerState.fileSize = scan.size;
    scan.result = parseScan(bytes, scan.size);
    if (scan.result.error != ScanError::None) {
        scan.message = scanErrorText(scan.result.error);
        return ScanOpening::Invalid;
    }
    return ScanOpening::Valid;
}

void closeScanFile(ScanFile& scan) {
    releaseLineIndex();
    viewerState.view = nullptr;
    viewerState.fileSize = 0;
    releaseMappedFile(scan.view, scan.mapping, scan.file);
    scan.view = nullptr;
    scan.mapping = nullptr;
    scan.file = nullptr;
}

const char* layoutName(std::uint32_t formatFlags) {
    if ((formatFlags & FLAG_TWIN_ARRAY) != 0) {
        return "twin-array";
    }
    if ((formatFlags & FLAG_BI_COLOUR) != 0) {
        return "bi-colour";
    }
    return "single";
}
