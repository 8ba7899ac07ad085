// A real window through SDL2: the display the Linux viewer uses. SDL stays behind this header;
// the core reaches it only through the DisplayDriver it returns.
#pragma once

#include "platform/posix/display_driver.h"

const DisplayDriver* sdlDisplay();
