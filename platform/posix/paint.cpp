// The update area and painting: invalidating, BeginPaint and EndPaint, UpdateWindow, scrolling
// the client pixels, and handing finished pixels to the screen.
#include "platform/posix/core_state.h"

#include <algorithm>
#include <cstring>

namespace {

bool isEmpty(const RECT& rect) {
    return rect.right <= rect.left || rect.bottom <= rect.top;
}

RECT clientRect(HWND window) {
    return {0, 0, window->clientWidth, window->clientHeight};
}

RECT intersect(const RECT& a, const RECT& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

RECT unite(const RECT& a, const RECT& b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

bool contains(const RECT& outer, const RECT& inner) {
    return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
           outer.bottom >= inner.bottom;
}

RECT offset(const RECT& rect, int dy) {
    return {rect.left, rect.top + dy, rect.right, rect.bottom + dy};
}

// Beyond a few rectangles the screen gets their bounding one: each costs the screen a call.
constexpr std::size_t MAX_DAMAGE = 8;

// The shown client rows move with a turn: what the screen lacked moves with them, and the rows
// the move uncovered, which hold whatever scrolled off, are new to it.
void moveDamage(HWND window, int dy) {
    const RECT client = clientRect(window);
    std::vector<RECT> before;
    before.swap(window->damage);
    for (const RECT& rect : before) {
        if (!contains(client, rect)) {
            addDamage(window, rect); // the bars do not move; a larger rectangle still covers
        }
        addDamage(window, intersect(offset(intersect(rect, client), dy), client));
    }
    window->shift += dy;
    addDamage(window, dy > 0 ? RECT{0, 0, client.right, dy}
                             : RECT{0, client.bottom + dy, client.right, client.bottom});
}

// Adds a rectangle, already inside the client area, to the update area.
void addUpdate(HWND window, const RECT& rect) {
    if (isEmpty(rect)) {
        return;
    }
    window->update = window->updateDue ? unite(window->update, rect) : rect;
    window->updateDue = true;
}

void shiftPixels(HWND window, const RECT& area, int dx, int dy) {
    const int width = area.right - area.left - std::abs(dx);
    const int height = area.bottom - area.top - std::abs(dy);
    if (width <= 0 || height <= 0) {
        return;
    }
    const int fromX = area.left + std::max(-dx, 0);
    const int toX = area.left + std::max(dx, 0);
    // Rows in the order that never overwrites a row before it is copied.
    for (int i = 0; i < height; ++i) {
        const int row = dy > 0 ? height - 1 - i : i;
        const int fromY = area.top + std::max(-dy, 0) + row;
        const int toY = area.top + std::max(dy, 0) + row;
        std::memmove(areaRow(window, toY) + toX, areaRow(window, fromY) + fromX,
                     static_cast<std::size_t>(width) * sizeof(std::uint32_t));
    }
}

// A vertical shift of the whole client area turns its rows, so no pixel moves.
void turnRows(HWND window, int dy) {
    const int rows = window->clientHeight;
    window->turn = ((window->turn - dy) % rows + rows) % rows;
    moveDamage(window, dy);
}

void movePixels(HWND window, const RECT& area, int dx, int dy) {
    const bool wholeClient = area.left == 0 && area.top == 0 && area.right == window->clientWidth &&
                             area.bottom == window->clientHeight;
    if (wholeClient && dx == 0) {
        turnRows(window, dy);
    } else {
        shiftPixels(window, area, dx, dy);
        addDamage(window, area);
    }
}

} // namespace

void addDamage(HWND window, const RECT& rect) {
    core().presentDue = true;
    if (isEmpty(rect)) {
        return;
    }
    std::vector<RECT>& damage = window->damage;
    for (RECT& kept : damage) {
        if (contains(kept, rect)) {
            return;
        }
        if (contains(rect, kept)) {
            kept = rect;
            return;
        }
    }
    if (damage.size() < MAX_DAMAGE) {
        damage.push_back(rect);
        return;
    }
    RECT bounds = rect;
    for (const RECT& kept : damage) {
        bounds = unite(bounds, kept);
    }
    damage.assign(1, bounds);
}

void damageArea(HWND window) {
    window->shift = 0;
    window->damage.assign(1, RECT{0, 0, window->areaWidth, window->areaHeight});
    core().presentDue = true;
}

void invalidate(HWND window, const RECT* rect) {
    addUpdate(window, rect == nullptr ? clientRect(window) : intersect(*rect, clientRect(window)));
}

void validate(HWND window) {
    window->updateDue = false;
    window->update = {};
}

void presentIfDue() {
    CoreState& state = core();
    const HWND window = screenWindow();
    if (!state.presentDue || window == nullptr || window->minimised) {
        return;
    }
    state.presentDue = false;
    if (window != state.presented) {
        damageArea(window);
        state.presented = window;
    }
    const ScreenChange change{window->shift, window->damage.data(),
                              static_cast<int>(window->damage.size())};
    activeScreen()->present(areaPixelsOf(window), change);
    window->damage.clear();
    window->shift = 0;
}

void deliverDuePaints() {
    for (const auto& record : core().windows) {
        if (record->alive && record->updateDue && !record->minimised) {
            (void)deliverMessage(record.get(), WM_PAINT, 0, 0);
        }
    }
}

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase) {
    (void)erase; // nothing is erased: every class here paints its whole update area
    if (!isWindow(window)) {
        return FALSE;
    }
    invalidate(window, rect);
    return TRUE;
}

BOOL UpdateWindow(HWND window) {
    if (!isWindow(window)) {
        return FALSE;
    }
    // As on Windows, the paint runs inside the call, and only when something is due.
    if (window->updateDue && !window->minimised) {
        (void)deliverMessage(window, WM_PAINT, 0, 0);
    }
    return TRUE;
}

HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
    if (!isWindow(window) || paint == nullptr) {
        return nullptr;
    }
    *paint = PAINTSTRUCT{};
    paint->rcPaint = window->updateDue ? window->update : RECT{};
    validate(window);
    auto* context = new PlatformDeviceContext{window, nullptr, paint->rcPaint};
    core().contexts.insert(context);
    paint->hdc = context;
    return context;
}

