// The window procedure: every message the program handles is one row of this table, searched in
// order; anything else, or a handler that declines, gets default processing.
#include "app/main_window.h"

#include "display/ring_bitmap.h"
#include "navigation/navigation.h"
#include "scan/open_scan.h"

namespace {

// clang-format off
constexpr MessageRow MESSAGE_ROWS[] = {
    // message          handler
    {WM_CREATE,         onCreate},
    {WM_DESTROY,        onDestroy},
    {WM_SIZE,           onSize},
    {WM_PAINT,          paintWindow},
    {WM_VSCROLL,        onVScroll},
    {WM_HSCROLL,        onHScroll},
    {WM_DROPFILES,      onDropFiles},
    {WM_KEYDOWN,        onKeyDown},
    {WM_COMMAND,        onCommand},
    {WM_MOUSEWHEEL,     onMouseWheel},
    {WM_MBUTTONDOWN,    onMiddleDown},
    {WM_MBUTTONUP,      onMiddleUp},
    {WM_MOUSEMOVE,      onMouseMove},
};
// clang-format on
constexpr auto MESSAGE_TABLE = makeTable(MESSAGE_ROWS);
static_assert(MESSAGE_TABLE.codes.size() == 13);

} // namespace

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const std::size_t row = findCode(MESSAGE_TABLE.codes, message);
    if (row != MESSAGE_TABLE.codes.size()) {
        const HandlerResult result = MESSAGE_TABLE.handlers[row](window, message, wParam, lParam);
        if (result.handled) {
            return result.value;
        }
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
