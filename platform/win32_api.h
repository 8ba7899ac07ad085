// The one header through which the program reaches window, drawing and kernel services.
// On Windows it is the system's own; elsewhere it declares our implementation of exactly the
// subset the program uses, with the same names, field order and widths.
#pragma once

#ifdef _WIN32

#include <windows.h>

#include <shellapi.h>

#else

#include <cstddef>
#include <cstdint>

// ---- Scalar types -------------------------------------------------------------------------

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using UINT = std::uint32_t;
using INT = std::int32_t;
using BOOL = std::int32_t;
using ATOM = WORD;
using SIZE_T = std::size_t;
using WPARAM = std::uintptr_t; // wide enough to carry an address
using LPARAM = std::intptr_t;  // likewise
using LRESULT = std::intptr_t;
using COLORREF = DWORD;
using CHAR = char;
using LPSTR = char*;
using LPCSTR = const char*;
using LPVOID = void*;
using LPCVOID = const void*;

constexpr BOOL FALSE = 0;
constexpr BOOL TRUE = 1;

// ---- Handles: opaque pointers; every null handle means "none" ----------------------------

using HANDLE = void*;
using HGDIOBJ = void*;
struct PlatformWindow;
struct PlatformModule;
struct PlatformIcon;
struct PlatformCursor;
struct PlatformBrush;
struct PlatformMenu;
struct PlatformDeviceContext;
struct PlatformBitmap;
struct PlatformRegion;
struct PlatformDrop;
struct PlatformSecurity;
using HWND = PlatformWindow*;
using HINSTANCE = PlatformModule*;
using HMODULE = PlatformModule*;
using HICON = PlatformIcon*;
using HCURSOR = PlatformCursor*;
using HBRUSH = PlatformBrush*;
using HMENU = PlatformMenu*;
using HDC = PlatformDeviceContext*;
using HBITMAP = PlatformBitmap*;
using HRGN = PlatformRegion*;
using HDROP = PlatformDrop*;
using LPSECURITY_ATTRIBUTES = PlatformSecurity*;

// The value CreateFileA returns on failure (all bits set, never a real handle).
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));

// An integer resource name (icon 1, IDC_ARROW) carried in a string pointer.
inline LPSTR MAKEINTRESOURCEA(WORD id) {
    return reinterpret_cast<LPSTR>(static_cast<std::uintptr_t>(id));
}
#define IDC_ARROW MAKEINTRESOURCEA(32512)
#define IDC_HAND MAKEINTRESOURCEA(32649)

#define CALLBACK
#define WINAPI
using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

// ---- Records ------------------------------------------------------------------------------

struct POINT {
    LONG x;
    LONG y;
};

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

struct WNDCLASSEXA {
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
    HICON hIconSm;
};

struct SCROLLINFO {
    UINT cbSize;
    UINT fMask;
    int nMin;
    int nMax;
    UINT nPage;
    int nPos;
    int nTrackPos;
};

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};

struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};

// ---- Constants ----------------------------------------------------------------------------

// Messages.
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_HSCROLL = 0x0114;
constexpr UINT WM_VSCROLL = 0x0115;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_DROPFILES = 0x0233;

// WM_SIZE types.
constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;
constexpr WPARAM SIZE_MAXIMIZED = 2;

// Class and window styles.
constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_EX_ACCEPTFILES = 0x00000010;
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);

// Scroll bars and their requests.
constexpr int SB_HORZ = 0;
constexpr int SB_VERT = 1;
constexpr int SB_LINEUP = 0;
constexpr int SB_LINELEFT = 0;
constexpr int SB_LINEDOWN = 1;
constexpr int SB_LINERIGHT = 1;
constexpr int SB_PAGEUP = 2;
constexpr int SB_PAGELEFT = 2;
constexpr int SB_PAGEDOWN = 3;
constexpr int SB_PAGERIGHT = 3;
constexpr int SB_THUMBPOSITION = 4;
constexpr int SB_THUMBTRACK = 5;
constexpr int SB_TOP = 6;
constexpr int SB_BOTTOM = 7;
constexpr int SB_ENDSCROLL = 8;
constexpr UINT SIF_RANGE = 0x0001;
constexpr UINT SIF_PAGE = 0x0002;
constexpr UINT SIF_POS = 0x0004;
constexpr UINT SIF_TRACKPOS = 0x0010;
constexpr UINT SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;
constexpr UINT SW_INVALIDATE = 0x0002;
// What ScrollWindowEx returns: the kind of area it uncovered (0 on failure).
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;

// Message boxes.
constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_ICONINFORMATION = 0x00000040;
constexpr int IDOK = 1;

// Key state carried by mouse messages.
constexpr WORD MK_LBUTTON = 0x0001;
constexpr WORD MK_RBUTTON = 0x0002;
constexpr WORD MK_SHIFT = 0x0004;
constexpr WORD MK_CONTROL = 0x0008;
constexpr WORD MK_MBUTTON = 0x0010;
constexpr int WHEEL_DELTA = 120;

