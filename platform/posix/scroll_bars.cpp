// The standard scroll bars of a window: their state with the Windows clamping rule, showing and
// hiding them (which changes the client area), their geometry and their classic grey drawing.
#include "platform/posix/classic_colours.h"
#include "platform/posix/core_state.h"

#include <algorithm>
#include <vector>

namespace {

constexpr std::uint32_t FACE = CLASSIC_FACE;
constexpr std::uint32_t LIGHT = CLASSIC_LIGHT;
constexpr std::uint32_t SHADOW = CLASSIC_SHADOW;
constexpr std::uint32_t DARK = CLASSIC_DARK;
constexpr int MIN_THUMB = 8;

bool validBar(HWND window, int bar) {
    return isWindow(window) && (bar == SB_HORZ || bar == SB_VERT);
}

ScrollBarState& barOf(HWND window, int bar) {
    return window->bars[static_cast<std::size_t>(bar)];
}

// The largest position the page leaves room for: nMax - max(nPage - 1, 0).
std::int64_t maxPosition(const ScrollBarState& state) {
    return static_cast<std::int64_t>(state.max) -
           std::max<std::int64_t>(static_cast<std::int64_t>(state.page) - 1, 0);
}

struct Rect {
    int left;
    int top;
    int right;
    int bottom;
};

// Calls draw(pixels, y) for each row of a rectangle that lies beside or below the client area,
// with pixels pointing at the rectangle's left edge in that row.
template <typename Draw> void eachRow(HWND window, Rect rect, Draw draw) {
    const int top = std::max(rect.top, 0);
    const int bottom = std::min(rect.bottom, window->areaHeight);
    const auto sideWidth = static_cast<std::size_t>(window->areaWidth - window->clientWidth);
    const auto sideColumn = static_cast<std::size_t>(rect.left - window->clientWidth);
    for (int y = top; y < std::min(bottom, window->clientHeight); ++y) {
        draw(window->side.data() + static_cast<std::size_t>(y) * sideWidth + sideColumn, y);
    }
    for (int y = std::max(top, window->clientHeight); y < bottom; ++y) {
        draw(areaRow(window, y) + rect.left, y);
    }
}

// The part of a rectangle inside the window area and outside the client area's columns beside
// the client rows.
Rect clipped(HWND window, Rect rect) {
    const int leftmost = rect.top < window->clientHeight ? window->clientWidth : 0;
    rect.left = std::max(rect.left, leftmost);
    rect.right = std::max(rect.left, std::min(rect.right, window->areaWidth));
    return rect;
}

void fill(HWND window, Rect rect, std::uint32_t colour) {
    rect = clipped(window, rect);
    eachRow(window, rect, [&](std::uint32_t* pixels, int) {
        std::fill(pixels, pixels + (rect.right - rect.left), colour);
    });
}

// The classic track: a fine checker of light and face grey (dark when held down). Each row is
// copied from one run of the checker, starting where that row's phase does.
void fillTrack(HWND window, Rect rect, bool pressed) {
    rect = clipped(window, rect);
    const int width = rect.right - rect.left;
    std::vector<std::uint32_t> checker(static_cast<std::size_t>(width) + 1);
    for (std::size_t x = 0; x < checker.size(); ++x) {
        checker[x] = (x & 1) == 0 ? (pressed ? DARK : LIGHT) : (pressed ? SHADOW : FACE);
    }
    eachRow(window, rect, [&](std::uint32_t* pixels, int y) {
        std::copy_n(checker.begin() + ((rect.left + y) & 1), width, pixels);
    });
}

// A raised button: light top-left edges, shadowed bottom-right edges; pushed in when pressed.
void drawButton(HWND window, Rect rect, bool pressed) {
    if (rect.right <= rect.left || rect.bottom <= rect.top) {
        return;
    }
    if (pressed) {
        fill(window, rect, SHADOW);
        fill(window, {rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1}, FACE);
        return;
    }
    fill(window, rect, DARK);
    fill(window, {rect.left, rect.top, rect.right - 1, rect.bottom - 1}, FACE);
    fill(window, {rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1}, SHADOW);
    fill(window, {rect.left + 1, rect.top + 1, rect.right - 2, rect.bottom - 2}, LIGHT);
    fill(window, {rect.left + 2, rect.top + 2, rect.right - 2, rect.bottom - 2}, FACE);
}

// A small black triangle pointing along the bar: towards its start or its end.
void drawArrow(HWND window, Rect rect, bool vertical, bool towardsEnd, bool pressed) {
    const int shift = pressed ? 1 : 0;
    const int centreX = (rect.left + rect.right) / 2 + shift;
    const int centreY = (rect.top + rect.bottom) / 2 + shift;
    constexpr int HEIGHT = 4;
    for (int step = 0; step < HEIGHT; ++step) {
        // step 0 is the tip; each step further back is two pixels wider.
        const int along = towardsEnd ? HEIGHT / 2 - step : step - HEIGHT / 2;
        if (vertical) {
            fill(window, {centreX - step, centreY + along, centreX + step + 1, centreY + along + 1},
                 DARK);
        } else {
            fill(window, {centreX + along, centreY - step, centreX + along + 1, centreY + step + 1},
                 DARK);
        }
    }
}

} // namespace

