// What the test driver and its hook inside the viewer share: the probe message and the record the
// hook fills with both scroll bars' state, and the act message for what only the viewer's own
// process can do.
#pragma once

#include <windows.h>

constexpr const char* PROBE_MESSAGE_NAME = "DulcivaneTestBarProbe";
constexpr const char* PROBE_MAPPING_NAME = "DulcivaneTestBarProbeRecord";
constexpr const char* ACT_MESSAGE_NAME = "DulcivaneTestAct";
// The hook's exported name: 32-bit stdcall names carry their arguments' bytes, 64-bit ones do not.
#ifdef _WIN64
constexpr const char* PROBE_HOOK_EXPORT = "probeHook";
#else
constexpr const char* PROBE_HOOK_EXPORT = "probeHook@12";
#endif

// What the act message's wParam asks of the hook.
enum Act : int {
    ACT_FIND_THUMBS = 1, // where each bar's thumb is
    ACT_DROP = 2,        // post WM_DROPFILES with a drop handle of the viewer's own for path
    ACT_SQUEEZE = 3,     // reserve the address space until no 4 MB stretch of it is free
    ACT_UNSQUEEZE = 4,   // give it back
};

struct BarReading {
    int read; // 1 when GetScrollInfo succeeded
    int minimum;
    int maximum;
    int page;
    int position;
};

struct BarProbe {
    BarReading bars[2];  // SB_HORZ, SB_VERT
    int serial;          // the wParam of the probe that filled it
    POINT thumbs[2];     // the middle of each bar's thumb on the screen; x -1 when it has none
    char path[MAX_PATH]; // the file ACT_DROP drops
    int acted;           // 1 once the hook has done the act asked, 0 when it could not
};