// Virtual-key codes.
constexpr WPARAM VK_BACK = 0x08;
constexpr WPARAM VK_TAB = 0x09;
constexpr WPARAM VK_RETURN = 0x0D;
constexpr WPARAM VK_SHIFT = 0x10;
constexpr WPARAM VK_CONTROL = 0x11;
constexpr WPARAM VK_MENU = 0x12;
constexpr WPARAM VK_ESCAPE = 0x1B;
constexpr WPARAM VK_SPACE = 0x20;
constexpr WPARAM VK_PRIOR = 0x21;
constexpr WPARAM VK_NEXT = 0x22;
constexpr WPARAM VK_END = 0x23;
constexpr WPARAM VK_HOME = 0x24;
constexpr WPARAM VK_LEFT = 0x25;
constexpr WPARAM VK_UP = 0x26;
constexpr WPARAM VK_RIGHT = 0x27;
constexpr WPARAM VK_DOWN = 0x28;
constexpr WPARAM VK_INSERT = 0x2D;
constexpr WPARAM VK_DELETE = 0x2E;
constexpr WPARAM VK_ADD = 0x6B;
constexpr WPARAM VK_SUBTRACT = 0x6D;
constexpr WPARAM VK_F1 = 0x70;
constexpr WPARAM VK_F10 = 0x79;
constexpr WPARAM VK_OEM_PLUS = 0xBB;
constexpr WPARAM VK_OEM_MINUS = 0xBD;

// Drawing.
constexpr DWORD BI_RGB = 0;
constexpr UINT DIB_RGB_COLORS = 0;
constexpr DWORD SRCCOPY = 0x00CC0020;

// Files and memory.
constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD FILE_SHARE_READ = 0x00000001;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD PAGE_READONLY = 0x02;
constexpr DWORD FILE_MAP_READ = 0x0004;
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFFu;
constexpr DWORD HEAP_ZERO_MEMORY = 0x00000008;

// ---- Window user interface ----------------------------------------------------------------

// Registers a class; non-zero on success, 0 when the size is wrong or the name is taken.
ATOM RegisterClassExA(const WNDCLASSEXA* windowClass);
// Creates a top-level window of a registered class. WM_CREATE and then, for a visible window,
// the first WM_SIZE reach the window procedure inside the call. Null on failure.
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID createData);
// Default processing: WM_CLOSE destroys the window (WM_DESTROY inside the call); WM_PAINT takes
// the update area as BeginPaint and EndPaint would, so an unpainted window is not asked again;
// every other message does nothing. Returns 0.
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL DestroyWindow(HWND window);
// Next message of the thread, in this order: posted messages, then input, then WM_PAINT while
// an update area is due (never for a minimised window), else waits. Returns 0 for WM_QUIT,
// 1 otherwise. The window and filter arguments are ignored: every message of the thread comes.
// Input that the window system answers itself (resizing, closing, the scroll bars' mouse work)
// is delivered to the window procedure inside the call.
BOOL GetMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax);
// Does nothing here: keys arrive already as virtual-key messages.
BOOL TranslateMessage(const MSG* message);
// Calls the procedure of the message's window, a WM_PAINT too when nothing is due any more.
LRESULT DispatchMessageA(const MSG* message);
// Queues a message for GetMessageA. FALSE for a window that does not exist.
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// GetMessageA returns 0 once no other posted message waits, even one posted after the quit;
// wParam carries the code.
void PostQuitMessage(int exitCode);
BOOL SetWindowTextA(HWND window, LPCSTR text);
// Adds a rectangle (null: the whole client area) to the update area; erase is ignored.
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
// If an update area is due, runs WM_PAINT inside the call.
BOOL UpdateWindow(HWND window);
// Modal: delivers the paints that are due, shows the box and returns when it is closed (IDOK).
// A null caption shows the platform's default caption. A box that cannot be shown returns IDOK
// too, after writing "dulcivane: TEXT" to standard error, so the text is never lost.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// ---- Scroll bars --------------------------------------------------------------------------

// Sets the parts named by fMask, then clamps the page into 0 .. nMax - nMin + 1 and the position
// into nMin .. nMax - max(nPage - 1, 0) (nMin when that is smaller), as Windows does. A window
// made with WS_HSCROLL or WS_VSCROLL starts with that bar at range 0 .. 100, page 0, shown. The bar
// is shown only while nMax - max(nPage - 1, 0) > nMin; showing or hiding it changes the client area
// and delivers WM_SIZE inside the call. Returns the position in effect.
int SetScrollInfo(HWND window, int bar, const SCROLLINFO* info, BOOL redraw);
// Fills the parts named by fMask. nTrackPos is the dragged thumb's position (32 bits) while a
// thumb drag is under way, else the position.
BOOL GetScrollInfo(HWND window, int bar, SCROLLINFO* info);
// Shifts the client pixels by (dx, dy), marks the uncovered area as due for painting and
// reports its bounding rectangle in update when that is not null. A shift of the client's
// extent or more uncovers everything.
int ScrollWindowEx(HWND window, int dx, int dy, const RECT* scroll, const RECT* clip,
                   HRGN updateRegion, RECT* update, UINT flags);