void drawBar(HWND window, int bar) {
    const ScrollBarState& state = barOf(window, bar);
    if (!state.visible) {
        return;
    }
    const bool vertical = bar == SB_VERT;
    const BarGeometry geometry = barGeometry(window, bar);
    // Rectangle of the stretch [start, end) along the bar.
    const auto stretch = [&](int start, int end) {
        return vertical ? Rect{window->clientWidth, start,
                               window->clientWidth + SCROLL_BAR_THICKNESS, end}
                        : Rect{start, window->clientHeight, end,
                               window->clientHeight + SCROLL_BAR_THICKNESS};
    };
    const bool held = window->pressedBar == bar;
    const auto pressed = [&](BarPart part) { return held && window->pressedPart == part; };
    const int end = geometry.origin + geometry.length;
    const int trackStart = geometry.origin + geometry.arrow;
    const int trackEnd = end - geometry.arrow;
    if (geometry.thumbLength > 0) {
        const int thumbEnd = geometry.thumbStart + geometry.thumbLength;
        fillTrack(window, stretch(trackStart, geometry.thumbStart), pressed(BarPart::PageUp));
        drawButton(window, stretch(geometry.thumbStart, thumbEnd), false);
        fillTrack(window, stretch(thumbEnd, trackEnd), pressed(BarPart::PageDown));
    } else {
        fillTrack(window, stretch(trackStart, trackEnd), false);
    }
    const Rect first = stretch(geometry.origin, trackStart);
    const Rect last = stretch(trackEnd, end);
    drawButton(window, first, pressed(BarPart::LineUp));
    drawArrow(window, first, vertical, false, pressed(BarPart::LineUp));
    drawButton(window, last, pressed(BarPart::LineDown));
    drawArrow(window, last, vertical, true, pressed(BarPart::LineDown));
    const Rect whole = clipped(window, stretch(geometry.origin, end));
    addDamage(window, {whole.left, whole.top, whole.right, whole.bottom});
}

BarGeometry barGeometry(HWND window, int bar) {
    const ScrollBarState& state = barOf(window, bar);
    BarGeometry geometry{};
    geometry.origin = 0;
    geometry.length = bar == SB_VERT ? window->clientHeight : window->clientWidth;
    geometry.arrow = std::min(SCROLL_BAR_THICKNESS, geometry.length / 2);
    const int track = geometry.length - 2 * geometry.arrow;
    const std::int64_t span = static_cast<std::int64_t>(state.max) - state.min + 1;
    int thumb = SCROLL_BAR_THICKNESS; // a bar with no page has a square thumb
    if (state.page > 0 && span > 0) {
        thumb = static_cast<int>(std::max<std::int64_t>(
            MIN_THUMB, static_cast<std::int64_t>(track) * state.page / span));
    }
    const std::int64_t last = maxPosition(state);
    if (thumb > track || last <= state.min) {
        geometry.thumbStart = geometry.origin + geometry.arrow;
        geometry.thumbLength = 0;
        return geometry;
    }
    const std::int64_t position = state.tracking ? state.trackPos : state.pos;
    const std::int64_t offset =
        static_cast<std::int64_t>(track - thumb) *
        std::clamp<std::int64_t>(position - state.min, 0, last - state.min) / (last - state.min);
    geometry.thumbStart = geometry.origin + geometry.arrow + static_cast<int>(offset);
    geometry.thumbLength = thumb;
    return geometry;
}

int positionForThumb(HWND window, int bar, int thumbStart) {
    const ScrollBarState& state = barOf(window, bar);
    const BarGeometry geometry = barGeometry(window, bar);
    const int room = geometry.length - 2 * geometry.arrow - geometry.thumbLength;
    const std::int64_t last = maxPosition(state);
    if (geometry.thumbLength == 0 || room <= 0 || last <= state.min) {
        return state.min;
    }
    const std::int64_t offset =
        std::clamp<std::int64_t>(thumbStart - geometry.origin - geometry.arrow, 0, room);
    // Rounded to the nearest position, so a thumb put back where it was gives its position.
    const std::int64_t position = state.min + (offset * (last - state.min) + room / 2) / room;
    return static_cast<int>(std::clamp<std::int64_t>(position, state.min, last));
}

