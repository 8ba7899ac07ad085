// Opening, mapping and validating one scan file, and releasing it again.
#include "tools/velm/tool_scan.h"

#include "tools/velm/commands.h"
#include "tools/velm/options.h"
#include "tools/velm/shown_text.h"

#ifndef _WIN32
#include "platform/posix/posix_platform.h"
#endif

#include <cstdio>
#include <string>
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
    return FileStamp{.known = true,
                     .device = static_cast<std::uint64_t>(status.st_dev),
                     .size = static_cast<std::uint64_t>(status.st_size),
                     .modifiedSeconds = static_cast<std::int64_t>(status.st_mtime),
                     .changedSeconds = static_cast<std::int64_t>(status.st_ctime)};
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
    return FileStamp{.known = true,
                     .device = static_cast<std::uint64_t>(status.st_dev),
                     .inode = static_cast<std::uint64_t>(status.st_ino),
                     .size = static_cast<std::uint64_t>(status.st_size),
                     .modifiedSeconds = static_cast<std::int64_t>(status.st_mtim.tv_sec),
                     .modifiedNanoseconds = static_cast<std::int64_t>(status.st_mtim.tv_nsec),
                     .changedSeconds = static_cast<std::int64_t>(status.st_ctim.tv_sec),
                     .changedNanoseconds = static_cast<std::int64_t>(status.st_ctim.tv_nsec)};
}

long viewFaultCount() {
    return answeredViewFaults();
}
#endif

bool sameStamp(const FileStamp& a, const FileStamp& b) {
    return a.known && b.known && a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.modifiedSeconds == b.modifiedSeconds &&
           a.modifiedNanoseconds == b.modifiedNanoseconds && a.changedSeconds == b.changedSeconds &&
           a.changedNanoseconds == b.changedNanoseconds;
}

} // namespace

ScanVerdict openToolScan(const char* path, ToolScan& scan, const WalkWatch* watch) {
    scan = ToolScan{};
    // Taken before opening: a file swapped in between then differs from the stamp.
    scan.opened = stampOf(path);
    scan.viewFaults = viewFaultCount();
    scan.held = openScanFile(path, watch);
    if (!scan.held.opened) {
        scan.verdict = ScanVerdict::Unreadable;
        return scan.verdict;
    }
    scan.verdict = scan.held.error == ScanError::None ? ScanVerdict::Valid : ScanVerdict::Invalid;
    return rejudgeScan(path, scan);
}

bool scanChanged(const char* path, const ToolScan& scan) {
    return viewFaultCount() != scan.viewFaults || !sameStamp(scan.opened, stampOf(path));
}

ScanVerdict rejudgeScan(const char* path, ToolScan& scan) {
    if (scan.verdict != ScanVerdict::Unreadable && scanChanged(path, scan)) {
        scan.verdict = ScanVerdict::Changed;
    }
    return scan.verdict;
}

const char* verdictText(ScanVerdict verdict, ScanError error) {
    switch (verdict) {
    case ScanVerdict::Valid:
        break;
    case ScanVerdict::Invalid:
        return scanErrorText(error);
    case ScanVerdict::Changed:
        return CHANGED_TEXT;
    case ScanVerdict::Unreadable:
        return "cannot open as a readable file";
    }
    return "";
}

int reportVerdict(const char* command, const char* path, ScanVerdict verdict, ScanError error,
                  VerdictTo to) {
    const std::string shown = shownText(path);
    switch (verdict) {
    case ScanVerdict::Valid:
        return EXIT_OK;
    case ScanVerdict::Unreadable:
        std::fflush(stdout); // keeps a report in file order when both streams go to one place
        reportError(command, "cannot open %s as a readable file.", shown.c_str());
        return EXIT_TROUBLE;
    case ScanVerdict::Invalid:
    case ScanVerdict::Changed:
        if (to == VerdictTo::Output) {
            std::printf("%s: %s\n", shown.c_str(), verdictText(verdict, error));
        } else {
            reportError(command, "%s: %s", shown.c_str(), verdictText(verdict, error));
        }
        break;
    }
    return verdict == ScanVerdict::Invalid ? EXIT_INVALID : EXIT_TROUBLE;
}

int reportVerdict(const char* command, const char* path, const ToolScan& scan, VerdictTo to) {
    return reportVerdict(command, path, scan.verdict, scan.held.error, to);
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
