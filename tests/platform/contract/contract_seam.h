// What the contract tests need beyond platform/win32_api.h: real input, and reading back what
// the window shows. One side drives our headless screen (seam_headless.cpp), the other the
// system's own window manager through ordinary Win32 calls (seam_win32.cpp), so the same tests
// hold our layer and Windows (or Wine) to the same rules.
#pragma once

#include "platform/win32_api.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace seam {

// Around every test: a clean window system, and afterwards no window or queued message left.
void setUp();
void tearDown();
// The running system is Wine, for the cases where Wine is known to differ from Windows.
bool underWine();

// ---- Read-back -----------------------------------------------------------------------------

struct Size {
    int width;
    int height;
};
Size clientSize(HWND window);
int barThickness(); // a vertical bar's width, which is also a horizontal bar's height
bool barShown(HWND window, int bar);
std::uint32_t pixel(HWND window, int x, int y);       // a client pixel as 0x00RRGGBB
std::vector<std::uint32_t> clientPixels(HWND window); // top row first
HCURSOR shownCursor();

// ---- Playing input -------------------------------------------------------------------------
// play runs the message loop: each step runs once everything before it has been delivered
// (input the step gives is delivered before the next step), then the window is asked to close.
// Returns the quit code.

using Step = std::function<void()>;
int play(HWND window, const std::vector<Step>& steps);

// Inside a step. Pointer coordinates are client coordinates of the window played.
void keyDown(WPARAM key, bool repeat = false);
void keyUp(WPARAM key);
void altKey(WPARAM key);                        // down and up with Alt held
void wheel(int delta, int x, int y, WORD keys); // keys: MK_CONTROL and MK_SHIFT held with it
void middlePress(int x, int y);
void middleMove(int x, int y);
void middleRelease(int x, int y);
void moveTo(int x, int y);
// Presses the thumb at its middle, moves the pointer along the bar by each offset in turn
// (pixels from the press point), then releases it where the last move left it.
void dragThumb(int bar, const std::vector<int>& offsets);
// The window's outer size grows by (dx, dy).
void resizeBy(int dx, int dy);
void minimise();
void restore();
// The files dropped onto the window as one WM_DROPFILES with a real drop handle.
void drop(const std::vector<std::string>& paths);
// The next message box is answered with OK once it is up; its text as it showed it.
void answerNextBox();
std::string lastBoxText();

} // namespace seam
