// Opening a scan file the way the viewer does: through the kernel services, mapped read-only and
// validated by parseScan, leaving viewerState ready for renderRows.
#pragma once

#include "platform/win32_api.h"
#include "scan/scan_format.h"

#include <cstdint>

enum class ScanOpening : std::uint8_t { Valid, Invalid, Unopenable };

struct ScanFile {
    HANDLE file;
    HANDLE mapping;
    const BYTE* view;    // null for an empty file or when mapping failed
    std::uint32_t size;  // low 32 bits of the file size
    bool tooLarge;       // 4 GiB or more
    ScanResult result;   // parseScan's answer, when it was asked
    const char* message; // why the scan is invalid; "" when it is valid
};

// Text for a file whose bytes cannot be had in memory (a failed mapping, or 4 GiB or more).
extern const char* const UNREADABLE_TEXT;

// Opens, maps and validates path. Unopenable: nothing is held. Otherwise viewerState's view,
// fileSize, lineIndex and formatFlags describe the file until closeScanFile.
ScanOpening openScanFile(const char* path, ScanFile& scan);
// Releases whatever openScanFile acquired; harmless on a partly opened or closed file.
void closeScanFile(ScanFile& scan);

// "single", "twin-array" or "bi-colour".
const char* layoutName(std::uint32_t formatFlags);
