// The main window: start-up, the message loop and the message table.
#pragma once

#include "app/dispatch.h"

constexpr const char* WINDOW_CLASS_NAME = "DIREZARARA";
constexpr const char* FIRST_TITLE = "Dulcivane (F1 for more info)";

// Registers the class, creates the window and runs the loop; the quit code, or 0 when the class
// cannot be registered.
int runMainWindow(HINSTANCE module);
LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

HandlerResult onCreate(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
HandlerResult onSize(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
HandlerResult onDestroy(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
