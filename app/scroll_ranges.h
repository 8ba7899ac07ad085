// The scroll bars: fitting their ranges to the client, the scan and the zoom, and reading and
// setting one bar's position, which only the bar holds.
#pragma once

#include "platform/win32_api.h"

#include <cstdint>

// Fit a scroll bar's range and page (source pixels) to the client extent, image extent and zoom.
void setHorzRange(HWND window, std::uint32_t clientExtent, std::uint32_t imageExtent,
                  std::uint32_t zoom);
void setVertRange(HWND window, std::uint32_t clientExtent, std::uint32_t imageExtent,
                  std::uint32_t zoom);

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
