// Test driver for the Windows viewer, run under Wine beside it: reads one command a line on
// standard input, acts on the viewer's window with ordinary messages from outside, and answers
// each command with one line, "ok ..." or "error ...". The viewer is never changed; what it shows
// is read back from its window, its scroll bars through the probe hook (probe_hook.cpp).
//
//   start COMMAND LINE        run the viewer with that command line and wait for its window
//   key VK                    post WM_KEYDOWN with the virtual-key code (hex or decimal)
//   wheel TURN KEYS X Y       post WM_MOUSEWHEEL; X, Y in client coordinates, sent as screen ones
//   mdown X Y | mmove X Y | mup X Y   post the middle-button drag messages (client coordinates)
//   vscroll CODE | hscroll CODE       post WM_VSCROLL / WM_HSCROLL with the request code
//   resize W H                set the window's outer size
//   drag BAR OFFSET...        press the thumb of bar 0 (horizontal) or 1 (vertical) with the real
//                             pointer, move it along the bar by each offset from the press point
//                             in turn, and release it
//   drop PATH                 drop the file: WM_DROPFILES with a drop handle made in the viewer
//   squeeze | unsqueeze       take the viewer's address space until no 4 MB of it is free in one
//                             stretch, so that a large heap block is refused, and give it back
//   state                     client size, the bars' style bits and readings, box open, title
//   shot PATH                 write the client area as a binary PPM
//   box                       wait for a message box of the viewer, answer its caption and text
//                             (line breaks as \n), then press its OK button
//   close                     ask the window to close; answers the viewer's exit code
//   quit                      end the driver (a viewer still running is ended too)
#include "tests/windows/driver/probe.h"
#include "tests/windows/driver/real_pointer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr DWORD ROUND_TRIP_MS = 10000;
constexpr int WINDOW_WAIT_MS = 30000;
constexpr int BOX_WAIT_MS = 10000;
constexpr int POLL_MS = 20;
constexpr DWORD DRAG_PAUSE_MS = 80; // lets the bar's own loop take each move before the next

struct Driver {
    PROCESS_INFORMATION viewer{};
    HWND window = nullptr;
    HMODULE hookModule = nullptr;
    HOOKPROC hookProc = nullptr;
    HHOOK hook = nullptr;
    HANDLE probeMapping = nullptr;
    BarProbe* probe = nullptr;
    UINT probeMessage = 0;
    UINT actMessage = 0;
    int probeSerial = 0;
};

Driver driver;

void answer(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

bool viewerRunning() {
    return driver.viewer.hProcess != nullptr &&
           WaitForSingleObject(driver.viewer.hProcess, 0) == WAIT_TIMEOUT;
}

void releaseViewer() {
    if (driver.hook != nullptr) {
        UnhookWindowsHookEx(driver.hook);
        driver.hook = nullptr;
    }
    if (driver.viewer.hProcess != nullptr) {
        if (viewerRunning()) {
            TerminateProcess(driver.viewer.hProcess, 99);
            WaitForSingleObject(driver.viewer.hProcess, 5000);
        }
        CloseHandle(driver.viewer.hProcess);
        CloseHandle(driver.viewer.hThread);
    }
    driver.viewer = PROCESS_INFORMATION{};
    driver.window = nullptr;
}

// A message sent to the viewer returns once its thread has taken it from its queue, which it does
// only after handling what was posted before (or from inside a modal loop).
bool roundTrip() {
    DWORD_PTR result = 0;
    return SendMessageTimeoutA(driver.window, WM_NULL, 0, 0, SMTO_NORMAL, ROUND_TRIP_MS, &result) !=
           0;
}

// Waits until the viewer has handled everything posted so far and has painted what is due.
bool settle() {
    if (!roundTrip() || !roundTrip()) {
        return false;
    }
    // A paint that is due is sent at once; one already under way finishes before the next trip.
    UpdateWindow(driver.window);
    return roundTrip();
}

// The viewer's top-level window of the given class, if it has one yet.
HWND viewerWindow(const char* className) {
    HWND candidate = nullptr;
    while ((candidate = FindWindowExA(nullptr, candidate, className, nullptr)) != nullptr) {
        DWORD process = 0;
        GetWindowThreadProcessId(candidate, &process);
        if (process == driver.viewer.dwProcessId && IsWindowVisible(candidate)) {
            return candidate;
        }
    }
    return nullptr;
}

bool loadProbe() {
    if (driver.hookProc != nullptr) {
        return true;
    }
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return false;
    }
    char* slash = std::strrchr(path, '\\');
    if (slash == nullptr) {
        return false;
    }
    std::strcpy(slash + 1, "probe_hook.dll");
    driver.hookModule = LoadLibraryA(path);
    if (driver.hookModule == nullptr) {
        return false;
    }
    driver.hookProc = reinterpret_cast<HOOKPROC>(
        reinterpret_cast<void*>(GetProcAddress(driver.hookModule, PROBE_HOOK_EXPORT)));
    driver.probeMapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                             sizeof(BarProbe), PROBE_MAPPING_NAME);
    if (driver.hookProc == nullptr || driver.probeMapping == nullptr) {
        return false;
    }
    driver.probe = static_cast<BarProbe*>(
        MapViewOfFile(driver.probeMapping, FILE_MAP_WRITE, 0, 0, sizeof(BarProbe)));
    driver.probeMessage = RegisterWindowMessageA(PROBE_MESSAGE_NAME);
    driver.actMessage = RegisterWindowMessageA(ACT_MESSAGE_NAME);
    return driver.probe != nullptr && driver.probeMessage != 0 && driver.actMessage != 0;
}

