// A tiny window for the platform tests: one class whose procedure hands every message to the
// test's handler (default processing when there is none) and posts the quit on WM_DESTROY.
#pragma once

#include "platform/posix/headless/headless.h"
#include "platform/win32_api.h"

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

using Handler = std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT*)>;

inline Handler& testHandler() {
    static Handler handler;
    return handler;
}

inline LRESULT CALLBACK testProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (testHandler() && testHandler()(window, message, wParam, lParam, &result)) {
        return result;
    }
    if (message == WM_DESTROY) {
        PostQuitMessage(7);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

constexpr const char* TEST_CLASS = "PlatformTest";
constexpr DWORD BARS = WS_HSCROLL | WS_VSCROLL;

inline ATOM registerTestClass(UINT style = CS_HREDRAW | CS_VREDRAW) {
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = style;
    windowClass.lpfnWndProc = testProcedure;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.lpszClassName = TEST_CLASS;
    return RegisterClassExA(&windowClass);
}

inline HWND makeWindow(DWORD style = WS_VISIBLE | WS_OVERLAPPEDWINDOW, DWORD exStyle = 0) {
    return CreateWindowExA(exStyle, TEST_CLASS, "test", style, CW_USEDEFAULT, CW_USEDEFAULT,
                           CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
}

// Paints the whole update area with one colour, as a real paint handler would.
inline void paintWith(HWND window, std::uint32_t colour) {
    PAINTSTRUCT paint{};
    HDC context = BeginPaint(window, &paint);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 1, -1, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    const int width = paint.rcPaint.right - paint.rcPaint.left;
    const int height = paint.rcPaint.bottom - paint.rcPaint.top;
    if (width > 0 && height > 0) {
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        void* bits = nullptr;
        HBITMAP bitmap = CreateDIBSection(context, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        auto* pixels = static_cast<std::uint32_t*>(bits);
        std::fill(pixels, pixels + width * height, colour);
        HDC memory = CreateCompatibleDC(context);
        (void)SelectObject(memory, bitmap);
        (void)BitBlt(context, paint.rcPaint.left, paint.rcPaint.top, width, height, memory, 0, 0,
                     SRCCOPY);
        (void)DeleteDC(memory);
        (void)DeleteObject(bitmap);
    }
    (void)EndPaint(window, &paint);
}

class PlatformTest : public ::testing::Test {
  protected:
    void SetUp() override {
        headless::reset();
        testHandler() = nullptr;
        ASSERT_NE(registerTestClass(), 0);
    }
    void TearDown() override {
        testHandler() = nullptr;
        headless::reset();
    }
};
