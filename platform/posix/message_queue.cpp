// The thread's message queue: posted messages, then input, then paints, then waiting; and the
// modal message box's own loop, which refuses input to its owner and keeps delivering paints.
#include "platform/posix/core_state.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

bool hasDuePaint(HWND* window) {
    for (const auto& record : core().windows) {
        if (record->alive && record->updateDue && !record->minimised) {
            *window = record.get();
            return true;
        }
    }
    return false;
}

void stamp(MSG* message) {
    CoreState& state = core();
    message->time = ++state.time;
    message->pt = {};
}

// Takes one input event, from the events put off during a bar's own loop first; true when it
// gives a message for the loop.
bool takeInput(int timeoutMs, MSG* message, bool* took) {
    CoreState& state = core();
    InputEvent event{};
    if (!state.deferredInput.empty()) {
        event = std::move(state.deferredInput.front());
        state.deferredInput.pop_front();
    } else if (activeScreen() == nullptr) {
        if (timeoutMs < 0) {
            // Nothing could ever arrive: a loop run before any screen was started.
            std::fputs("platform: GetMessageA waits for input, and no screen was started\n",
                       stderr);
            std::abort();
        }
        *took = false;
        return false;
    } else if (!activeScreen()->nextInput(&event, timeoutMs)) {
        *took = false;
        return false;
    }
    *took = true;
    return translateInput(event, message);
}

} // namespace

BOOL GetMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax) {
    (void)window, (void)filterMin, (void)filterMax;
    CoreState& state = core();
    for (;;) {
        presentIfDue();
        // Posted messages come first. The quit waits until no other posted message does, even
        // one posted after it, as on Windows.
        if (!state.posted.empty()) {
            auto next = std::find_if(state.posted.begin(), state.posted.end(),
                                     [](const MSG& posted) { return posted.message != WM_QUIT; });
            if (next == state.posted.end()) {
                next = state.posted.begin();
            }
            *message = *next;
            state.posted.erase(next);
            stamp(message);
            return message->message == WM_QUIT ? FALSE : TRUE;
        }
        // Then input; input the window system answers itself yields no message.
        bool took = false;
        if (takeInput(0, message, &took)) {
            stamp(message);
            return TRUE;
        }
        if (took) {
            continue;
        }
        // Then a paint, only while something is due, as on Windows.
        HWND painted = nullptr;
        if (hasDuePaint(&painted)) {
            *message = MSG{painted, WM_PAINT, 0, 0, 0, {}};
            stamp(message);
            return TRUE;
        }
        // Else wait; a screen may wake early, and the queue is looked at again.
        presentIfDue();
        if (takeInput(-1, message, &took)) {
            stamp(message);
            return TRUE;
        }
    }
}

BOOL TranslateMessage(const MSG* message) {
    (void)message; // keys arrive already as virtual-key messages; no WM_CHAR is made
    return FALSE;
}

LRESULT DispatchMessageA(const MSG* message) {
    if (message == nullptr || !isWindow(message->hwnd)) {
        return 0;
    }
    // A paint taken from the queue reaches the procedure even when something painted the window
    // meanwhile, as on Windows: BeginPaint then hands over an empty rectangle.
    return deliverMessage(message->hwnd, message->message, message->wParam, message->lParam);
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!isWindow(window)) {
        return FALSE;
    }
    core().posted.push_back(MSG{window, message, wParam, lParam, 0, {}});
    return TRUE;
}

void PostQuitMessage(int exitCode) {
    core().posted.push_back(MSG{nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0, 0, {}});
}

// The box's own loop, as on Windows: the owner is disabled while the box is up, so its keys,
// pointer, drops and close requests are refused; what the window manager does to it (resize,
// minimise, restore) still happens, and every paint that comes due is delivered, so the window
// under the box always shows the program's picture. Posted messages wait for the main loop.
namespace {

void runBoxLoop() {
    for (;;) {
        deliverDuePaints();
        presentIfDue();
        InputEvent event{};
        if (!activeScreen()->nextInput(&event, -1)) {
            continue;
        }
        switch (event.type) {
        case InputType::BoxAnswered:
            return;
        case InputType::Resize:
        case InputType::Minimise:
        case InputType::Restore: {
            MSG ignored{};
            (void)translateInput(event, &ignored); // answered inside, with no message
            break;
        }
        default:
            break;
        }
    }
}

} // namespace

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    // What is due is painted before the box comes up.
    deliverDuePaints();
    presentIfDue();
    const char* shown = text != nullptr ? text : "";
    const ScreenDriver* screen = activeScreen();
    if (screen != nullptr && screen->openBox(owner, shown, caption, type)) {
        runBoxLoop();
        screen->closeBox();
    } else {
        // Without a box the text must still reach the user; the program goes on as after OK.
        std::fprintf(stderr, "dulcivane: %s\n", shown);
    }
    deliverDuePaints();
    presentIfDue();
    return IDOK;
}
