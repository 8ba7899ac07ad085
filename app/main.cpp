// Program entry. On Windows the system starts WinMain; on Linux main hands the arguments and the
// icon to our platform layer and opens a real display first.
#include "app/main_window.h"

#ifdef _WIN32

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    ExitProcess(static_cast<UINT>(runMainWindow(GetModuleHandleA(nullptr))));
}

#else

#include "app/icon_pixels.h"
#include "platform/posix/posix_platform.h"
#include "platform/posix/sdl/sdl_display.h"

#include <cstdio>

static_assert(ICON_SIZE == PROGRAM_ICON_SIZE);

int main(int argc, char** argv) {
    setCommandLine(argc, argv);
    setProgramIcon(ICON_PIXELS, ICON_SIZE, ICON_SIZE);
    if (!startDisplay(sdlDisplay())) {
        std::fprintf(stderr, "dulcivane: no display could be opened\n");
        return 1;
    }
    ExitProcess(static_cast<UINT>(runMainWindow(GetModuleHandleA(nullptr))));
}

#endif
