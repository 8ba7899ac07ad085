// Opening, mapping and validating one scan file, and releasing it again.
#include "tools/velm/scan_file.h"

#include "app/viewer_state.h"
#include "scan/mapped_file.h"
#ifndef _WIN32
#include "platform/posix/posix_platform.h"
#endif

#include <sys/stat.h>
#include <sys/types.h>

const char* const UNREADABLE_TEXT = "VELM file could not be read into memory";
const char* const CHANGED_TEXT = "changed while being read";

namespace {

// parseScan's first check needs no bytes; an empty file cannot be mapped, so it gets these.
const BYTE NO_BYTES[1] = {0};

// On Windows the share mode keeps writers out while the file is open and a view never faults,
// so there the stamp alone (to the second) tells.
#ifdef _WIN32
FileStamp stampOf(const char* path) {
    struct _stat64 status {};
    if (_stat64(path, &status) != 0) {
        return FileStamp{};
    }
    return FileStamp{true,
                     static_cast<std::uint64_t>(status.st_dev),
                     0,
                     static_cast<std::uint64_t>(status.st_size),
                     static_cast<std::int64_t>(status.st_mtime),
                     0};
}

long viewFaultCount() {
    return 0;
}
#else
FileStamp stampOf(const char* path) {
    struct stat status {};
    if (stat(path, &status) != 0) {
        return FileStamp{};
    }
    return FileStamp{true,
                     static_cast<std::uint64_t>(status.st_dev),
                     static_cast<std::uint64_t>(status.st_ino),
                     static_cast<std::uint64_t>(status.st_size),
                     static_cast<std::int64_t>(status.st_mtim.tv_sec),
                     static_cast<std::int64_t>(status.st_mtim.tv_nsec)};
}

long viewFaultCount() {
    return answeredViewFaults();
}
#endif

bool sameStamp(const FileStamp& a, const FileStamp& b) {
    return a.known && b.known && a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.modifiedSeconds == b.modifiedSeconds && a.modifiedNanoseconds == b.modifiedNanoseconds;
}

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
    scan.opened = stampOf(path);
    scan.viewFaults = viewFaultCount();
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

bool scanChanged(const char* path, const ScanFile& scan) {
    return viewFaultCount() != scan.viewFaults || !sameStamp(scan.opened, stampOf(path));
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
