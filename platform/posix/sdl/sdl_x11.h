// What the SDL screen does through X itself where SDL's own X code falls short: titles that
// any UTF-8 name survives, message boxes that a window manager treats as such, and scrolls that
// the server moves itself. Elsewhere (Wayland, an SDL without X) these do little or nothing.
#pragma once

#include <SDL.h>

#include <string>

// The bytes as UTF-8: each byte that is not part of a valid sequence becomes U+FFFD, as a file
// manager shows such a name.
std::string validUtf8(const char* bytes);

// Sets the window's _NET_WM_NAME (UTF-8) and WM_NAME (Latin-1 or compound text) to a valid
// UTF-8 title. SDL gives up on both when the title has no form in the C locale's character set.
void setX11Title(SDL_Window* window, const std::string& title);

// Moves the window's top height rows, left width columns, down by shift rows (up when negative)
// inside the X server, as a scroll moves them; false when the window is not an X window.
bool copyX11Rows(SDL_Window* window, int width, int height, int shift);
// Whether an X event SDL passed on says such a copy found part of its source hidden.
bool isX11GraphicsExpose(const SDL_SysWMmsg* message);

// Before the box's window is destroyed: SDL may still have a wake-up for it on its second
// connection to the server, which then fails on the window that is gone; that error, about this
// window alone, is ignored rather than ending the program.
void forgetX11Window(SDL_Window* window);
// Where the window's area lies on the screen, as the server has it (SDL's own idea elsewhere).
void windowAreaOnScreen(SDL_Window* window, SDL_Rect* area);
// Before the box is first shown: a dialog of owner's that is modal, can be moved and closed but
// not resized, minimised or maximised; titled (as setX11Title) and with its text in the
// _DULCIVANE_BOX_TEXT property (UTF-8), for whoever reads the box without seeing it.
void markAsBox(SDL_Window* box, SDL_Window* owner, const std::string& title,
               const std::string& text);
