// Opening a scan file for a velm command and judging it: scan/'s openScanFile, which leaves the
// scan ready for renderRows, with a record of the file as it was so that a change while it is
// read shows, and the one function that says what the verdict is.
#pragma once

#include "platform/win32_api.h"
#include "scan/scan_file.h"

#include <cstdint>

// What a command may conclude about a scan it opened: only Valid lets it go on.
enum class ScanVerdict : std::uint8_t { Valid, Invalid, Changed, Unreadable };

// What says a file on disk is still the one that was opened: which file the name leads to, its
// size, when it was last written, and when its status last changed, which no program can set back
// (a rewrite that restores the modification time still moves it). Windows has no status-change
// time: there it is the creation time.
struct FileStamp {
    bool known = false; // false when the name could not be examined
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    std::int64_t changedSeconds = 0;
    std::int64_t changedNanoseconds = 0;
};

struct ToolScan {
    HeldScan held;
    FileStamp opened; // the file as it was just before it was opened
    long viewFaults;  // the platform's count of view faults then (Linux; 0 elsewhere)
    ScanVerdict verdict;
};

// Text for a file that another program changed while velm read it: what was read proves nothing.
extern const char* const CHANGED_TEXT;

// Opens, maps and validates path, and judges it. Unreadable: nothing is held. Otherwise the file
// is held, as scan.held describes it, until closeToolScan; Changed when it changed meanwhile.
// With a watch, the validation walk is watched as validateScan says.
ScanVerdict openToolScan(const char* path, ToolScan& scan, const WalkWatch* watch = nullptr);
// True when what was read from the file since openToolScan cannot be trusted: its mapping read
// zeros for a part that was cut off, or its name now leads to another file, another size, or
// another modification or status-change time.
bool scanChanged(const char* path, const ToolScan& scan);
// The verdict once the command has read what it needs, asked before its result is reported or
// kept: Changed when the scan changed since it was opened, otherwise the verdict at opening.
ScanVerdict rejudgeScan(const char* path, ToolScan& scan);

// Where a verdict is told: Errors as "velm COMMAND: FILE: message" on standard error, Output as
// "FILE: message" on standard output (the report lines of check and info).
enum class VerdictTo : std::uint8_t { Errors, Output };
// The verdict's text: the viewer's message for error, CHANGED_TEXT, or that the file cannot be
// opened; empty for a valid scan.
const char* verdictText(ScanVerdict verdict, ScanError error);
// Tells a verdict on the scan at path, its name escaped; an unreadable file is always told on
// standard error, and a valid one not at all. Returns the exit code: 0 valid, 1 invalid, 2
// otherwise.
int reportVerdict(const char* command, const char* path, ScanVerdict verdict, ScanError error,
                  VerdictTo to);
// The same for a scan that is held.
int reportVerdict(const char* command, const char* path, const ToolScan& scan, VerdictTo to);
// Releases whatever openToolScan acquired; harmless on a partly opened or closed file.
void closeToolScan(ToolScan& scan);

// "single", "twin-array" or "bi-colour".
const char* layoutName(std::uint32_t formatFlags);
