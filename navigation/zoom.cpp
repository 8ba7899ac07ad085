// Zooming between 1:1 and 4:1 about an anchor point whose scan content stays put, unless a range
// end clamps the new position.
#include "navigation/zoom.h"
#include "navigation/navigation.h"

#include "app/scroll_ranges.h"
#include "app/viewer_state.h"
#include "display/ring_bitmap.h"
#include "display/row_renderer.h"

static_assert(ZOOM_MIN >= 1 && ZOOM_MAX <= MAX_RENDER_ZOOM,
              "every zoom must be one the renderer draws");

HandlerResult changeZoom(HWND window, std::int32_t step, std::int32_t anchorX,
                         std::int32_t anchorY) {
    const std::int32_t oldZoom = static_cast<std::int32_t>(viewerState.zoom);
    const std::int32_t newZoom = oldZoom + step;
    if (newZoom < static_cast<std::int32_t>(ZOOM_MIN) ||
        newZoom > static_cast<std::int32_t>(ZOOM_MAX)) {
        return handledWith(0);
    }
    viewerState.zoom = static_cast<std::uint32_t>(newZoom);

    // The source pixel under client x is about position + x * zoom; keep it there.
    const std::int32_t horizontal =
        readScrollPosition(window, SB_HORZ) + (anchorX * oldZoom - anchorX * newZoom);
    const std::int32_t vertical =
        readScrollPosition(window, SB_VERT) + (anchorY * oldZoom - anchorY * newZoom);

    // A bar shown or hidden here runs onSize inside the call, so each field is read only when
    // its call is made.
    setHorzRange(window, viewerState.clientWidth, viewerState.imageWidth, viewerState.zoom);
    setVertRange(window, viewerState.clientHeight, viewerState.imageHeight, viewerState.zoom);
    discardBitmap();
    setScrollPosition(window, SB_HORZ, horizontal);
    setScrollPosition(window, SB_VERT, vertical);
    (void)InvalidateRect(window, nullptr, FALSE); // the next paint builds the ring at the new zoom
    return handledWith(0);
}
