// Opening, mapping and validating one scan file, and releasing it again.
#include "tools/velm/tool_scan.h"

#ifndef _WIN32
#include "platform/posix/posix_platform.h"
#endif

#include <sys/stat.h>
#include <sys/types.h>

const char* const CHANGED_TEXT = "changed while being read";

namespace {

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

ScanOpening openToolScan(const char* path, ToolScan& scan) {
    scan = ToolScan{};
    // Taken before opening: a file swapped in between then differs from the stamp.
    scan.opened = stampOf(path);
    scan.viewFaults = viewFaultCount();
    scan.held = openScanFile(path);
    if (!scan.held.opened) {
        return ScanOpening::Unopenable;
    }
    return scan.held.error == ScanError::None ? ScanOpening::Valid : ScanOpening::Invalid;
}

bool scanChanged(const char* path, const ToolScan& scan) {
    return viewFaultCount() != scan.viewFaults || !sameStamp(scan.opened, stampOf(path));
}

void closeToolScan(ToolScan& scan) {
    closeScanFile(scan.held);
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
