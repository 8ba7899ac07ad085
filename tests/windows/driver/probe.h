// What the test driver and its hook inside the viewer share: the probe message and the record the
// hook fills with both scroll bars' state.
#pragma once

#include <windows.h>

constexpr const char* PROBE_MESSAGE_NAME = "DulcivaneTestBarProbe";
constexpr const char* PROBE_MAPPING_NAME = "DulcivaneTestBarProbeRecord";

struct BarReading {
    int read; // 1 when GetScrollInfo succeeded
    int minimum;
    int maximum;
    int page;
    int position;
};

struct BarProbe {
    BarReading bars[2]; // SB_HORZ, SB_VERT
    int serial;         // the wParam of the probe that filled it
};
