// Reading and setting one scroll bar's position, which only the bar holds.
#pragma once

#include "platform/win32_api.h"

#include <cstdint>

inline std::int32_t readScrollPosition(HWND window, int bar) {
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_POS;
    (void)GetScrollInfo(window, bar, &info); // a failed read leaves 0, a valid position
    return info.nPos;
}

// The platform clamps the position into the bar's range; read it back for the one in effect.
inline void setScrollPosition(HWND window, int bar, std::int32_t position) {
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_POS;
    info.nPos = position;
    (void)SetScrollInfo(window, bar, &info, TRUE);
}
