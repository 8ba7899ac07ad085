// A scroll bar as the core keeps it and a test reads it back: its values, its parts and its
// thickness.
#pragma once

#include "platform/win32_api.h"

#include <cstdint>

constexpr int SCROLL_BAR_THICKNESS = 17;

struct ScrollBarState {
    int min = 0;
    int max = 0;
    UINT page = 0;
    int pos = 0;
    int trackPos = 0;
    bool tracking = false; // a thumb drag is under way
    bool visible = false;
};

// The parts of a scroll bar, from its start (top or left) to its end.
enum class BarPart : std::uint8_t { None, LineUp, PageUp, Thumb, PageDown, LineDown };