std::string start(const char* commandLine) {
    releaseViewer();
    if (!loadProbe()) {
        return "error the probe hook could not be loaded";
    }
    std::string line = commandLine;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &driver.viewer)) {
        driver.viewer = PROCESS_INFORMATION{};
        return "error CreateProcessA failed with " + std::to_string(GetLastError());
    }
    for (int waited = 0; waited < WINDOW_WAIT_MS && driver.window == nullptr; waited += POLL_MS) {
        driver.window = viewerWindow("DIREZARARA");
        if (driver.window == nullptr) {
            if (!viewerRunning()) {
                return "error the viewer ended before it showed a window";
            }
            Sleep(POLL_MS);
        }
    }
    if (driver.window == nullptr) {
        return "error no window of class DIREZARARA appeared";
    }
    driver.hook = SetWindowsHookExA(WH_CALLWNDPROC, driver.hookProc, driver.hookModule,
                                    driver.viewer.dwThreadId);
    return driver.hook != nullptr ? "ok" : "error the probe hook could not be set";
}

bool readBars(BarReading (&bars)[2]) {
    const int serial = ++driver.probeSerial;
    DWORD_PTR result = 0;
    if (SendMessageTimeoutA(driver.window, driver.probeMessage, static_cast<WPARAM>(serial), 0,
                            SMTO_NORMAL, ROUND_TRIP_MS, &result) == 0 ||
        driver.probe->serial != serial) {
        return false;
    }
    bars[0] = driver.probe->bars[0];
    bars[1] = driver.probe->bars[1];
    return true;
}

std::string state() {
    if (!settle()) {
        return "error the viewer did not answer";
    }
    BarReading bars[2];
    if (!readBars(bars)) {
        return "error the probe hook did not answer";
    }
    RECT client{};
    GetClientRect(driver.window, &client);
    const LONG style = GetWindowLongA(driver.window, GWL_STYLE);
    char title[1024] = "";
    GetWindowTextA(driver.window, title, sizeof title);
    char text[1400];
    std::snprintf(text, sizeof text, "ok %ld %ld %d %d %d %d %d %d %d %d %d %d %d %d %d %s",
                  client.right, client.bottom, (style & WS_HSCROLL) != 0 ? 1 : 0,
                  (style & WS_VSCROLL) != 0 ? 1 : 0, bars[0].read, bars[0].minimum, bars[0].maximum,
                  bars[0].page, bars[0].position, bars[1].read, bars[1].minimum, bars[1].maximum,
                  bars[1].page, bars[1].position, viewerWindow("#32770") != nullptr ? 1 : 0, title);
    return text;
}

