// Scrolling by an amount of screen pixels or to a dragged thumb, and the two scroll-bar request
// tables. The platform shifts the pixels already on screen; only the rows that a vertical move
// uncovers are rendered into the ring.
#include "navigation/navigation.h"

#include "app/scroll_ranges.h"
#include "app/viewer_state.h"
#include "display/row_renderer.h"

#include <cstdint>
#include <limits>

namespace {

// Positions are clamped to 0 and above, so this is the floor of position / zoom.
std::int32_t screenOffset(std::int32_t position, std::uint32_t zoom) {
    return position / static_cast<std::int32_t>(zoom);
}

// Amounts are bounded by the key table, a wheel turn and a 16-bit pointer step; saturating
// keeps an unexpected one from overflowing instead of wrapping to the other end.
std::int32_t saturate(std::int64_t value) {
    constexpr std::int64_t LOW = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t HIGH = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value < LOW ? LOW : (value > HIGH ? HIGH : value));
}

// Sets the bar's position, reads back what the platform allowed and moves the picture by the
// change of whole screen pixels. from is the position before the move.
HandlerResult scrollBarTo(HWND window, int bar, std::int32_t from, std::int32_t target) {
    setScrollPosition(window, bar, target);
    const std::int32_t to = readScrollPosition(window, bar);

    const std::int32_t shift =
        screenOffset(from, viewerState.zoom) - screenOffset(to, viewerState.zoom);
    if (shift == 0) {
        return handledWith(0);
    }
    if (bar == SB_HORZ) {
        // The ring holds every column of the scan; painting copies the uncovered ones.
        (void)ScrollWindowEx(window, shift, 0, nullptr, nullptr, nullptr, nullptr, SW_INVALIDATE);
    } else if (viewerState.ringBitmap != nullptr) {
        RECT uncovered{};
        (void)ScrollWindowEx(window, 0, shift, nullptr, nullptr, nullptr, &uncovered,
                             SW_INVALIDATE);
        // The platform may still be drawing from the bitmap; finish that before writing it.
        (void)GdiFlush();
        if (uncovered.bottom > uncovered.top && uncovered.top >= 0) {
            renderRows(static_cast<std::uint32_t>(to), static_cast<std::uint32_t>(uncovered.top),
                       static_cast<std::uint32_t>(uncovered.bottom - uncovered.top),
                       viewerState.ringWidth, viewerState.ringHeight, viewerState.imageWidth,
                       viewerState.imageHeight, viewerState.zoom, viewerState.ringPixels);
        }
    }
    // Without a bitmap a full repaint is already due and draws at the new position.
    (void)UpdateWindow(window);
    return handledWith(0);
}

HandlerResult scrollBy(HWND window, int bar, std::int32_t amount) {
    const std::int64_t change = static_cast<std::int64_t>(amount) * viewerState.zoom;
    const std::int32_t from = readScrollPosition(window, bar);
    return scrollBarTo(window, bar, from, saturate(from - change));
}

} // namespace

HandlerResult scrollVertBy(HWND window, std::int32_t amount) {
    return scrollBy(window, SB_VERT, amount);
}

HandlerResult scrollHorzBy(HWND window, std::int32_t amount) {
    return scrollBy(window, SB_HORZ, amount);
}

// The 16-bit position in the request cannot reach past line 65535; nTrackPos holds all 32 bits.
HandlerResult trackThumb(HWND window, std::int32_t bar) {
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_POS | SIF_TRACKPOS;
    (void)GetScrollInfo(window, bar, &info);
    return scrollBarTo(window, bar, info.nPos, info.nTrackPos);
}

namespace {

// A page is 100 screen pixels whatever the window's size.
// clang-format off
constexpr CommandRow VERTICAL_ROWS[] = {
    // request         handler        argument
    {SB_LINEDOWN,      scrollVertBy,  -10},
    {SB_LINEUP,        scrollVertBy,   10},
    {SB_PAGEDOWN,      scrollVertBy, -100},
    {SB_PAGEUP,        scrollVertBy,  100},
    {SB_THUMBTRACK,    trackThumb,   SB_VERT},
};
constexpr CommandRow HORIZONTAL_ROWS[] = {
    // request         handler        argument
    {SB_LINERIGHT,     scrollHorzBy,  -10},
    {SB_LINELEFT,      scrollHorzBy,   10},
    {SB_PAGERIGHT,     scrollHorzBy, -100},
    {SB_PAGELEFT,      scrollHorzBy,  100},
    {SB_THUMBTRACK,    trackThumb,   SB_HORZ},
};
// clang-format on
constexpr auto VERTICAL_TABLE = makeTable(VERTICAL_ROWS);
constexpr auto HORIZONTAL_TABLE = makeTable(HORIZONTAL_ROWS);
static_assert(VERTICAL_TABLE.codes.size() == 5 && HORIZONTAL_TABLE.codes.size() == 5);

} // namespace

// Every other request (thumb released, end of scroll, top, bottom) gets default processing.
HandlerResult onVScroll(HWND window, UINT, WPARAM wParam, LPARAM) {
    return dispatchCommand(VERTICAL_TABLE, lowWord(wParam), window);
}

HandlerResult onHScroll(HWND window, UINT, WPARAM wParam, LPARAM) {
    return dispatchCommand(HORIZONTAL_TABLE, lowWord(wParam), window);
}
