// The window system core's records and the operations its files share. Independent of any
// screen: the screen in use is reached only through its ScreenDriver.
#pragma once

#include "platform/posix/screen_driver.h"
#include "platform/posix/scroll_bar_state.h"
#include "platform/win32_api.h"

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

constexpr int DEFAULT_AREA_WIDTH = 640;
constexpr int DEFAULT_AREA_HEIGHT = 480;

struct ClassRecord {
    std::string name;
    UINT style;
    WNDPROC procedure;
    HICON icon;
    HCURSOR cursor;
};

struct PlatformWindow {
    bool alive = true;
    bool onScreen = false; // the window the screen shows and takes input for
    const ClassRecord* windowClass = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    std::string title;
    int areaWidth = 0; // the window area: client plus bars
    int areaHeight = 0;
    int screenX = 0; // the area's top-left corner on the screen
    int screenY = 0;
    std::vector<std::uint32_t> area; // areaWidth x areaHeight pixels, as AreaPixels tells
    std::vector<std::uint32_t> side; // the vertical bar beside the client rows
    int turn = 0;                    // how far the client rows are turned
    int clientWidth = 0;
    int clientHeight = 0;
    std::array<ScrollBarState, 2> bars{}; // SB_HORZ, SB_VERT
    bool updateDue = false;
    RECT update{}; // bounding rectangle of the area due for painting, client coordinates
    bool minimised = false;
    int pressedBar = -1; // a bar part held down with the mouse, drawn pushed in
    BarPart pressedPart = BarPart::None;
    // What the screen lacks since the last present: the client rows moved by shift, then these
    // rectangles of the window area (as shown) drawn.
    std::vector<RECT> damage;
    int shift = 0;
};

struct PlatformCursor {
    CursorShape shape;
};

struct PlatformIcon {
    std::array<std::uint32_t, 32 * 32> pixels;
};

struct PlatformBitmap {
    int width;
    int height;
    bool bottomUp;
    std::uint32_t* pixels;
};

struct PlatformDeviceContext {
    HWND window;            // a paint context draws onto this window's client pixels
    PlatformBitmap* bitmap; // a memory context draws into its selected bitmap
    RECT clip;              // a paint context draws only inside the update rectangle
};

struct PlatformDrop {
    std::vector<std::string> paths;
    POINT point;
};

struct CoreState {
    std::vector<std::unique_ptr<ClassRecord>> classes;
    std::vector<std::unique_ptr<PlatformWindow>> windows; // kept after destruction until reset
    std::deque<MSG> posted;
    std::deque<InputEvent> deferredInput; // input that arrived during a scroll bar's own loop
    const ScreenDriver* screen = nullptr;
    HWND capture = nullptr;
    HCURSOR cursor = nullptr;
    bool presentDue = false;
    HWND presented = nullptr; // the window the screen showed last
    std::unordered_set<PlatformDeviceContext*> contexts;
    std::unordered_set<PlatformBitmap*> bitmaps;
    std::unordered_set<PlatformDrop*> drops;
    bool dibFault = false;
    bool registerFault = false;
    int deliveryDepth = 0; // deliveries to window procedures under way
    bool hasIcon = false;
    PlatformIcon icon{};
    DWORD time = 0; // message time: counts messages taken, so it is deterministic
};

CoreState& core();

// Checks.
bool isWindow(HWND window);
HWND screenWindow(); // the live window on the screen, or null

// Delivery: calls the window's procedure, telling a recording screen.
LRESULT deliverMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The window area's pixels, and one row of them wherever a scroll has turned it: beside a client
// row only the client's pixels are there (the vertical bar is in sideRow).
AreaPixels areaPixelsOf(HWND window);
std::uint32_t* areaRow(HWND window, int y);
std::uint32_t* sideRow(HWND window, int y);

// Layout: the client size from the area and the bars shown; true when it changed.
bool layoutClient(HWND window);
// Draws both bars (and the corner between them) into the window area.
void drawBars(HWND window);
// Draws one bar, if shown.
void drawBar(HWND window, int bar);
// A bar's part under a point of the window area, BarPart::None when none.
BarPart barPartAt(HWND window, int bar, int x, int y);
// The part's extent along the bar in window-area coordinates: [start, end).
struct BarGeometry {
    int origin;     // where the bar starts along its length
    int length;     // its length
    int arrow;      // length of each arrow button
    int thumbStart; // thumb extent along the bar, 0 length when there is no thumb
    int thumbLength;
};
BarGeometry barGeometry(HWND window, int bar);
// The position a thumb placed at thumbStart along the track stands for.
int positionForThumb(HWND window, int bar, int thumbStart);

// Client size changes: redraws, invalidates as the class asks and sends WM_SIZE.
void clientSizeChanged(HWND window, int oldWidth, int oldHeight);
// Resizes the window area (keeping the pixels that stay) and lays out the client again.
void resizeArea(HWND window, int width, int height);

// Painting.
// A rectangle of the window area, as shown, that the screen must get; damageArea: all of it.
void addDamage(HWND window, const RECT& rect);
void damageArea(HWND window);
void invalidate(HWND window, const RECT* rect);
void validate(HWND window);
void deliverDuePaints();
void presentIfDue();

// Input: turns one screen event into messages; true when it gives a message for the loop.
bool translateInput(const InputEvent& event, MSG* message);
// The scroll bars' own mouse loop, from a left press on a part until its release.
void trackBarPress(HWND window, int bar, BarPart part, int x, int y);
// Shows the class cursor when the pointer moves over the client area, uncaptured.
void pointerMoved(HWND window, int x, int y);

// Screen: the one in use; null until one is started, and then no window can be made.
const ScreenDriver* activeScreen();

// Releases every window, class, context, bitmap, drop and fault (not the screen).
void resetCore();