std::string shot(const char* path) {
    if (!settle()) {
        return "error the viewer did not answer";
    }
    RECT client{};
    GetClientRect(driver.window, &client);
    const int width = client.right;
    const int height = client.bottom;
    if (width <= 0 || height <= 0) {
        return "error the client area is empty";
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    const HDC source = GetDC(driver.window);
    void* bits = nullptr;
    const HBITMAP bitmap = CreateDIBSection(source, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HDC memory = CreateCompatibleDC(source);
    const HGDIOBJ previous = bitmap != nullptr ? SelectObject(memory, bitmap) : nullptr;
    const bool copied =
        bitmap != nullptr && BitBlt(memory, 0, 0, width, height, source, 0, 0, SRCCOPY) != 0;
    GdiFlush();
    bool written = false;
    if (copied) {
        if (FILE* file = std::fopen(path, "wb")) {
            std::fprintf(file, "P6\n%d %d\n255\n", width, height);
            const auto* pixels = static_cast<const DWORD*>(bits);
            std::string row(static_cast<std::size_t>(width) * 3, '\0');
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    const DWORD pixel = pixels[static_cast<std::size_t>(y) * width + x];
                    row[x * 3] = static_cast<char>(pixel >> 16);
                    row[x * 3 + 1] = static_cast<char>(pixel >> 8);
                    row[x * 3 + 2] = static_cast<char>(pixel);
                }
                std::fwrite(row.data(), 1, row.size(), file);
            }
            written = std::fclose(file) == 0;
        }
    }
    if (previous != nullptr) {
        SelectObject(memory, previous);
    }
    DeleteDC(memory);
    if (bitmap != nullptr) {
        DeleteObject(bitmap);
    }
    ReleaseDC(driver.window, source);
    if (!written) {
        return "error the client area could not be read or written";
    }
    return "ok " + std::to_string(width) + " " + std::to_string(height);
}

std::string escaped(const char* text) {
    std::string out;
    for (const char* at = text; *at != '\0'; ++at) {
        if (*at == '\r') {
            continue;
        }
        if (*at == '\n') {
            out += "\\n";
        } else {
            out += *at;
        }
    }
    return out;
}

// The caption and text of the viewer's message box; the text is the dialog's static control
// 0xFFFF, as in every message box.
std::string box() {
    HWND dialog = nullptr;
    for (int waited = 0; waited < BOX_WAIT_MS; waited += POLL_MS) {
        dialog = viewerWindow("#32770");
        if (dialog != nullptr) {
            break;
        }
        Sleep(POLL_MS);
    }
    if (dialog == nullptr) {
        return "error no message box appeared";
    }
    if (!settle()) {
        return "error the viewer did not answer";
    }
    char caption[256] = "";
    char text[2048] = "";
    GetWindowTextA(dialog, caption, sizeof caption);
    const HWND label = GetDlgItem(dialog, 0xFFFF);
    if (label != nullptr) {
        GetWindowTextA(label, text, sizeof text);
    }
    const HWND button = GetDlgItem(dialog, IDOK);
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(button));
    for (int waited = 0; waited < BOX_WAIT_MS && IsWindow(dialog); waited += POLL_MS) {
        Sleep(POLL_MS);
    }
    if (IsWindow(dialog)) {
        return "error the message box did not close";
    }
    return "ok " + escaped(caption) + "\t" + escaped(text);
}

std::string closeViewer() {
    PostMessageA(driver.window, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(driver.viewer.hProcess, 10000) != WAIT_OBJECT_0) {
        releaseViewer();
        return "error the viewer did not end after WM_CLOSE";
    }
    DWORD code = 0;
    GetExitCodeProcess(driver.viewer.hProcess, &code);
    releaseViewer();
    return "ok " + std::to_string(code);
}

// Has the hook inside the viewer do an act; true once it reports it done.
bool act(Act what) {
    driver.probe->acted = -1;
    DWORD_PTR result = 0;
    return SendMessageTimeoutA(driver.window, driver.actMessage, static_cast<WPARAM>(what), 0,
                               SMTO_NORMAL, ROUND_TRIP_MS, &result) != 0 &&
           driver.probe->acted == 1;
}

std::string drag(int bar, const char* offsets) {
    if ((bar != SB_HORZ && bar != SB_VERT) || !act(ACT_FIND_THUMBS)) {
        return "error the thumbs could not be found";
    }
    const POINT press = driver.probe->thumbs[bar];
    if (press.x < 0) {
        return "error that bar has no thumb";
    }
    pointerTo(press);
    Sleep(DRAG_PAUSE_MS);
    pointerTo(press, MOUSEEVENTF_LEFTDOWN);
    POINT at = press;
    for (const char* next = offsets; *next != '\0';) {
        char* end = nullptr;
        const long offset = std::strtol(next, &end, 10);
        if (end == next) {
            break;
        }
        next = end;
        Sleep(DRAG_PAUSE_MS);
        at = press;
        (bar == SB_VERT ? at.y : at.x) += static_cast<LONG>(offset);
        pointerTo(at);
    }
    Sleep(DRAG_PAUSE_MS);
    pointerTo(at, MOUSEEVENTF_LEFTUP);
    return settle() ? "ok" : "error the viewer did not answer";
}