BOOL EndPaint(HWND window, const PAINTSTRUCT* paint) {
    if (!isWindow(window) || paint == nullptr) {
        return FALSE;
    }
    CoreState& state = core();
    auto* context = paint->hdc;
    if (context != nullptr && state.contexts.erase(context) != 0) {
        delete context;
    }
    addDamage(window, paint->rcPaint);
    return TRUE;
}

int ScrollWindowEx(HWND window, int dx, int dy, const RECT* scroll, const RECT* clip,
                   HRGN updateRegion, RECT* update, UINT flags) {
    (void)updateRegion; // regions are not kept: the bounding rectangle serves
    if (!isWindow(window)) {
        return 0;
    }
    RECT area = clientRect(window);
    if (scroll != nullptr) {
        area = intersect(area, *scroll);
    }
    if (clip != nullptr) {
        area = intersect(area, *clip);
    }
    RECT uncovered{};
    if (!isEmpty(area) && (dx != 0 || dy != 0)) {
        const int width = area.right - area.left;
        const int height = area.bottom - area.top;
        if (std::abs(dx) >= width || std::abs(dy) >= height) {
            uncovered = area; // shifted by the extent or more: nothing stays
        } else {
            movePixels(window, area, dx, dy);
            // The bounding rectangle of the band or bands the shift left behind.
            const RECT horizontal = dx > 0 ? RECT{area.left, area.top, area.left + dx, area.bottom}
                                    : dx < 0
                                        ? RECT{area.right + dx, area.top, area.right, area.bottom}
                                        : RECT{};
            const RECT vertical = dy > 0 ? RECT{area.left, area.top, area.right, area.top + dy}
                                  : dy < 0
                                      ? RECT{area.left, area.bottom + dy, area.right, area.bottom}
                                      : RECT{};
            uncovered = isEmpty(horizontal) ? vertical
                        : isEmpty(vertical) ? horizontal
                                            : unite(horizontal, vertical);
        }
        // An update area already due moves with the pixels it belongs to.
        if (window->updateDue) {
            const RECT moved{window->update.left + dx, window->update.top + dy,
                             window->update.right + dx, window->update.bottom + dy};
            const RECT kept = intersect(moved, clientRect(window));
            validate(window);
            addUpdate(window, kept);
        }
        if ((flags & SW_INVALIDATE) != 0) {
            addUpdate(window, uncovered);
        }
        core().presentDue = true;
    }
    if (update != nullptr) {
        *update = uncovered;
    }
    return isEmpty(uncovered) ? NULLREGION : SIMPLEREGION;
}
