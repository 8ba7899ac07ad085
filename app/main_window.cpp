// Start-up, the message loop, and the shell's own handlers: creation, size changes and
// destruction.
#include "app/main_window.h"

#include "app/scroll_ranges.h"
#include "app/viewer_state.h"
#include "display/ring_bitmap.h"
#include "navigation/zoom.h"
#include "scan/open_scan.h"

HandlerResult onCreate(HWND window, UINT, WPARAM, LPARAM) {
    viewerState.zoom = ZOOM_INITIAL;
    // Posted, so the file opens from the loop once creation has finished.
    postArgument(window);
    return handledWith(0);
}

HandlerResult onSize(HWND window, UINT, WPARAM wParam, LPARAM lParam) {
    if (wParam == SIZE_MINIMIZED) {
        return handledWith(0); // the size, the ranges and the bitmap wait for the restore
    }
    viewerState.clientWidth = lowWord(static_cast<std::uintptr_t>(lParam));
    viewerState.clientHeight = highWord(static_cast<std::uintptr_t>(lParam));
    // A bar shown or hidden by the first call runs onSize again inside it, so the second call
    // reads the fields only after the first has returned.
    setHorzRange(window, viewerState.clientWidth, viewerState.imageWidth, viewerState.zoom);
    setVertRange(window, viewerState.clientHeight, viewerState.imageHeight, viewerState.zoom);
    discardBitmap(); // the class repaints the whole window after a resize
    return handledWith(0);
}

HandlerResult onDestroy(HWND, UINT, WPARAM, LPARAM) {
    closeScan();
    discardBitmap();
    PostQuitMessage(0);
    return handledWith(0);
}

int runMainWindow(HINSTANCE module) {
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = module;
    windowClass.hIcon = LoadIconA(module, MAKEINTRESOURCEA(1));
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.lpszClassName = WINDOW_CLASS_NAME;
    if (RegisterClassExA(&windowClass) == 0) {
        return 0;
    }

    const HWND window = CreateWindowExA(WS_EX_ACCEPTFILES, WINDOW_CLASS_NAME, FIRST_TITLE,
                                        WS_VISIBLE | WS_OVERLAPPEDWINDOW | WS_HSCROLL | WS_VSCROLL,
                                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                        nullptr, nullptr, module, nullptr);
    if (window == nullptr) {
        return 0; // no window would ever post the quit message
    }

    MSG message{};
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        (void)TranslateMessage(&message);
        (void)DispatchMessageA(&message);
    }
    return static_cast<int>(message.wParam);
}
