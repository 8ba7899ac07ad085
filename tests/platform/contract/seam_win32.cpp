// The contract tests' seam on Windows (and Wine): input as the user would give it, through
// SendInput, and read-back through the window's own device context.
#include "tests/platform/contract/contract_seam.h"
#include "tests/windows/driver/real_pointer.h"

#include <string>

#include <shlobj.h>

namespace seam {
namespace {

constexpr DWORD BOX_WAIT_MS = 10000;
constexpr DWORD SETTLE_MS = 50;     // a quiet queue for this long counts as idle
constexpr DWORD DRAG_PAUSE_MS = 60; // lets the bar's own loop take each move before the next

HWND played = nullptr;
bool quitSeen = false;
WPARAM quitCode = 0;

// Delivers everything that is due until the queue has stayed quiet for a moment.
void pumpIdle() {
    for (;;) {
        MSG message{};
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                quitSeen = true;
                quitCode = message.wParam;
                continue;
            }
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        if (MsgWaitForMultipleObjects(0, nullptr, FALSE, SETTLE_MS, QS_ALLINPUT) == WAIT_TIMEOUT) {
            return;
        }
    }
}

BOOL CALLBACK destroyOne(HWND window, LPARAM) {
    DestroyWindow(window);
    return TRUE;
}

POINT toScreen(int x, int y) {
    POINT point{x, y};
    ClientToScreen(played, &point);
    return point;
}

void send(INPUT input) {
    SendInput(1, &input, sizeof input);
}

void button(DWORD flags, DWORD data = 0) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    input.mi.mouseData = data;
    send(input);
}

void key(WPARAM virtualKey, bool up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = static_cast<WORD>(virtualKey);
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyA(static_cast<UINT>(virtualKey), 0));
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    send(input);
}

struct Drag {
    POINT press;
    int bar;
    std::vector<int> offsets;
};

DWORD WINAPI playDrag(LPVOID argument) {
    const Drag& drag = *static_cast<const Drag*>(argument);
    POINT at = drag.press;
    pointerTo(at);
    Sleep(DRAG_PAUSE_MS);
    button(MOUSEEVENTF_LEFTDOWN);
    for (const int offset : drag.offsets) {
        Sleep(DRAG_PAUSE_MS);
        at = drag.press;
        (drag.bar == SB_VERT ? at.y : at.x) += offset;
        pointerTo(at);
    }
    Sleep(DRAG_PAUSE_MS);
    button(MOUSEEVENTF_LEFTUP);
    return 0;
}

// Delivers messages while a helper thread gives input, until it has given all of it.
void pumpWhile(HANDLE thread) {
    while (MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) {
        MSG message{};
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
    CloseHandle(thread);
    pumpIdle();
}

HANDLE boxThread = nullptr;
std::string boxText;

// A message box of this process, once it is up.
HWND findBox() {
    HWND candidate = nullptr;
    while ((candidate = FindWindowExA(nullptr, candidate, "#32770", nullptr)) != nullptr) {
        DWORD process = 0;
        GetWindowThreadProcessId(candidate, &process);
        if (process == GetCurrentProcessId() && IsWindowVisible(candidate)) {
            return candidate;
        }
    }
    return nullptr;
}

// The box's text is its static control 0xFFFF, as in every message box.
DWORD WINAPI answerBox(LPVOID) {
    for (DWORD waited = 0; waited < BOX_WAIT_MS; waited += 20) {
        if (const HWND box = findBox()) {
            // A user answers only once the box's loop has painted what was due.
            const HWND owner = GetWindow(box, GW_OWNER);
            for (; owner != nullptr && GetUpdateRect(owner, nullptr, FALSE) && waited < BOX_WAIT_MS;
                 waited += 20) {
                Sleep(20);
            }
            char text[1024] = "";
            GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
            boxText = text;
            PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            return 0;
        }
        Sleep(20);
    }
    return 1;
}

} // namespace

void setUp() {
    played = nullptr;
    quitSeen = false;
}

void tearDown() {
    EnumThreadWindows(GetCurrentThreadId(), destroyOne, 0);
    MSG message{};
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    }
    played = nullptr;
}

