// Fitting the scroll bars' ranges to the client size, the scan and the zoom.
#include "app/scroll_ranges.h"

namespace {

// Positions and ranges are source pixels, so the page is the client extent in source pixels.
// The position is left for the platform to clamp into the new range.
void setRange(HWND window, int bar, std::uint32_t clientExtent, std::uint32_t imageExtent,
              std::uint32_t zoom) {
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE | SIF_PAGE;
    info.nMin = 0;
    info.nMax = imageExtent == 0 ? 0 : static_cast<int>(imageExtent - 1);
    info.nPage = clientExtent * zoom;
    (void)SetScrollInfo(window, bar, &info, TRUE);
}

} // namespace

void setHorzRange(HWND window, std::uint32_t clientExtent, std::uint32_t imageExtent,
                  std::uint32_t zoom) {
    setRange(window, SB_HORZ, clientExtent, imageExtent, zoom);
}

void setVertRange(HWND window, std::uint32_t clientExtent, std::uint32_t imageExtent,
                  std::uint32_t zoom) {
    setRange(window, SB_VERT, clientExtent, imageExtent, zoom);
}
