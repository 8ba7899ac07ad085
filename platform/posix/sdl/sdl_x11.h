// What the SDL screen does through X itself where SDL's own X code falls short: titles that
// any UTF-8 name survives, message boxes placed over their window, and scrolls that the server
// moves itself. Elsewhere (Wayland, an SDL without X) these do nothing.
#pragma once

#include <SDL.h>

#include <string>

// The bytes as UTF-8: each byte that is not part of a valid sequence becomes U+FFFD, as a file
// manager shows such a name.
std::string validUtf8(const char* bytes);

// Sets the window's _NET_WM_NAME (UTF-8) and WM_NAME (Latin-1 or compound text) to a valid
// UTF-8 title. SDL gives up on both when the title has no form in the C locale's character set.
void setX11Title(SDL_Window* window, const std::string& title);

// While a box is up: a box SDL maps for this window is moved to the middle of it, kept on the
// screen. SDL's own placement counts the window's position twice when no window manager frames
// it, which can put the box off the screen.
// Moves the window's top height rows, left width columns, down by shift rows (up when negative)
// inside the X server, as a scroll moves them; false when the window is not an X window.
bool copyX11Rows(SDL_Window* window, int width, int height, int shift);
// Whether an X event SDL passed on says such a copy found part of its source hidden.
bool isX11GraphicsExpose(const SDL_SysWMmsg* message);

struct BoxPlacer;
BoxPlacer* startBoxPlacer(SDL_Window* owner);
void stopBoxPlacer(BoxPlacer* placer); // accepts null
