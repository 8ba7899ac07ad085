// Opening a scan file for a velm command: scan/'s openScanFile, which leaves viewerState ready for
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

struct ScanFile {
    HeldScan held;
    const BYTE* view;    // null for an empty file or when mapping failed
    std::uint32_t size;  // low 32 bits of the file size
    bool tooLarge;       // 4 GiB or more
    ScanResult result;   // the validation's answer, when it was asked
    const char* message; // why the scan is invalid; "" when it is valid
    FileStamp opened;    // the file as it was just before it was opened
    long viewFaults;     // the platform's count of view faults then (Linux; 0 elsewhere)
};

// Text for a file that another program changed while velm read it: what was read proves nothing.
extern const char* const CHANGED_TEXT;

// Opens, maps and validates path. Unopenable: nothing is held. Otherwise viewerState's view,
// fileSize, lineIndex and formatFlags describe the file until closeToolScan.
ScanOpening openToolScan(const char* path, ScanFile& scan);
// True when what was read from the file since openToolScan cannot be trusted: its mapping read
// zeros for a part that was cut off, or its name now leads to another file, another size or a
// later modification time. Asked after the last read and before the result is reported.
bool scanChanged(const char* path, const ScanFile& scan);
// Releases whatever openToolScan acquired; harmless on a partly opened or closed file.
void closeToolScan(ScanFile& scan);

// "single", "twin-array" or "bi-colour".
const char* layoutName(std::uint32_t formatFlags);
