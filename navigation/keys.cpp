// The key table and the about box, the program's only help (the first title points to F1).
#include "navigation/navigation.h"

#include "app/viewer_state.h"

#if !defined(DULCIVANE_VERSION) || !defined(DULCIVANE_RELEASE_DATE)
#error "the build gives DULCIVANE_VERSION and DULCIVANE_RELEASE_DATE as string literals"
#endif

namespace {

// clang-format off
constexpr const char ABOUT_TEXT[] =
    "Dulcivane " DULCIVANE_VERSION ", released " DULCIVANE_RELEASE_DATE
        ", by the Dulcivane developers\r\n"
    "\r\n"
    "Drop VELM file in window to view.\r\n"
    "\r\n"
    "Scrolling\r\n"
    "  Mouse     : Scroll bars or scroll wheel or drag middle mouse button (wheel)\r\n"
    "  Keyboard : Cursor left, right, up, down, Page up, Page down, Home, End.\r\n"
    "\r\n"
    "Zoom\r\n"
    "  Mouse     : Press and rotate scroll wheel or rotate scroll wheel with CTRL key pressed\r\n"
    "  Keyboard : [ + ] and [ - ] keys on numeric keypad.";
// clang-format on

// The keypad zooms about the window's centre, as it is at the moment of the key.
HandlerResult zoomAboutCentre(HWND window, std::int32_t step) {
    return changeZoom(window, step, static_cast<std::int32_t>(viewerState.clientWidth / 2),
                      static_cast<std::int32_t>(viewerState.clientHeight / 2));
}

// Amounts are screen pixels. Home and End go far beyond any range at any zoom (still within 32
// bits at zoom 4) and let the clamp find the first or last line. Modifiers are not examined.
// clang-format off
constexpr CommandRow KEY_ROWS[] = {
    // key            handler           argument
    {VK_F1,           showAbout,                 0},
    {VK_ADD,          zoomAboutCentre,          -1},
    {VK_SUBTRACT,     zoomAboutCentre,           1},
    {VK_UP,           scrollVertBy,             10},
    {VK_DOWN,         scrollVertBy,            -10},
    {VK_PRIOR,        scrollVertBy,            100},
    {VK_NEXT,         scrollVertBy,           -100},
    {VK_HOME,         scrollVertBy,    100'000'000},
    {VK_END,          scrollVertBy,   -100'000'000},
    {VK_LEFT,         scrollHorzBy,             10},
    {VK_RIGHT,        scrollHorzBy,            -10},
};
// clang-format on
constexpr auto KEY_TABLE = makeTable(KEY_ROWS);
static_assert(KEY_TABLE.codes.size() == 11);

} // namespace

HandlerResult showAbout(HWND window, std::int32_t) {
    (void)MessageBoxA(window, ABOUT_TEXT, "About Dulcivane", MB_ICONINFORMATION); // only OK
    return handledWith(0);
}

// Keys not in the table, the main keyboard's plus and minus among them, get default processing.
HandlerResult onKeyDown(HWND window, UINT, WPARAM wParam, LPARAM) {
    return dispatchCommand(KEY_TABLE, static_cast<UINT>(wParam), window);
}
