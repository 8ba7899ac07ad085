// The scroll bars' own mouse loop, run from a left press on a bar until its release, as the
// window system runs it on Windows: arrows and track send line and page requests that repeat
// while held, the thumb sends SB_THUMBTRACK as it moves; both end with SB_ENDSCROLL.
#include "platform/posix/core_state.h"

namespace {

constexpr int FIRST_REPEAT_MS = 400;
constexpr int NEXT_REPEAT_MS = 50;

UINT scrollMessage(int bar) {
    return bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL;
}

WPARAM request(int code, int position) {
    return static_cast<WPARAM>((static_cast<DWORD>(static_cast<WORD>(position)) << 16) |
                               static_cast<DWORD>(code));
}

int requestFor(BarPart part) {
    switch (part) {
    case BarPart::LineUp:
        return SB_LINEUP;
    case BarPart::PageUp:
        return SB_PAGEUP;
    case BarPart::PageDown:
        return SB_PAGEDOWN;
    case BarPart::LineDown:
        return SB_LINEDOWN;
    case BarPart::None:
    case BarPart::Thumb:
        break;
    }
    return SB_ENDSCROLL;
}

// The next event for the bar's loop; anything but the pointer waits for the main loop.
// Paints what is due and shows it first, as the bar's loop on Windows dispatches paints.
bool nextPointerEvent(InputEvent* event, int timeoutMs, bool* timedOut) {
    for (;;) {
        deliverDuePaints();
        presentIfDue();
        *event = InputEvent{};
        if (!activeScreen()->nextInput(event, timeoutMs)) {
            *timedOut = true;
            return false;
        }
        *timedOut = false;
        if (event->type == InputType::Move || event->type == InputType::ButtonUp) {
            return true;
        }
        const InputType type = event->type;
        core().deferredInput.push_back(std::move(*event));
        if (type == InputType::Close) {
            return false; // stop holding the bar: the window is about to go
        }
    }
}

void redraw(HWND window) {
    drawBars(window);
    presentIfDue();
}

void followThumb(HWND window, int bar, int pressAlong) {
    ScrollBarState& state = window->bars[static_cast<std::size_t>(bar)];
    const int grab = pressAlong - barGeometry(window, bar).thumbStart;
    state.tracking = true;
    state.trackPos = state.pos;
    for (;;) {
        InputEvent event{};
        bool timedOut = false;
        if (!nextPointerEvent(&event, -1, &timedOut)) {
            if (timedOut) {
                continue; // an early wake
            }
            break;
        }
        if (!isWindow(window)) {
            return;
        }
        if (event.type == InputType::ButtonUp) {
            if (event.button != PointerButton::Left) {
                continue;
            }
            // SB_THUMBPOSITION still finds the drag under way, with the final track position.
            (void)deliverMessage(window, scrollMessage(bar),
                                 request(SB_THUMBPOSITION, state.trackPos), 0);
            break;
        }
        const int along = bar == SB_VERT ? event.y : event.x;
        const int position = positionForThumb(window, bar, along - grab);
        if (position != state.trackPos) {
            state.trackPos = position;
            redraw(window);
            (void)deliverMessage(window, scrollMessage(bar), request(SB_THUMBTRACK, position), 0);
            if (!isWindow(window)) {
                return;
            }
        }
    }
    if (!isWindow(window)) {
        return;
    }
    window->bars[static_cast<std::size_t>(bar)].tracking = false;
    window->bars[static_cast<std::size_t>(bar)].trackPos =
        window->bars[static_cast<std::size_t>(bar)].pos;
    redraw(window);
    (void)deliverMessage(window, scrollMessage(bar), request(SB_ENDSCROLL, 0), 0);
}

void holdPart(HWND window, int bar, BarPart part, int x, int y) {
    const int code = requestFor(part);
    window->pressedBar = bar;
    window->pressedPart = part;
    redraw(window);
    (void)deliverMessage(window, scrollMessage(bar), request(code, 0), 0);
    int pointerX = x;
    int pointerY = y;
    int waitMs = FIRST_REPEAT_MS;
    for (;;) {
        InputEvent event{};
        bool timedOut = false;
        if (!isWindow(window)) {
            return;
        }
        if (!nextPointerEvent(&event, waitMs, &timedOut)) {
            if (!timedOut) {
                break;
            }
            waitMs = NEXT_REPEAT_MS;
            // Repeats only while the pointer is over the part held: a page request stops once
            // the thumb has reached the pointer.
            if (barPartAt(window, bar, pointerX, pointerY) == part) {
                (void)deliverMessage(window, scrollMessage(bar), request(code, 0), 0);
            }
            continue;
        }
        if (event.type == InputType::ButtonUp && event.button == PointerButton::Left) {
            break;
        }
        if (event.type == InputType::Move) {
            pointerX = event.x;
            pointerY = event.y;
        }
    }
    if (!isWindow(window)) {
        return;
    }
    window->pressedBar = -1;
    window->pressedPart = BarPart::None;
    redraw(window);
    (void)deliverMessage(window, scrollMessage(bar), request(SB_ENDSCROLL, 0), 0);
}

} // namespace

void trackBarPress(HWND window, int bar, BarPart part, int x, int y) {
    if (part == BarPart::Thumb) {
        followThumb(window, bar, bar == SB_VERT ? y : x);
    } else if (part != BarPart::None) {
        holdPart(window, bar, part, x, y);
    }
}
