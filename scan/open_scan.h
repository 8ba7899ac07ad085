// Opening and closing the scan on show: from the command line or a dropped file.
#pragma once

#include "app/dispatch.h"

#include <cstdint>

// Characters of viewerState.path, terminator included.
constexpr std::uint32_t PATH_CAPACITY = 260;
// The command posted with the command-line argument.
constexpr WPARAM CMD_OPEN_PATH = 199;

// Posts the command-line argument, if there is one, as WM_COMMAND CMD_OPEN_PATH.
void postArgument(HWND window);
HandlerResult onCommand(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
HandlerResult onDropFiles(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Drops the scan on show, then opens, maps and validates viewerState.path and refits the window.
void openScan(HWND window);
// Releases the open scan, whatever part of it exists.
void closeScan();
