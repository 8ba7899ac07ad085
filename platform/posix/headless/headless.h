// The headless screen's test interface: a whole window system that opens no real window.
// A test resets the platform, gives a script of steps, runs the program, and reads back what
// a user would have seen: the pixels, the bars, the title, the cursor and every message box.
//
// Steps run one at a time whenever the program's queue is idle (nothing posted, no input, no
// paint due), also inside a scroll bar's own loop; the input a step injects is delivered in
// order before the next step runs. Once the script is exhausted the window is asked to close.
#pragma once

#include "platform/posix/screen_driver.h"
#include "platform/posix/scroll_bar_state.h"
#include "platform/win32_api.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// One message delivered to a window procedure, and what default processing made of it.
struct MessageRecord {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    int depth;            // 0 for a message from the loop, more for one sent inside another
    bool reachedDefault;  // DefWindowProcA received this message during its delivery
    WPARAM defaultWParam; // what DefWindowProcA received
    LPARAM defaultLParam;
};

struct MessageBoxRecord {
    HWND owner;
    std::string text;
    bool hasCaption;
    std::string caption;
    UINT type;
    std::vector<std::uint32_t> client; // the owner's client pixels as the box came up
    int clientWidth;
    int clientHeight;
};

namespace headless {

struct Options {
    int width = 640; // the window area (client plus bars) of a default-sized window
    int height = 480;
    int screenX = 100; // where that area's top-left corner lies on the screen, so that screen
    int screenY = 50;  // and client coordinates differ
};

// Resets the whole platform: windows, classes, the queue, bars, capture, cursor, contexts,
// bitmaps, drops, files, mappings, views, heap blocks, faults, the record of messages and
// boxes, and the script; the headless screen is the one in use afterwards. Every handle and
// block from before is invalid afterwards (the program icon and the command line are kept).
void reset(const Options& options = {});

// ---- Script --------------------------------------------------------------------------------

using Step = std::function<void()>;
void setScript(std::vector<Step> steps);
void addStep(Step step);
std::size_t stepsLeft();
// Runs a message loop until WM_QUIT and returns its code: for tests with their own procedure.
int runMessageLoop();

// ---- Input ---------------------------------------------------------------------------------
// Pointer coordinates are relative to the window area's top-left corner, which is also the
// client area's origin (the bars lie right and below).

void keyDown(WPARAM key, bool system = false, bool repeat = false);
void keyUp(WPARAM key, bool system = false);
void pressKey(WPARAM key, bool system = false); // down, then up
void wheel(int delta, int x, int y, WORD keyState = 0);
void buttonDown(PointerButton button, int x, int y, WORD keyState = 0);
void buttonUp(PointerButton button, int x, int y, WORD keyState = 0);
void move(int x, int y, WORD keyState = 0);
void click(int x, int y); // the left button, down and up
// The middle button: the key state carries MK_MBUTTON while it is held.
void middlePress(int x, int y);
void middleMove(int x, int y);
void middleRelease(int x, int y);

// Where a part of a bar lies now: the middle of it, in window-area coordinates. For a hidden
// bar, or a part it does not have, the point is (-1, -1).
POINT barPoint(int bar, BarPart part);
// Presses a bar's arrow or track part with the left button, holds it for `repeats` timer
// repeats, then releases it.
void holdBar(int bar, BarPart part, int repeats = 0);
// Presses the thumb at its middle, moves the pointer along the bar by each offset in turn
// (pixels from the press point), then releases it where the last move left it.
void dragThumb(int bar, const std::vector<int>& offsets);
// The same in pieces, for checks while the drag is under way (each piece is one step's input).
void pressThumb(int bar);
void moveThumb(int bar, int offset);
void releaseThumb(int bar);

void resize(int width, int height); // the new window area
void minimise();
void restore();
void close();
void drop(const std::vector<std::string>& paths, int x = 10, int y = 10);

// ---- Read-back -----------------------------------------------------------------------------
// Once the window is destroyed, these read what it showed last (the records stay until reset).

HWND window(); // the window on the screen, null when there is none
int clientWidth();
int clientHeight();
std::uint32_t pixel(int x, int y);         // client pixel, 0x00RRGGBB
std::vector<std::uint32_t> clientPixels(); // clientWidth x clientHeight, top row first
int areaWidth();
int areaHeight();
std::vector<std::uint32_t> areaPixels(); // the whole window area, bars included
ScrollBarState bar(int which);           // min, max, page, pos, trackPos, tracking, visible
DWORD windowStyle();                     // the window's style and extended style
DWORD windowExStyle();
std::string title();
bool hasIcon();
std::vector<std::uint32_t> icon(); // as the screen was given it: 32 x 32, 0xAARRGGBB
CursorShape cursor();              // the shape the screen shows
bool captured();                   // the screen holds the pointer for the window
int presents();                    // how many times the screen was handed the pixels

// Every window class registered, in order, as the platform holds it.
struct ClassInfo {
    std::string name;
    UINT style;
    WNDPROC procedure;
    HCURSOR cursor;
};
std::vector<ClassInfo> classes();

// Every message box, in order; each was answered OK (at once unless held) after the due paints
// were delivered.
const std::vector<MessageBoxRecord>& messageBoxes();
// Every message delivered to a window procedure, in order, with what DefWindowProcA received.
const std::vector<MessageRecord>& messages();
std::vector<MessageRecord> messagesOf(UINT message);
void clearMessages();

// ---- Set by hand ---------------------------------------------------------------------------

// Puts a bar's thumb drag where a press on the thumb would keep it, with no pointer at all, for
// requests a test sends itself: under way or not, at trackPos.
void setThumbTrack(int bar, bool tracking, int trackPos);

// ---- Faults and counts ---------------------------------------------------------------------

void failNextHeapAlloc();
void failNextMapping(); // the next CreateFileMappingA
void failNextView();    // the next MapViewOfFileEx
void failNextDibSection();
void failNextRegisterClass();
void failNextMessageBox(); // the screen cannot show the next box
// The next box stays up, with the script's steps running under it, until a step answers it
// (after the input that step injected before).
void holdNextMessageBox();
void answerMessageBox();

struct Counts {
    std::size_t dibSections;
    std::size_t deviceContexts;
    std::size_t drops;
    std::size_t files;
    std::size_t mappings;
    std::size_t views;
    std::size_t heapBlocks;
};
Counts counts();

// Saves the window area as a PNG, for a failing test; false when it cannot be written.
bool savePng(const std::string& path);

} // namespace headless