BarPart barPartAt(HWND window, int bar, int x, int y) {
    if (!validBar(window, bar) || !barOf(window, bar).visible) {
        return BarPart::None;
    }
    const bool vertical = bar == SB_VERT;
    const int across = vertical ? x - window->clientWidth : y - window->clientHeight;
    const int along = vertical ? y : x;
    const BarGeometry geometry = barGeometry(window, bar);
    if (across < 0 || across >= SCROLL_BAR_THICKNESS || along < geometry.origin ||
        along >= geometry.origin + geometry.length) {
        return BarPart::None;
    }
    if (along < geometry.origin + geometry.arrow) {
        return BarPart::LineUp;
    }
    if (along >= geometry.origin + geometry.length - geometry.arrow) {
        return BarPart::LineDown;
    }
    if (geometry.thumbLength == 0) {
        return BarPart::None;
    }
    if (along < geometry.thumbStart) {
        return BarPart::PageUp;
    }
    return along < geometry.thumbStart + geometry.thumbLength ? BarPart::Thumb : BarPart::PageDown;
}

void drawBars(HWND window) {
    drawBar(window, SB_HORZ);
    drawBar(window, SB_VERT);
    if (window->bars[SB_HORZ].visible && window->bars[SB_VERT].visible) {
        const RECT corner{window->clientWidth, window->clientHeight, window->areaWidth,
                          window->areaHeight};
        fill(window, {corner.left, corner.top, corner.right, corner.bottom}, FACE);
        addDamage(window, corner);
    }
}

int SetScrollInfo(HWND window, int bar, const SCROLLINFO* info, BOOL redraw) {
    (void)redraw; // the bar is always drawn anew: nothing else could show a stale one
    // The size without nTrackPos is accepted too, as Windows accepts it.
    if (!validBar(window, bar) || info == nullptr ||
        (info->cbSize != sizeof(SCROLLINFO) && info->cbSize != sizeof(SCROLLINFO) - sizeof(int))) {
        return 0;
    }
    ScrollBarState& state = barOf(window, bar);
    if ((info->fMask & SIF_RANGE) != 0) {
        state.min = info->nMin;
        state.max = info->nMax;
    }
    if ((info->fMask & SIF_PAGE) != 0) {
        state.page = info->nPage;
    }
    if ((info->fMask & SIF_POS) != 0) {
        state.pos = info->nPos;
    }
    // The Windows rule: the page lies in 0 .. nMax - nMin + 1 and the position in
    // nMin .. nMax - max(nPage - 1, 0), or nMin when that is smaller.
    const std::int64_t span =
        std::max<std::int64_t>(static_cast<std::int64_t>(state.max) - state.min + 1, 0);
    state.page = static_cast<UINT>(std::min<std::int64_t>(state.page, span));
    const std::int64_t last = maxPosition(state);
    state.pos = static_cast<int>(
        std::max<std::int64_t>(state.min, std::min<std::int64_t>(state.pos, last)));
    if (!state.tracking) {
        state.trackPos = state.pos;
    }
    // A bar is shown only while there is room to scroll; showing or hiding it changes the client
    // area, and WM_SIZE reaches the window inside this call, as on Windows.
    const bool shown = last > state.min;
    if (shown != state.visible) {
        const int oldWidth = window->clientWidth;
        const int oldHeight = window->clientHeight;
        state.visible = shown;
        if (!shown) {
            state.tracking = false;
        }
        if (layoutClient(window)) {
            clientSizeChanged(window, oldWidth, oldHeight);
        } else {
            drawBars(window);
        }
    } else {
        drawBar(window, bar); // the other bar's drawing does not depend on this one
    }
    return isWindow(window) ? barOf(window, bar).pos : 0;
}

BOOL GetScrollInfo(HWND window, int bar, SCROLLINFO* info) {
    if (!validBar(window, bar) || info == nullptr ||
        (info->cbSize != sizeof(SCROLLINFO) && info->cbSize != sizeof(SCROLLINFO) - sizeof(int))) {
        return FALSE;
    }
    const ScrollBarState& state = barOf(window, bar);
    if ((info->fMask & SIF_RANGE) != 0) {
        info->nMin = state.min;
        info->nMax = state.max;
    }
    if ((info->fMask & SIF_PAGE) != 0) {
        info->nPage = state.page;
    }
    if ((info->fMask & SIF_POS) != 0) {
        info->nPos = state.pos;
    }
    if ((info->fMask & SIF_TRACKPOS) != 0 && info->cbSize == sizeof(SCROLLINFO)) {
        info->nTrackPos = state.tracking ? state.trackPos : state.pos;
    }
    return TRUE;
}