// ---- Painting -----------------------------------------------------------------------------

// Takes the update area: rcPaint is its bounding rectangle (empty when nothing is due) and the
// area is no longer due afterwards. hdc draws onto the client pixels.
HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);
// A 32-bit top-down (negative height) or bottom-up bitmap whose memory the caller writes.
// Null on zero or negative width, zero height, or allocation failure.
HBITMAP CreateDIBSection(HDC context, const BITMAPINFO* info, UINT usage, void** pixels,
                         HANDLE section, DWORD offset);
HDC CreateCompatibleDC(HDC context);
// Selects a bitmap into a memory context; returns the one it replaces (null for the first).
HGDIOBJ SelectObject(HDC context, HGDIOBJ object);
// Copies a rectangle, clipped to both the source and the destination.
BOOL BitBlt(HDC target, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
            DWORD operation);
BOOL DeleteDC(HDC context);
// Deletes a bitmap; a null object is refused with FALSE.
BOOL DeleteObject(HGDIOBJ object);
// Pending drawing is finished when it returns (drawing here is never deferred).
BOOL GdiFlush();

// ---- Pointer, icons and cursors -----------------------------------------------------------

// Pointer messages come to this window even from outside it, coordinates may be negative.
HWND SetCapture(HWND window);
BOOL ReleaseCapture();
// IDC_ARROW or IDC_HAND with no module; null for anything else.
HCURSOR LoadCursorA(HINSTANCE module, LPCSTR name);
// The program's icon resource 1 (on Linux, the pixels given to setProgramIcon; null before);
// null for any other name.
HICON LoadIconA(HINSTANCE module, LPCSTR name);
// Shows a cursor; returns the one it replaces.
HCURSOR SetCursor(HCURSOR cursor);
BOOL ScreenToClient(HWND window, POINT* point);

// ---- Dropped files ------------------------------------------------------------------------

// index 0xFFFFFFFF: the number of files. Otherwise copies at most size - 1 characters of file
// index's path and a terminating zero into buffer and returns the characters copied; with a
// null buffer returns the full length. 0 when there is no such file.
UINT DragQueryFileA(HDROP drop, UINT index, LPSTR buffer, UINT size);
void DragFinish(HDROP drop);

// ---- Kernel -------------------------------------------------------------------------------

// The program's module; any other name gives null.
HMODULE GetModuleHandleA(LPCSTR name);
[[noreturn]] void ExitProcess(UINT exitCode);
// The program name and its arguments, one string for the life of the process; an argument
// holding a space is wrapped in double quotes.
LPSTR GetCommandLineA();
// Opens an existing regular file for reading; INVALID_HANDLE_VALUE for anything else
// (a directory, FIFO or device fails at once, without blocking).
HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                   DWORD disposition, DWORD flags, HANDLE templateFile);
// The low 32 bits of the size; the high 32 bits go to high when it is not null.
DWORD GetFileSize(HANDLE file, DWORD* high);
// A read-only mapping of the whole file; null for an empty file or on failure.
HANDLE CreateFileMappingA(HANDLE file, LPSECURITY_ATTRIBUTES security, DWORD protect,
                          DWORD sizeHigh, DWORD sizeLow, LPCSTR name);
// The first size bytes of the file, read-only; null on failure. A file that shrinks while
// mapped reads as zeros beyond its new end instead of faulting.
LPVOID MapViewOfFileEx(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, SIZE_T size,
                       LPVOID address);
BOOL UnmapViewOfFile(LPCVOID view);
// Takes every page holding a byte of [address, address + size) inside a view out of the process;
// the bytes stay what the file holds and are read again when next touched. Outside a view
// nothing changes here; the result may be ignored.
BOOL VirtualUnlock(LPVOID address, SIZE_T size);
BOOL CloseHandle(HANDLE handle);
HANDLE GetProcessHeap();
// Null on failure (and when a fault is injected).
LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes);
BOOL HeapFree(HANDLE heap, DWORD flags, LPVOID block);

#endif

// The records whose sizes callers pass or store, and message parameters wide enough to carry an
// address, the same in the 32-bit and the 64-bit build and on our own layer.
static_assert(sizeof(SCROLLINFO) == 28);
static_assert(sizeof(BITMAPINFOHEADER) == 40);
static_assert(sizeof(RGBQUAD) == 4);
static_assert(sizeof(WPARAM) == sizeof(void*) && sizeof(LPARAM) == sizeof(void*));
static_assert(sizeof(LRESULT) == sizeof(void*));
static_assert(sizeof(DWORD) == 4 && sizeof(LONG) == 4 && sizeof(UINT) == 4);
