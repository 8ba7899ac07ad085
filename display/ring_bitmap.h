// The ring bitmap the window is painted from, and painting.
#pragma once

#include "app/dispatch.h"

HandlerResult paintWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Takes the bitmap out of the state, then deletes it; nothing when there is none.
void discardBitmap();
