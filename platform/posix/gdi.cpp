// Drawing: memory device contexts, 32-bit DIB sections, BitBlt between them and the client
// pixels. Drawing is never deferred, so GdiFlush has nothing to wait for.
#include "platform/posix/core_state.h"

#include <algorithm>
#include <cstdlib>

namespace {

// The largest DIB section made: beyond it a request is treated as an allocation failure.
constexpr std::uint64_t MAX_DIB_BYTES = std::uint64_t{1} << 30;

bool liveContext(HDC context) {
    return context != nullptr && core().contexts.contains(context);
}

bool liveBitmap(HGDIOBJ object) {
    return object != nullptr && core().bitmaps.contains(static_cast<PlatformBitmap*>(object));
}

// Where a context draws: its pixels (a window's, or a bitmap's with their size and stride), and
// the rectangle it may touch.
struct Surface {
    HWND window;
    std::uint32_t* pixels;
    int width;
    int height;
    bool bottomUp;
    std::size_t stride;
    RECT clip;
};

bool surfaceOf(HDC context, Surface* surface) {
    if (context->bitmap != nullptr) {
        const PlatformBitmap* bitmap = context->bitmap;
        *surface = {nullptr,
                    bitmap->pixels,
                    bitmap->width,
                    bitmap->height,
                    bitmap->bottomUp,
                    static_cast<std::size_t>(bitmap->width),
                    RECT{0, 0, bitmap->width, bitmap->height}};
        return true;
    }
    const HWND window = context->window;
    if (window == nullptr || !isWindow(window)) {
        return false;
    }
    // A paint context draws only inside its update rectangle, as on Windows.
    const RECT& clip = context->clip;
    *surface = {window,
                nullptr,
                window->clientWidth,
                window->clientHeight,
                false,
                static_cast<std::size_t>(window->areaWidth),
                RECT{std::max(clip.left, 0), std::max(clip.top, 0),
                     std::min(clip.right, window->clientWidth),
                     std::min(clip.bottom, window->clientHeight)}};
    return true;
}

std::uint32_t* rowOf(const Surface& surface, int y) {
    if (surface.window != nullptr) {
        return areaRow(surface.window, y);
    }
    const int stored = surface.bottomUp ? surface.height - 1 - y : y;
    return surface.pixels + static_cast<std::size_t>(stored) * surface.stride;
}

} // namespace

HBITMAP CreateDIBSection(HDC context, const BITMAPINFO* info, UINT usage, void** pixels,
                         HANDLE section, DWORD offset) {
    (void)context, (void)offset;
    if (pixels != nullptr) {
        *pixels = nullptr;
    }
    CoreState& state = core();
    if (state.dibFault) {
        state.dibFault = false;
        return nullptr;
    }
    if (info == nullptr || pixels == nullptr || usage != DIB_RGB_COLORS || section != nullptr) {
        return nullptr;
    }
    const BITMAPINFOHEADER& header = info->bmiHeader;
    if (header.biSize < sizeof(BITMAPINFOHEADER) || header.biWidth <= 0 || header.biHeight == 0 ||
        header.biPlanes != 1 || header.biBitCount != 32 || header.biCompression != BI_RGB) {
        return nullptr;
    }
    const std::int64_t height = std::abs(static_cast<std::int64_t>(header.biHeight));
    const std::uint64_t bytes = static_cast<std::uint64_t>(header.biWidth) *
                                static_cast<std::uint64_t>(height) * sizeof(std::uint32_t);
    if (bytes > MAX_DIB_BYTES) {
        return nullptr;
    }
    // Zero-filled, as a new section's memory is.
    auto* memory = static_cast<std::uint32_t*>(std::calloc(static_cast<std::size_t>(bytes), 1));
    if (memory == nullptr) {
        return nullptr;
    }
    // A negative height makes a top-down bitmap: its first row in memory is the top row.
    auto* bitmap =
        new PlatformBitmap{header.biWidth, static_cast<int>(height), header.biHeight > 0, memory};
    state.bitmaps.insert(bitmap);
    *pixels = memory;
    return bitmap;
}

HDC CreateCompatibleDC(HDC context) {
    (void)context;
    auto* memory = new PlatformDeviceContext{nullptr, nullptr, RECT{}};
    core().contexts.insert(memory);
    return memory;
}

HGDIOBJ SelectObject(HDC context, HGDIOBJ object) {
    if (!liveContext(context) || context->window != nullptr || !liveBitmap(object)) {
        return nullptr;
    }
    PlatformBitmap* previous = context->bitmap;
    context->bitmap = static_cast<PlatformBitmap*>(object);
    return previous;
}

BOOL BitBlt(HDC target, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
            DWORD operation) {
    if (!liveContext(target) || !liveContext(source) || operation != SRCCOPY) {
        return FALSE;
    }
    Surface to{};
    Surface from{};
    if (!surfaceOf(target, &to) || !surfaceOf(source, &from)) {
        return FALSE;
    }
    // Clip to the destination's rectangle, then to the source bitmap, moving both origins.
    // Worked in 64 bits, so no extent or origin a caller passes can overflow.
    using Wide = std::int64_t;
    const Wide shiftX = Wide{x} - sourceX; // destination minus source
    const Wide shiftY = Wide{y} - sourceY;
    const Wide wideLeft = std::max({Wide{x}, Wide{to.clip.left}, shiftX});
    const Wide wideTop = std::max({Wide{y}, Wide{to.clip.top}, shiftY});
    const Wide wideRight =
        std::min({Wide{x} + std::max(width, 0), Wide{to.clip.right}, shiftX + from.width});
    const Wide wideBottom =
        std::min({Wide{y} + std::max(height, 0), Wide{to.clip.bottom}, shiftY + from.height});
    if (wideRight <= wideLeft || wideBottom <= wideTop) {
        return TRUE; // nothing falls inside both
    }
    // Inside the destination's rectangle now, so every value fits an int again.
    const int left = static_cast<int>(wideLeft);
    const int top = static_cast<int>(wideTop);
    const int right = static_cast<int>(wideRight);
    const int bottom = static_cast<int>(wideBottom);
    for (int row = top; row < bottom; ++row) {
        const std::uint32_t* in = rowOf(from, static_cast<int>(row - shiftY)) + (left - shiftX);
        std::copy(in, in + (right - left), rowOf(to, row) + left);
    }
    if (target->window != nullptr) {
        addDamage(target->window, {left, top, right, bottom});
    }
    return TRUE;
}

BOOL DeleteDC(HDC context) {
    if (!liveContext(context)) {
        return FALSE;
    }
    core().contexts.erase(context);
    delete context; // its bitmap stays: the caller deletes that
    return TRUE;
}

BOOL DeleteObject(HGDIOBJ object) {
    if (!liveBitmap(object)) {
        return FALSE;
    }
    auto* bitmap = static_cast<PlatformBitmap*>(object);
    CoreState& state = core();
    // As on Windows, a bitmap still selected into a context is not deleted.
    for (const PlatformDeviceContext* context : state.contexts) {
        if (context->bitmap == bitmap) {
            return FALSE;
        }
    }
    state.bitmaps.erase(bitmap);
    std::free(bitmap->pixels);
    delete bitmap;
    return TRUE;
}

BOOL GdiFlush() {
    return TRUE;
}
