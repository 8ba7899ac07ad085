// Opening and closing the scan on show. A path comes from the command line (posted when the
// window is created) or from a drop; either way the old scan is released first, the new file is
// mapped and validated, and the window is refitted whatever the outcome.
#include "scan/open_scan.h"

#include "app/scroll_ranges.h"
#include "app/viewer_state.h"
#include "display/ring_bitmap.h"
#include "scan/scan_file.h"

namespace {

constexpr char QUOTE = '"';
constexpr char SPACE = ' ';
constexpr const char* PATH_TOO_LONG_TEXT =
    "VELM file path is too long to open (at most 259 characters)";

// The argument is everything after the program's name and the spaces that follow it; a space
// inside quotes belongs to the name. Null when there is none. Tabs are ordinary characters.
const char* findArgument(const char* commandLine) {
    const char* at = commandLine;
    bool outsideQuotes = true;
    while (*at != '\0' && !(outsideQuotes && *at == SPACE)) {
        if (*at == QUOTE) {
            outsideQuotes = !outsideQuotes;
        }
        ++at;
    }
    while (*at == SPACE) {
        ++at;
    }
    return *at == '\0' ? nullptr : at;
}

// Copies text without its double quotes into a path buffer; false, with path untouched, when it
// does not fit with its terminator: a cut path could name another file.
bool copyUnquoted(const char* text, char (&path)[PATH_CAPACITY]) {
    char copy[PATH_CAPACITY];
    std::uint32_t length = 0;
    for (const char* at = text; *at != '\0'; ++at) {
        if (*at == QUOTE) {
            continue;
        }
        if (length == PATH_CAPACITY - 1) {
            return false;
        }
        copy[length++] = *at;
    }
    copy[length] = '\0';
    for (std::uint32_t i = 0; i <= length; ++i) {
        path[i] = copy[i];
    }
    return true;
}

// Shows a failure in a box owned by the window, with the platform's own caption.
void showFailure(HWND window, const char* text) {
    (void)MessageBoxA(window, text, nullptr, MB_OK); // only OK
}

void reportFailure(HWND window, const char* text) {
    showFailure(window, text);
    closeScan();
}

} // namespace

void postArgument(HWND window) {
    const char* argument = findArgument(GetCommandLineA());
    if (argument != nullptr) {
        // The command line lives as long as the process, so its address can travel.
        (void)PostMessageA(window, WM_COMMAND, CMD_OPEN_PATH, reinterpret_cast<LPARAM>(argument));
    }
}

HandlerResult onCommand(HWND window, UINT, WPARAM wParam, LPARAM lParam) {
    if (wParam != CMD_OPEN_PATH) {
        return handledWith(0); // no menu or control sends commands; none reaches default processing
    }
    const char* argument = reinterpret_cast<const char*>(lParam);
    if (argument == nullptr) {
        return handledWith(1);
    }
    // A path too long is refused, the shown scan kept, and the user told why nothing opened.
    if (copyUnquoted(argument, viewerState.path)) {
        openScan(window);
    } else {
        showFailure(window, PATH_TOO_LONG_TEXT);
    }
    return handledWith(1);
}

HandlerResult onDropFiles(HWND window, UINT, WPARAM wParam, LPARAM) {
    const HDROP drop = reinterpret_cast<HDROP>(wParam);
    // A first path too long for the buffer is refused whole rather than cut.
    const UINT length = DragQueryFileA(drop, 0, nullptr, 0);
    const bool fits = length != 0 && length < PATH_CAPACITY;
    if (fits) {
        (void)DragQueryFileA(drop, 0, viewerState.path, PATH_CAPACITY);
    }
    DragFinish(drop);
    if (fits) {
        openScan(window);
    } else if (length != 0) {
        showFailure(window, PATH_TOO_LONG_TEXT);
    }
    return handledWith(1);
}

void openScan(HWND window) {
    viewerState.imageWidth = 0;
    viewerState.imageHeight = 0;

    // A new scan is always shown from its first line; the horizontal position is clamped below.
    SCROLLINFO reset{};
    reset.cbSize = sizeof reset;
    reset.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    (void)SetScrollInfo(window, SB_VERT, &reset, FALSE);

    if (viewerState.fileHandle != nullptr) {
        closeScan();
    }
    HeldScan scan{};
    if (openScanPath(viewerState.path, scan)) {
        (void)SetWindowTextA(window, viewerState.path);
        mapScan(scan);
        validateScan(scan);
        if (scan.error != ScanError::None) {
            reportFailure(window, scanErrorText(scan.error));
        } else {
            viewerState.imageWidth = scan.lineLength;
            viewerState.imageHeight = scan.lineCount;
        }
    }

    // Nested size events may change the client size between these calls; read each field late.
    setHorzRange(window, viewerState.clientWidth, viewerState.imageWidth, viewerState.zoom);
    setVertRange(window, viewerState.clientHeight, viewerState.imageHeight, viewerState.zoom);
    discardBitmap();
    (void)InvalidateRect(window, nullptr, FALSE);
}

void closeScan() {
    releaseScan();
}
