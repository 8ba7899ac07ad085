// One row per key or run of keys. Keys are taken by their layout meaning (SDL_Keycode), as
// virtual-key codes are, except where a key's place matters more than its symbol.
#include "platform/posix/sdl/sdl_keys.h"

namespace {

struct KeyRow {
    SDL_Keycode first;
    SDL_Keycode last; // a run of consecutive SDL codes maps to consecutive virtual keys
    WPARAM firstVirtualKey;
};

// clang-format off
constexpr KeyRow KEY_ROWS[] = {
//   first SDL key     last SDL key      first virtual key
    {SDLK_LEFT,        SDLK_LEFT,        VK_LEFT},        // cursor left
    {SDLK_RIGHT,       SDLK_RIGHT,       VK_RIGHT},       // cursor right
    {SDLK_UP,          SDLK_UP,          VK_UP},          // cursor up
    {SDLK_DOWN,        SDLK_DOWN,        VK_DOWN},        // cursor down
    {SDLK_PAGEUP,      SDLK_PAGEUP,      VK_PRIOR},       // Page Up
    {SDLK_PAGEDOWN,    SDLK_PAGEDOWN,    VK_NEXT},        // Page Down
    {SDLK_HOME,        SDLK_HOME,        VK_HOME},        // Home
    {SDLK_END,         SDLK_END,         VK_END},         // End
    {SDLK_INSERT,      SDLK_INSERT,      VK_INSERT},      // Insert
    {SDLK_DELETE,      SDLK_DELETE,      VK_DELETE},      // Delete
    {SDLK_KP_PLUS,     SDLK_KP_PLUS,     VK_ADD},         // keypad plus: zooms in
    {SDLK_KP_MINUS,    SDLK_KP_MINUS,    VK_SUBTRACT},    // keypad minus: zooms out
    {SDLK_EQUALS,      SDLK_EQUALS,      VK_OEM_PLUS},    // the main keyboard's "=/+" key
    {SDLK_PLUS,        SDLK_PLUS,        VK_OEM_PLUS},    // layouts whose unshifted symbol is "+"
    {SDLK_MINUS,       SDLK_MINUS,       VK_OEM_MINUS},   // the main keyboard's "-" key
    {SDLK_F1,          SDLK_F12,         VK_F1},          // F1 .. F12, consecutive in both
    {SDLK_a,           SDLK_z,           'A'},            // letters: the capital's code
    {SDLK_0,           SDLK_9,           '0'},            // main-keyboard digits
    {SDLK_ESCAPE,      SDLK_ESCAPE,      VK_ESCAPE},      // Escape
    {SDLK_RETURN,      SDLK_RETURN,      VK_RETURN},      // Return
    {SDLK_KP_ENTER,    SDLK_KP_ENTER,    VK_RETURN},      // keypad Enter is Return too
    {SDLK_SPACE,       SDLK_SPACE,       VK_SPACE},       // Space
    {SDLK_TAB,         SDLK_TAB,         VK_TAB},         // Tab
    {SDLK_BACKSPACE,   SDLK_BACKSPACE,   VK_BACK},        // Backspace
    {SDLK_LSHIFT,      SDLK_LSHIFT,      VK_SHIFT},       // either Shift is VK_SHIFT
    {SDLK_RSHIFT,      SDLK_RSHIFT,      VK_SHIFT},
    {SDLK_LCTRL,       SDLK_LCTRL,       VK_CONTROL},     // either Control is VK_CONTROL
    {SDLK_RCTRL,       SDLK_RCTRL,       VK_CONTROL},
    {SDLK_LALT,        SDLK_LALT,        VK_MENU},        // either Alt is VK_MENU
    {SDLK_RALT,        SDLK_RALT,        VK_MENU},
};
// clang-format on

} // namespace

WPARAM virtualKeyOf(SDL_Keycode key) {
    for (const KeyRow& row : KEY_ROWS) {
        if (key >= row.first && key <= row.last) {
            return row.firstVirtualKey + static_cast<WPARAM>(key - row.first);
        }
    }
    return 0;
}
