// What the SDL display does through X itself where SDL's own X code falls short: titles that
// any UTF-8 name survives, and message boxes placed over their window. Elsewhere (Wayland, an
// SDL without X) these do nothing.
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
struct BoxPlacer;
BoxPlacer* startBoxPlacer(SDL_Window* owner);
void stopBoxPlacer(BoxPlacer* placer); // accepts null