bool underWine() {
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

Size clientSize(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    return {client.right, client.bottom};
}

int barThickness() {
    return GetSystemMetrics(SM_CXVSCROLL);
}

bool barShown(HWND window, int bar) {
    const LONG style = GetWindowLongA(window, GWL_STYLE);
    return (style & (bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL)) != 0;
}

std::uint32_t pixel(HWND window, int x, int y) {
    const HDC context = GetDC(window);
    const COLORREF colour = GetPixel(context, x, y);
    ReleaseDC(window, context);
    return static_cast<std::uint32_t>(GetRValue(colour)) << 16 |
           static_cast<std::uint32_t>(GetGValue(colour)) << 8 | GetBValue(colour);
}

std::vector<std::uint32_t> clientPixels(HWND window) {
    const Size size = clientSize(window);
    BITMAPINFO info{};
    info.bmiHeader = {
        sizeof(BITMAPINFOHEADER), size.width, -size.height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    const HDC source = GetDC(window);
    void* bits = nullptr;
    const HBITMAP bitmap = CreateDIBSection(source, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    std::vector<std::uint32_t> pixels;
    if (bitmap != nullptr) {
        const HDC memory = CreateCompatibleDC(source);
        const HGDIOBJ previous = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, size.width, size.height, source, 0, 0, SRCCOPY);
        GdiFlush();
        const auto* first = static_cast<const std::uint32_t*>(bits);
        pixels.assign(first, first + size.width * size.height);
        for (std::uint32_t& value : pixels) {
            value &= 0xFFFFFF;
        }
        SelectObject(memory, previous);
        DeleteDC(memory);
        DeleteObject(bitmap);
    }
    ReleaseDC(window, source);
    return pixels;
}

HCURSOR shownCursor() {
    return GetCursor();
}

int play(HWND window, const std::vector<Step>& steps) {
    played = window;
    SetForegroundWindow(window);
    for (const Step& step : steps) {
        pumpIdle();
        if (quitSeen) {
            break;
        }
        step();
    }
    pumpIdle();
    if (!quitSeen) {
        PostMessageA(window, WM_CLOSE, 0, 0);
        MSG message{};
        while (GetMessageA(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        quitCode = message.wParam;
    }
    quitSeen = false;
    return static_cast<int>(quitCode);
}

void keyDown(WPARAM virtualKey, bool) {
    // A second press without a release is an auto-repeat: the key was down already.
    key(virtualKey, false);
}

void keyUp(WPARAM virtualKey) {
    key(virtualKey, true);
}

void altKey(WPARAM virtualKey) {
    key(VK_MENU, false);
    key(virtualKey, false);
    key(virtualKey, true);
    key(VK_MENU, true);
}

void wheel(int delta, int x, int y, WORD keys) {
    pointerTo(toScreen(x, y));
    if ((keys & MK_CONTROL) != 0) {
        key(VK_CONTROL, false);
    }
    if ((keys & MK_SHIFT) != 0) {
        key(VK_SHIFT, false);
    }
    button(MOUSEEVENTF_WHEEL, static_cast<DWORD>(delta));
    if ((keys & MK_SHIFT) != 0) {
        key(VK_SHIFT, true);
    }
    if ((keys & MK_CONTROL) != 0) {
        key(VK_CONTROL, true);
    }
}

// Pointer input goes to the window that is under it or holds the capture when it is queued, so
// each is delivered before the next is given, as a user's hand would.
void middlePress(int x, int y) {
    pointerTo(toScreen(x, y), MOUSEEVENTF_MIDDLEDOWN);
    pumpIdle();
}

void middleMove(int x, int y) {
    pointerTo(toScreen(x, y));
    pumpIdle();
}

void middleRelease(int x, int y) {
    pointerTo(toScreen(x, y), MOUSEEVENTF_MIDDLEUP);
    pumpIdle();
}

void moveTo(int x, int y) {
    pointerTo(toScreen(x, y));
    pumpIdle();
}

void dragThumb(int bar, const std::vector<int>& offsets) {
    SCROLLBARINFO info{};
    info.cbSize = sizeof info;
    if (!GetScrollBarInfo(played, bar == SB_VERT ? OBJID_VSCROLL : OBJID_HSCROLL, &info)) {
        return;
    }
    const RECT& area = info.rcScrollBar;
    const int along = (info.xyThumbTop + info.xyThumbBottom) / 2;
    Drag drag{bar == SB_VERT ? POINT{(area.left + area.right) / 2, area.top + along}
                             : POINT{area.left + along, (area.top + area.bottom) / 2},
              bar, offsets};
    pumpWhile(CreateThread(nullptr, 0, playDrag, &drag, 0, nullptr));
}

void resizeBy(int dx, int dy) {
    RECT outer{};
    GetWindowRect(played, &outer);
    SetWindowPos(played, nullptr, 0, 0, outer.right - outer.left + dx,
                 outer.bottom - outer.top + dy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void minimise() {
    ShowWindow(played, SW_MINIMIZE);
}

void restore() {
    ShowWindow(played, SW_RESTORE);
}

// A drop handle is global memory holding a DROPFILES record and then the paths, each
// zero-terminated, with one more zero after the last.
void drop(const std::vector<std::string>& paths) {
    std::string names;
    for (const std::string& path : paths) {
        names += path;
        names += '\0';
    }
    names += '\0';
    const HGLOBAL memory =
        GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + names.size());
    auto* files = static_cast<DROPFILES*>(GlobalLock(memory));
    files->pFiles = sizeof(DROPFILES);
    files->pt = POINT{10, 10};
    files->fNC = FALSE;
    files->fWide = FALSE;
    names.copy(reinterpret_cast<char*>(files + 1), names.size());
    GlobalUnlock(memory);
    PostMessageA(played, WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0);
}

void answerNextBox() {
    boxText.clear();
    boxThread = CreateThread(nullptr, 0, answerBox, nullptr, 0, nullptr);
}

std::string lastBoxText() {
    if (boxThread != nullptr) {
        WaitForSingleObject(boxThread, BOX_WAIT_MS);
        CloseHandle(boxThread);
        boxThread = nullptr;
    }
    return boxText;
}

} // namespace seam
