// Holding a scan: the open, map and validate steps the window's openScan runs, and the pair that
// runs them for everything outside the window (velm, benchmarks, fuzzing, tests). One scan is held
// at a time, in viewerState's fileHandle, mappingHandle, fileSize, view, lineIndex and
// formatFlags, because the renderer reads it there; the record is the caller's read-back of it.
#pragma once

#include "scan/scan_format.h"

#include <cstdint>

struct HeldScan {
    bool opened;        // false: the path could not be opened and nothing is held
    bool tooLarge;      // the file is 4 GiB or more
    ScanError error;    // None when the scan is valid
    const BYTE* view;   // null for an empty file or when mapping failed
    std::uint32_t size; // low 32 bits of the file size
    const std::uint32_t* lineIndex;
    std::uint32_t formatFlags; // once the validation derived them (openScanFile: 0 until then)
    std::uint32_t lineLength;  // on success
    std::uint32_t lineCount;   // lines shown, on success
};

// The steps, in the order they run; each after the first does nothing once an error is set.
// Opens path read-only into fileHandle (which keeps INVALID_HANDLE_VALUE on failure).
bool openScanPath(const char* path, HeldScan& scan);
// Maps the whole open file read-only. An empty file cannot be mapped and fails validation
// without a byte read; any other file must be wholly in memory, and the format's sizes are 32 bits.
void mapScan(HeldScan& scan);
// Told of the validation walk as it goes, for work that follows it down the file: each call once
// more lines are checked and indexed (walk.lines of them), over with the walk's result at the end.
// Lines are told in order; a line's bytes end where the next line's index begins.
struct WalkWatch {
    void (*advanced)(void* context, const ScanWalk& walk);
    void (*ended)(void* context, const ScanResult& result);
    void* context;
};
// Validates the mapped bytes and builds the line index. With a watch, the walk goes in slices and
// is told as it goes (ended is called whenever advanced was), and the pages it passes are the
// watcher's to give back.
void validateScan(HeldScan& scan, const WalkWatch* watch = nullptr);
// Releases whatever the steps acquired; harmless after a partial or failed opening.
void releaseScan();

// Opens, maps and validates path; closeScanFile releases it, whatever the outcome.
HeldScan openScanFile(const char* path, const WalkWatch* watch = nullptr);
// Validates bytes the caller keeps in place of a mapping (for as long as the scan is held). The
// flags are left as they were until the validation derives them, so a test can see when it does.
HeldScan openScanBytes(const BYTE* bytes, std::uint32_t size);
void closeScanFile(HeldScan& scan);