std::string drop(const char* path) {
    if (std::strlen(path) >= sizeof driver.probe->path) {
        return "error the path is too long for the drop";
    }
    std::strcpy(driver.probe->path, path);
    return act(ACT_DROP) ? "ok" : "error the drop handle could not be made";
}

LPARAM clientPoint(int x, int y) {
    return MAKELPARAM(static_cast<WORD>(static_cast<short>(x)),
                      static_cast<WORD>(static_cast<short>(y)));
}

std::string post(UINT message, WPARAM wParam, LPARAM lParam) {
    return PostMessageA(driver.window, message, wParam, lParam) ? "ok"
                                                                : "error PostMessageA failed";
}

// One command line; its answer.
std::string run(char* line) {
    char* rest = std::strchr(line, ' ');
    if (rest != nullptr) {
        *rest++ = '\0';
    } else {
        rest = line + std::strlen(line);
    }
    const std::string command = line;
    if (command == "start") {
        return start(rest);
    }
    if (command == "quit") {
        releaseViewer();
        return "ok";
    }
    if (driver.window == nullptr || !viewerRunning()) {
        return "error no viewer is running";
    }
    long a = 0;
    long b = 0;
    long c = 0;
    long d = 0;
    const int count = std::sscanf(rest, "%li %li %li %li", &a, &b, &c, &d);
    const int x = static_cast<int>(a);
    const int y = static_cast<int>(b);
    if (command == "state") {
        return state();
    }
    if (command == "shot") {
        return shot(rest);
    }
    if (command == "box") {
        return box();
    }
    if (command == "close") {
        return closeViewer();
    }
    if (command == "drag" && count >= 2) {
        char* offsets = rest;
        std::strtol(rest, &offsets, 10);
        return drag(x, offsets);
    }
    if (command == "drop") {
        return drop(rest);
    }
    if (command == "squeeze") {
        return act(ACT_SQUEEZE) ? "ok" : "error nothing could be taken";
    }
    if (command == "unsqueeze") {
        return act(ACT_UNSQUEEZE) ? "ok" : "error";
    }
    if (command == "key" && count == 1) {
        const UINT scanCode = MapVirtualKeyA(static_cast<UINT>(a), MAPVK_VK_TO_VSC);
        return post(WM_KEYDOWN, static_cast<WPARAM>(a), static_cast<LPARAM>(scanCode << 16 | 1));
    }
    if (command == "wheel" && count == 4) {
        POINT screen{static_cast<LONG>(c), static_cast<LONG>(d)};
        ClientToScreen(driver.window, &screen);
        const WPARAM keysAndTurn =
            MAKEWPARAM(static_cast<WORD>(b), static_cast<WORD>(static_cast<short>(a)));
        return post(WM_MOUSEWHEEL, keysAndTurn, clientPoint(screen.x, screen.y));
    }
    if (command == "mdown" && count == 2) {
        return post(WM_MBUTTONDOWN, MK_MBUTTON, clientPoint(x, y));
    }
    if (command == "mmove" && count == 2) {
        return post(WM_MOUSEMOVE, MK_MBUTTON, clientPoint(x, y));
    }
    if (command == "mup" && count == 2) {
        return post(WM_MBUTTONUP, 0, clientPoint(x, y));
    }
    if (command == "vscroll" && count == 1) {
        return post(WM_VSCROLL, static_cast<WPARAM>(a), 0);
    }
    if (command == "hscroll" && count == 1) {
        return post(WM_HSCROLL, static_cast<WPARAM>(a), 0);
    }
    if (command == "resize" && count == 2) {
        return SetWindowPos(driver.window, nullptr, 0, 0, x, y,
                            SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE)
                   ? "ok"
                   : "error SetWindowPos failed";
    }
    return "error unknown command or wrong arguments: " + command;
}

} // namespace

int main() {
    char line[4096];
    while (std::fgets(line, sizeof line, stdin) != nullptr) {
        std::size_t length = std::strlen(line);
        while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r')) {
            line[--length] = '\0';
        }
        const bool quitting = std::strncmp(line, "quit", 4) == 0;
        answer(run(line));
        if (quitting) {
            break;
        }
    }
    releaseViewer();
    return 0;
}
