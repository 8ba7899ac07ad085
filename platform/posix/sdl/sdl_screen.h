// A real window through SDL2: the screen the Linux viewer uses. SDL stays behind this header;
// the core reaches it only through the ScreenDriver it returns.
#pragma once

#include "platform/posix/screen_driver.h"

const ScreenDriver* sdlScreen();
