// The process-wide state of the viewer. There is one ViewerState, zero-filled before anything runs
// and never freed; every handler reads and writes it directly.
// Scroll positions and ranges are not here: the window's scroll bars hold them.
#pragma once

#include "platform/win32_api.h"
#include "scan/open_scan.h"

#include <cstdint>

struct ViewerState {
    std::uint32_t zoom;            // 1..4 once the window exists (window creation, zoom changes)
    std::uint32_t clientHeight;    // from the last size event that was not a minimise
    std::uint32_t clientWidth;     // likewise
    std::uint32_t imageWidth;      // line length of the scan on show, source pixels; 0 when none
    std::uint32_t imageHeight;     // lines of the scan on show; 0 when none
    std::uint32_t ringWidth;       // set by painting when it makes the ring bitmap
    std::uint32_t ringHeight;      // likewise
    BITMAPINFOHEADER bitmapHeader; // description the ring bitmap was made from
    std::uint32_t* ringPixels;     // the ring bitmap's memory, 0x00RRGGBB, top row first
    HBITMAP ringBitmap;            // null when there is none (discarded or failed)
    std::uint32_t dragging;        // non-zero during a middle-button drag
    std::int32_t dragLastX;        // pointer in client coordinates at the last drag step
    std::int32_t dragLastY;
    HCURSOR savedCursor;       // cursor replaced when the drag began
    HANDLE fileHandle;         // the open scan file; 0 when none (may be invalid after a failure)
    HANDLE mappingHandle;      // its read-only mapping
    std::uint32_t fileSize;    // low 32 bits of its size
    const BYTE* view;          // the mapped contents
    char path[PATH_CAPACITY];  // the last file asked for, zero-terminated
    HANDLE heap;               // the heap that holds the line index
    std::uint32_t* lineIndex;  // offset of each line's first run word; null when none
    std::uint32_t formatFlags; // the 16-bit format flags of the open scan
};

extern ViewerState viewerState;

// The state as the process started, for a process that runs the window or holds scans more than
// once (tests, benchmarks, fuzzing); whatever was held must have been released first.
void resetViewerState();
