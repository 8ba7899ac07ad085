// Opening a scan file for a velm command: scan/'s openScanFile, which leaves the scan ready for
// renderRows, with a record of the file as it was so that a change while it is read shows.
#pragma once

#include "platform/win32_api.h"
#include "scan/scan_file.h"

#include <cstdint>

enum class ScanOpening : std::uint8_t { Valid, Invalid, Unopenable };

// What says a file on disk is still the one that was opened: which file the name leads to, its
// size and when it was last written.
struct FileStamp {
    bool known; // false when the name could not be examined
    std::uint64_t device;
    std::uint64_t inode;
    std::uint64_t size;
    std::int64_t modifiedSeconds;
    std::int64_t modifiedNanoseconds;
};

struct ToolScan {
    HeldScan held;
    FileStamp opened; // the file as it was just before it was opened
    long viewFaults;  // the platform's count of view faults then (Linux; 0 elsewhere)
};

// Text for a file that another program changed while velm read it: what was read proves nothing.
extern const char* const CHANGED_TEXT;

// Opens, maps and validates path. Unopenable: nothing is held. Otherwise the file is held, as
// scan.held describes it, until closeToolScan.
ScanOpening openToolScan(const char* path, ToolScan& scan);
// True when what was read from the file since openToolScan cannot be trusted: its mapping read
// zeros for a part that was cut off, or its name now leads to another file, another size or a
// later modification time. Asked after the last read and before the result is reported.
bool scanChanged(const char* path, const ToolScan& scan);
// Releases whatever openToolScan acquired; harmless on a partly opened or closed file.
void closeToolScan(ToolScan& scan);

// "single", "twin-array" or "bi-colour".
const char* layoutName(std::uint32_t formatFlags);
