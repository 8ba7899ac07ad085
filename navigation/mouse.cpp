// The wheel (scrolling, or zooming with Ctrl or the wheel button held) and the middle-button drag.
#include "navigation/navigation.h"

#include "app/viewer_state.h"

HandlerResult onMouseWheel(HWND window, UINT, WPARAM wParam, LPARAM lParam) {
    const UINT keyState = lowWord(wParam);
    const std::int32_t turn = signedHighWord(wParam); // positive when turned away from the user
    if ((keyState & (MK_CONTROL | MK_MBUTTON)) == 0) {
        // The whole turn counts as screen pixels; Shift makes no difference.
        return scrollVertBy(window, turn);
    }
    // One step per message, however large its turn; the pointer comes in screen coordinates and
    // may lie outside the client area, which still anchors there.
    const std::uintptr_t where = static_cast<std::uintptr_t>(lParam);
    POINT anchor{signedLowWord(where), signedHighWord(where)};
    (void)ScreenToClient(window, &anchor);
    return changeZoom(window, turn >= 0 ? -1 : 1, anchor.x, anchor.y);
}

HandlerResult onMiddleDown(HWND window, UINT, WPARAM, LPARAM lParam) {
    (void)SetCapture(window);
    const std::uintptr_t where = static_cast<std::uintptr_t>(lParam);
    viewerState.dragLastX = signedLowWord(where);
    viewerState.dragLastY = signedHighWord(where);
    // A second press keeps the cursor it replaced, the hand if the first drag's is still shown.
    viewerState.savedCursor = SetCursor(LoadCursorA(nullptr, IDC_HAND));
    viewerState.dragging += 1;
    return handledWith(0);
}

HandlerResult onMiddleUp(HWND, UINT, WPARAM, LPARAM) {
    (void)ReleaseCapture();
    // A release without a press in the window (pressed elsewhere, released over it) has no cursor
    // to give back; restoring the null one would hide the pointer.
    if (viewerState.dragging != 0) {
        (void)SetCursor(viewerState.savedCursor);
    }
    viewerState.dragging = 0;
    return handledWith(0);
}

// Tests only dragging, not the button: a release taken away with the capture leaves the drag on
// until the next middle-button release.
HandlerResult onMouseMove(HWND window, UINT, WPARAM, LPARAM lParam) {
    if (viewerState.dragging == 0) {
        return handledWith(0);
    }
    // Signed: while captured the pointer may be left of or above the window.
    const std::uintptr_t where = static_cast<std::uintptr_t>(lParam);
    const std::int32_t x = signedLowWord(where);
    const std::int32_t y = signedHighWord(where);
    const std::int32_t dx = x - viewerState.dragLastX;
    viewerState.dragLastX = x;
    (void)scrollHorzBy(window, dx);
    // Read after the horizontal move: its paint runs inside it.
    const std::int32_t dy = y - viewerState.dragLastY;
    viewerState.dragLastY = y;
    (void)scrollVertBy(window, dy);
    return handledWith(0);
}
