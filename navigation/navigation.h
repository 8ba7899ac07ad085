// Moving over the scan: scrolling, zoom, the key table and the about box.
#pragma once

#include "app/dispatch.h"

// Amounts are screen pixels; positive moves towards the start of the scan.
HandlerResult scrollVertBy(HWND window, std::int32_t amount);
HandlerResult scrollHorzBy(HWND window, std::int32_t amount);
// bar is SB_HORZ or SB_VERT.
HandlerResult trackThumb(HWND window, std::int32_t bar);
HandlerResult changeZoom(HWND window, std::int32_t step, std::int32_t anchorX,
                         std::int32_t anchorY);
HandlerResult showAbout(HWND window, std::int32_t unused);

HandlerResult onVScroll(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
HandlerResult onHScroll(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
HandlerResult onKeyDown(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
HandlerResult onMouseWheel(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
HandlerResult onMiddleDown(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
HandlerResult onMiddleUp(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
HandlerResult onMouseMove(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
