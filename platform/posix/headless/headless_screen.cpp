// The headless screen: no real window, input from the test's script, and everything the core
// shows kept for the test to read back (headless_control.cpp is the test's side). Deterministic:
// a timer repeat happens only where the script asks for one.
#include "platform/posix/headless/headless_state.h"

#include "platform/posix/core_state.h"
#include "platform/posix/posix_platform.h"

#include <cstdio>
#include <cstdlib>

HeadlessState headlessState;

InputEvent headlessEvent(InputType type) {
    InputEvent event{};
    event.type = type;
    return event;
}

void queueHeadlessInput(InputEvent event, int timeoutsBefore) {
    headlessState.pending.push_back({std::move(event), timeoutsBefore});
}

namespace {

// How often the window is asked to close once the script is exhausted before the program is
// taken to hang.
constexpr int MAX_CLOSES = 3;

// Runs the next step; once there is none, asks the window to close.
void runStep() {
    if (!headlessState.script.empty()) {
        headless::Step step = std::move(headlessState.script.front());
        headlessState.script.pop_front();
        step();
        return;
    }
    if (headlessState.closes == MAX_CLOSES) {
        std::fputs("headless: the script has ended and the program still waits for input\n",
                   stderr);
        std::abort();
    }
    ++headlessState.closes;
    queueHeadlessInput(headlessEvent(InputType::Close));
}

// ---- Driver functions ---------------------------------------------------------------------

bool headlessOpen() {
    return true;
}
void headlessClose() {}

void headlessCreateWindow(int* width, int* height, int* screenX, int* screenY) {
    if (*width <= 0 || *height <= 0) {
        *width = headlessState.options.width;
        *height = headlessState.options.height;
    }
    *screenX = headlessState.options.screenX;
    *screenY = headlessState.options.screenY;
}

void headlessDestroyWindow() {}

void headlessPresent(const AreaPixels& area, const ScreenChange& change) {
    (void)area; // the test reads the core's pixels themselves
    (void)change;
    ++headlessState.presents;
}

void headlessSetTitle(const char* title) {
    headlessState.title = title != nullptr ? title : "";
}

void headlessSetIcon(const std::uint32_t* pixels, int width, int height) {
    headlessState.hasIcon = pixels != nullptr;
    headlessState.icon.assign(pixels, pixels + static_cast<std::size_t>(width) *
                                                   static_cast<std::size_t>(height));
}

void headlessSetCursor(CursorShape shape) {
    headlessState.cursor = shape;
}
void headlessSetCapture(bool captured) {
    headlessState.captured = captured;
}

bool headlessOpenBox(HWND owner, const char* text, const char* caption, UINT type) {
    if (headlessState.boxFault) {
        headlessState.boxFault = false;
        return false;
    }
    MessageBoxRecord record{
        owner, text, caption != nullptr, caption != nullptr ? caption : "", type, {}, 0, 0};
    if (isWindow(owner)) {
        record.clientWidth = owner->clientWidth;
        record.clientHeight = owner->clientHeight;
        record.client.reserve(static_cast<std::size_t>(owner->clientWidth) *
                              static_cast<std::size_t>(owner->clientHeight));
        for (int y = 0; y < owner->clientHeight; ++y) {
            const std::uint32_t* row = areaRow(owner, y);
            record.client.insert(record.client.end(), row, row + owner->clientWidth);
        }
    }
    headlessState.boxes.push_back(std::move(record));
    if (headlessState.holdBox) {
        headlessState.holdBox = false;
    } else {
        // Answered OK at once, before any input already queued.
        headlessState.pending.push_front({headlessEvent(InputType::BoxAnswered), 0});
    }
    return true;
}

void headlessCloseBox() {}

void headlessDeliveryBegun(HWND window, UINT message, WPARAM wParam, LPARAM lParam, int depth) {
    headlessState.messages.push_back({window, message, wParam, lParam, depth, false, 0, 0});
    headlessState.deliveries.push_back(headlessState.messages.size() - 1);
}

void headlessDeliveryEnded() {
    if (!headlessState.deliveries.empty()) {
        headlessState.deliveries.pop_back();
    }
}

// Marks the innermost delivery of this message as having reached default processing.
void headlessDefaultReached(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    for (auto index = headlessState.deliveries.rbegin(); index != headlessState.deliveries.rend();
         ++index) {
        MessageRecord& record = headlessState.messages[*index];
        if (record.window == window && record.message == message) {
            record.reachedDefault = true;
            record.defaultWParam = wParam;
            record.defaultLParam = lParam;
            return;
        }
    }
}

bool headlessNextInput(InputEvent* event, int timeoutMs) {
    if (headlessState.pending.empty()) {
        if (timeoutMs == 0) {
            return false;
        }
        if (timeoutMs < 0) {
            // Idle: one step, then the core looks at its queue again (a step may post).
            runStep();
            return false;
        }
        // A timed wait in a bar's loop: a step that injects nothing causes no repeat.
        while (headlessState.pending.empty()) {
            runStep();
        }
    }
    Pending& front = headlessState.pending.front();
    if (front.timeoutsBefore > 0) {
        if (timeoutMs == 0) {
            return false;
        }
        if (timeoutMs > 0) {
            --front.timeoutsBefore;
            return false;
        }
    }
    *event = std::move(front.event);
    headlessState.pending.pop_front();
    return true;
}

constexpr ScreenDriver HEADLESS_SCREEN = {
    "headless",
    headlessOpen,
    headlessClose,
    headlessCreateWindow,
    headlessDestroyWindow,
    headlessPresent,
    headlessSetTitle,
    headlessSetIcon,
    headlessSetCursor,
    headlessSetCapture,
    headlessOpenBox,
    headlessCloseBox,
    headlessNextInput,
    headlessDeliveryBegun,
    headlessDeliveryEnded,
    headlessDefaultReached,
};

} // namespace

const ScreenDriver* headlessScreen() {
    return &HEADLESS_SCREEN;
}
