// The SDL screen's message box: a small window of its own over the program's window, drawn in
// the classic grey of the scroll bars, its text in a proportional font through SDL_ttf.
#pragma once

#include "platform/win32_api.h"

#include <SDL.h>

// Shows the box, centred over owner and kept on its screen, with the keyboard focus; false
// when it cannot be made (no font, no window), and then nothing is left of it.
bool openSdlBox(SDL_Window* owner, const char* text, const char* caption, UINT type);
// Takes the box away and gives the keyboard back to owner; accepts a box that is not up.
void closeSdlBox(SDL_Window* owner);
// Whether the event is the box's (its window's, or one for a box already closed): the box
// takes it itself. answered is set when it answered the box.
bool takeBoxEvent(const SDL_Event& event, bool* answered);
// Releases the font; called when the screen closes.
void releaseBoxFont();
