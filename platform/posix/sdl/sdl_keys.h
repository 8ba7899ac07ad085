// SDL's key codes to the program's virtual-key codes: the one table, private to this folder.
#pragma once

#include "platform/win32_api.h"

#include <SDL.h>

// The virtual-key code of an SDL key, 0 for a key the program has no code for.
WPARAM virtualKeyOf(SDL_Keycode key);
