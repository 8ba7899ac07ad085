// The window is painted only from the ring bitmap: as wide as the scan at the current zoom (or the
// client area, if wider) and as tall as the client area, its rows reused as a ring so that
// vertical scrolling renders only the rows that come into view.
#include "display/ring_bitmap.h"

#include "app/scroll_ranges.h"
#include "app/viewer_state.h"
#include "display/row_renderer.h"

#include <algorithm>

namespace {

// Made at the size the current zoom, scan and client area call for, and filled from the current
// vertical position. False when the platform refuses it; the next paint tries again.
bool makeRingBitmap(HWND window, HDC context) {
    viewerState.ringWidth =
        std::max(viewerState.imageWidth / viewerState.zoom, viewerState.clientWidth);
    viewerState.ringHeight = viewerState.clientHeight;

    BITMAPINFOHEADER& header = viewerState.bitmapHeader;
    header = BITMAPINFOHEADER{};
    header.biSize = sizeof header;
    header.biWidth = static_cast<LONG>(viewerState.ringWidth);
    header.biHeight = -static_cast<LONG>(viewerState.clientHeight); // row 0 is the top row
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = BI_RGB;

    // A 32-bit BI_RGB description has no colour table, so the header alone is the whole info.
    void* pixels = nullptr;
    viewerState.ringBitmap = CreateDIBSection(context, reinterpret_cast<const BITMAPINFO*>(&header),
                                              DIB_RGB_COLORS, &pixels, nullptr, 0);
    viewerState.ringPixels = static_cast<std::uint32_t*>(pixels);
    if (viewerState.ringBitmap == nullptr) {
        viewerState.ringPixels = nullptr;
        return false;
    }
    const std::int32_t vertical = readScrollPosition(window, SB_VERT);
    renderRows(static_cast<std::uint32_t>(vertical), 0, viewerState.ringHeight,
               viewerState.ringWidth, viewerState.ringHeight, viewerState.imageWidth,
               viewerState.imageHeight, viewerState.zoom, viewerState.ringPixels);
    return true;
}

// Copies the update rectangle from the ring, in two pieces when its rows wrap past the ring's
// last row.
void copyFromRing(HWND window, HDC target, HDC ring, const RECT& update) {
    const std::uint32_t zoom = viewerState.zoom;
    const std::uint32_t ringHeight = viewerState.ringHeight;
    const std::int32_t horizontal = readScrollPosition(window, SB_HORZ);
    const std::int32_t vertical = readScrollPosition(window, SB_VERT);

    const int width = update.right - update.left;
    const int sourceColumn =
        static_cast<int>(static_cast<std::uint32_t>(horizontal) / zoom) + update.left;
    const std::uint32_t screenRow =
        static_cast<std::uint32_t>(vertical) / zoom + static_cast<std::uint32_t>(update.top);
    const int sourceRow = static_cast<int>(screenRow % ringHeight);
    const int rows = update.bottom - update.top;

    const int firstRows = std::min(rows, static_cast<int>(ringHeight) - sourceRow);
    (void)BitBlt(target, update.left, update.top, width, firstRows, ring, sourceColumn, sourceRow,
                 SRCCOPY);
    if (firstRows < rows) {
        (void)BitBlt(target, update.left, update.top + firstRows, width, rows - firstRows, ring,
                     sourceColumn, 0, SRCCOPY);
    }
}

} // namespace

HandlerResult paintWindow(HWND window, UINT, WPARAM, LPARAM) {
    PAINTSTRUCT paint{};
    const HDC context = BeginPaint(window, &paint);

    if (viewerState.ringBitmap != nullptr || makeRingBitmap(window, context)) {
        const HDC ring = CreateCompatibleDC(context);
        const HGDIOBJ previous = SelectObject(ring, viewerState.ringBitmap);
        const RECT& update = paint.rcPaint;
        // A ring of no rows cannot exist on a real platform; the guard keeps the modulo safe.
        if (update.bottom > update.top && viewerState.ringHeight > 0) {
            copyFromRing(window, context, ring, update);
        }
        if (previous != nullptr) {
            (void)SelectObject(ring, previous);
        }
        (void)DeleteDC(ring);
    }

    (void)EndPaint(window, &paint);
    return handledWith(0);
}

void discardBitmap() {
    const HBITMAP bitmap = viewerState.ringBitmap;
    viewerState.ringBitmap = nullptr;
    viewerState.ringPixels = nullptr;
    if (bitmap != nullptr) {
        (void)DeleteObject(bitmap);
    }
}
