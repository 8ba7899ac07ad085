// Program entry. On Windows the system starts WinMain; on Linux main hands the arguments and the
// icon to our platform layer and opens a real screen first.
#include "app/main_window.h"

#ifdef _WIN32

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    ExitProcess(static_cast<UINT>(runMainWindow(GetModuleHandleA(nullptr))));
}

#else

#include "app/icon_pixels.h"
#include "platform/posix/posix_platform.h"
#include "platform/posix/sdl/sdl_screen.h"

#include <cstdio>
#include <cstring>

static_assert(ICON_SIZE == PROGRAM_ICON_SIZE);

namespace {

const char* const USAGE =
    "usage: dulcivane [FILE]\n"
    "\n"
    "Shows a VELM piano roll scan, named here or dropped onto the window. F1 in the window\n"
    "lists the keys. A file named --help or --version opens as ./--help or ./--version.\n"
    "velm(1) checks, describes and renders scans from the command line.\n";

// Only when it is the whole command line: anything else is a path, as on Windows.
bool answeredAlone(int argc, char** argv) {
    if (argc != 2) {
        return false;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::fputs("dulcivane " DULCIVANE_VERSION "\n", stdout);
        return true;
    }
    if (std::strcmp(argv[1], "--help") == 0) {
        std::fputs(USAGE, stdout);
        return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (answeredAlone(argc, argv)) {
        return 0;
    }
    setCommandLine(argc, argv);
    setProgramIcon(ICON_PIXELS, ICON_SIZE, ICON_SIZE);
    if (!startScreen(sdlScreen())) {
        std::fprintf(stderr, "dulcivane: no display could be opened\n");
        return 1;
    }
    ExitProcess(static_cast<UINT>(runMainWindow(GetModuleHandleA(nullptr))));
}

#endif
