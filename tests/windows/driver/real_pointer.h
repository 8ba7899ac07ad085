// The real pointer for Windows test programs: moves through SendInput, as a user's hand would.
#pragma once

#include <windows.h>

// Moves the pointer to a screen point, pressing or releasing buttons there: absolute
// coordinates are 0 .. 65535 across the screen, rounded up so that scaling them back lands on
// the pixel itself.
inline void pointerTo(POINT screen, DWORD buttons = 0) {
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = (screen.x * 65536 + width - 1) / width;
    input.mi.dy = (screen.y * 65536 + height - 1) / height;
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | buttons;
    SendInput(1, &input, sizeof input);
}
