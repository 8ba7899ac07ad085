// A tiny window for the contract tests, written only against the Win32 calls: one class whose
// procedure hands every message to the test's handler (default processing when it declines) and
// posts the quit on WM_DESTROY, and a log of what the procedure received.
#pragma once

#include "tests/platform/contract/contract_seam.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

using Handler = std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT*)>;

struct Received {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

inline Handler& testHandler() {
    static Handler handler;
    return handler;
}

// Every message the test procedure received since the test began.
inline std::vector<Received>& received() {
    static std::vector<Received> log;
    return log;
}

inline std::vector<Received> receivedOf(UINT message) {
    std::vector<Received> of;
    for (const Received& one : received()) {
        if (one.message == message) {
            of.push_back(one);
        }
    }
    return of;
}

inline LRESULT CALLBACK testProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    received().push_back({message, wParam, lParam});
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

constexpr const char* TEST_CLASS = "ContractTest";
constexpr const char* PLAIN_CLASS = "ContractTestPlain"; // no redraw on resize
constexpr DWORD BARS = WS_HSCROLL | WS_VSCROLL;

// Registers a test class; 0 when refused. A class registered by an earlier test of the same
// process stays, so the fixture ignores a refusal.
inline ATOM registerTestClass(const char* name, UINT style) {
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = style;
    windowClass.lpfnWndProc = testProcedure;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.lpszClassName = name;
    return RegisterClassExA(&windowClass);
}

inline HWND makeWindow(DWORD style = WS_VISIBLE | WS_OVERLAPPEDWINDOW, DWORD exStyle = 0,
                       const char* className = TEST_CLASS) {
    return CreateWindowExA(exStyle, className, "test", style, CW_USEDEFAULT, CW_USEDEFAULT,
                           CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
}

// Paints the update area from a function of the client point, as a real paint handler would;
// returns the update rectangle it was given.
inline RECT paintWith(HWND window, const std::function<std::uint32_t(int, int)>& colourAt) {
    PAINTSTRUCT paint{};
    HDC context = BeginPaint(window, &paint);
    const RECT due = paint.rcPaint;
    const int width = due.right - due.left;
    const int height = due.bottom - due.top;
    if (width > 0 && height > 0) {
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        HBITMAP bitmap = CreateDIBSection(context, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        auto* pixels = static_cast<std::uint32_t*>(bits);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                pixels[y * width + x] = colourAt(due.left + x, due.top + y);
            }
        }
        HDC memory = CreateCompatibleDC(context);
        (void)SelectObject(memory, bitmap);
        (void)BitBlt(context, due.left, due.top, width, height, memory, 0, 0, SRCCOPY);
        (void)DeleteDC(memory);
        (void)DeleteObject(bitmap);
    }
    (void)EndPaint(window, &paint);
    return due;
}

inline RECT paintWith(HWND window, std::uint32_t colour) {
    return paintWith(window, [colour](int, int) { return colour; });
}

// Paints the whole client at once so that the pixel at (x, y) holds y * 1000 + x, which makes
// shifts easy to read.
inline void numberClient(HWND window) {
    InvalidateRect(window, nullptr, FALSE);
    testHandler() = [](HWND hwnd, UINT message, WPARAM, LPARAM, LRESULT*) {
        if (message != WM_PAINT) {
            return false;
        }
        paintWith(hwnd, [](int x, int y) { return static_cast<std::uint32_t>(y * 1000 + x); });
        return true;
    };
    UpdateWindow(window);
    testHandler() = nullptr;
}

// A procedure's handler that paints every update area with one colour.
inline Handler paintingWith(std::uint32_t colour) {
    return [colour](HWND hwnd, UINT message, WPARAM, LPARAM, LRESULT*) {
        if (message != WM_PAINT) {
            return false;
        }
        paintWith(hwnd, colour);
        return true;
    };
}

// A 32-bit DIB section; a positive height is bottom-up.
inline HBITMAP dib(int width, int height, std::uint32_t** pixels) {
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    *pixels = static_cast<std::uint32_t*>(bits);
    return bitmap;
}

inline SCROLLINFO scrollInfo(UINT mask, int min, int max, UINT page, int pos) {
    SCROLLINFO scroll{};
    scroll.cbSize = sizeof scroll;
    scroll.fMask = mask;
    scroll.nMin = min;
    scroll.nMax = max;
    scroll.nPage = page;
    scroll.nPos = pos;
    return scroll;
}

// What the client should show: each scroll moves the model's pixels, then the band it uncovered
// is painted with a colour of its own, as a program would.
struct ClientModel {
    int width;
    int height;
    std::vector<std::uint32_t> pixels;

    void scroll(const RECT& area, int dx, int dy, const RECT& uncovered, std::uint32_t colour) {
        const std::vector<std::uint32_t> old = pixels;
        const auto inside = [&](int x, int y) {
            return x >= area.left && x < area.right && y >= area.top && y < area.bottom;
        };
        for (int y = area.top; y < area.bottom; ++y) {
            for (int x = area.left; x < area.right; ++x) {
                const bool painted = x >= uncovered.left && x < uncovered.right &&
                                     y >= uncovered.top && y < uncovered.bottom;
                const auto at = static_cast<std::size_t>(y * width + x);
                if (painted) {
                    pixels[at] = colour;
                } else if (inside(x - dx, y - dy)) {
                    pixels[at] = old[static_cast<std::size_t>((y - dy) * width + x - dx)];
                }
            }
        }
    }
};

// The update rectangle the next paint is given; nothing due gives an empty one.
inline RECT nextPaintArea(HWND window) {
    PAINTSTRUCT paint{};
    BeginPaint(window, &paint);
    EndPaint(window, &paint);
    return paint.rcPaint;
}

inline bool sameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

inline std::ostream& operator<<(std::ostream& out, const RECT& rect) {
    return out << "{" << rect.left << ", " << rect.top << ", " << rect.right << ", " << rect.bottom
               << "}";
}

class ContractTest : public ::testing::Test {
  protected:
    void SetUp() override {
        seam::setUp();
        testHandler() = nullptr;
        received().clear();
        (void)registerTestClass(TEST_CLASS, CS_HREDRAW | CS_VREDRAW);
        (void)registerTestClass(PLAIN_CLASS, 0);
    }
    void TearDown() override {
        testHandler() = nullptr;
        seam::tearDown();
        received().clear();
    }
};
