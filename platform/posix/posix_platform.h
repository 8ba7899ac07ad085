// What a Linux program does before it calls any service: hand over its arguments and its icon,
// and choose the screen its window appears on.
#pragma once

#include <cstdint>

struct ScreenDriver;

// Rebuilds the command line GetCommandLineA returns: the program name, then each argument,
// separated by one space; an argument holding a space is wrapped in double quotes.
void setCommandLine(int argc, const char* const* argv);

// How many times a view has read zero pages in place of a part of its file that another program
// cut off, since the process started. A reader that must not trust such bytes compares the count
// before and after reading.
long answeredViewFaults();

// The program's icon (resource 1): 0xAARRGGBB, top row first, 32 x 32 (any other size is
// refused). Copied; a window made afterwards shows it, and LoadIconA(module, 1) answers it.
constexpr int PROGRAM_ICON_SIZE = 32;
void setProgramIcon(const std::uint32_t* pixels, int width, int height);

// Opens a screen for the windows made from now on; false when it cannot be opened (the
// screen in use stays). Until a screen is started no window can be made.
bool startScreen(const ScreenDriver* screen);
// Closes the screen in use, if any; windows still open are destroyed first.
void stopScreen();
// The screen with no window at all, driven by a script (platform/posix/headless/headless.h).
const ScreenDriver* headlessScreen();
