// The headless screen: no real window, input from the test's script, and everything
// the core shows kept for the test to read back. Deterministic: a timer repeat happens only
// where the script asks for one.
#include "platform/posix/core_state.h"
#include "platform/posix/headless/headless.h"

#include "platform/posix/kernel_control.h"
#include "platform/posix/posix_platform.h"

#include <cstdio>
#include <cstdlib>
#include <deque>

namespace {

// How often the window is asked to close once the script is exhausted before the program is
// taken to hang.
constexpr int MAX_CLOSES = 3;

struct Pending {
    InputEvent event;
    int timeoutsBefore; // timer waits that run out before this event arrives
};

struct HeadlessState {
    headless::Options options;
    std::deque<Pending> pending;
    std::deque<headless::Step> script;
    int closes = 0;
    std::string title;
    bool hasIcon = false;
    std::vector<std::uint32_t> icon;
    CursorShape cursor = CursorShape::None;
    bool captured = false;
    int presents = 0;
    bool boxFault = false;
    std::vector<MessageRecord> messages;
    std::vector<std::size_t> deliveries; // indices into messages of the deliveries under way
    std::vector<MessageBoxRecord> boxes;
};

HeadlessState screen;

InputEvent eventOf(InputType type) {
    InputEvent event{};
    event.type = type;
    return event;
}

void queue(InputEvent event, int timeoutsBefore = 0) {
    screen.pending.push_back({std::move(event), timeoutsBefore});
}

InputEvent pointer(InputType type, PointerButton button, int x, int y, WORD keyState) {
    InputEvent event{};
    event.type = type;
    event.button = button;
    event.x = x;
    event.y = y;
    event.keyState = keyState;
    return event;
}

// Runs the next step; once there is none, asks the window to close.
void runStep() {
    if (!screen.script.empty()) {
        headless::Step step = std::move(screen.script.front());
        screen.script.pop_front();
        step();
        return;
    }
    if (screen.closes == MAX_CLOSES) {
        std::fputs("headless: the script has ended and the program still waits for input\n",
                   stderr);
        std::abort();
    }
    ++screen.closes;
    queue(eventOf(InputType::Close));
}

// ---- Driver functions ---------------------------------------------------------------------

bool headlessOpen() {
    return true;
}
void headlessClose() {}

void headlessCreateWindow(int* width, int* height, int* screenX, int* screenY) {
    if (*width <= 0 || *height <= 0) {
        *width = screen.options.width;
        *height = screen.options.height;
    }
    *screenX = screen.options.screenX;
    *screenY = screen.options.screenY;
}

void headlessDestroyWindow() {}

void headlessPresent(const AreaPixels& area, const ScreenChange& change) {
    (void)area; // the test reads the core's pixels themselves
    (void)change;
    ++screen.presents;
}

void headlessSetTitle(const char* title) {
    screen.title = title != nullptr ? title : "";
}

void headlessSetIcon(const std::uint32_t* pixels, int width, int height) {
    screen.hasIcon = pixels != nullptr;
    screen.icon.assign(pixels,
                       pixels + static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
}

void headlessSetCursor(CursorShape shape) {
    screen.cursor = shape;
}
void headlessSetCapture(bool captured) {
    screen.captured = captured;
}

bool headlessMessageBox(HWND owner, const char* text, const char* caption, UINT type) {
    if (screen.boxFault) {
        screen.boxFault = false;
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
    screen.boxes.push_back(std::move(record));
    return true; // answered OK at once
}

void headlessDeliveryBegun(HWND window, UINT message, WPARAM wParam, LPARAM lParam, int depth) {
    screen.messages.push_back({window, message, wParam, lParam, depth, false, 0, 0});
    screen.deliveries.push_back(screen.messages.size() - 1);
}

void headlessDeliveryEnded() {
    if (!screen.deliveries.empty()) {
        screen.deliveries.pop_back();
    }
}

// Marks the innermost delivery of this message as having reached default processing.
void headlessDefaultReached(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    for (auto index = screen.deliveries.rbegin(); index != screen.deliveries.rend(); ++index) {
        MessageRecord& record = screen.messages[*index];
        if (record.window == window && record.message == message) {
            record.reachedDefault = true;
            record.defaultWParam = wParam;
            record.defaultLParam = lParam;
            return;
        }
    }
}

bool headlessNextInput(InputEvent* event, int timeoutMs) {
    if (screen.pending.empty()) {
        if (timeoutMs == 0) {
            return false;
        }
        if (timeoutMs < 0) {
            // Idle: one step, then the core looks at its queue again (a step may post).
            runStep();
            return false;
        }
        // A timed wait in a bar's loop: a step that injects nothing causes no repeat.
        while (screen.pending.empty()) {
            runStep();
        }
    }
    Pending& front = screen.pending.front();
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
    screen.pending.pop_front();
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
    headlessMessageBox,
    headlessNextInput,
    headlessDeliveryBegun,
    headlessDeliveryEnded,
    headlessDefaultReached,
};

// The window read back: the one on the screen, or after it was destroyed the last one that
// was, so a test can look at the final state once the program has ended.
HWND shown() {
    const auto& windows = core().windows;
    for (auto record = windows.rbegin(); record != windows.rend(); ++record) {
        if ((*record)->onScreen) {
            return record->get();
        }
    }
    return nullptr;
}

POINT movedAlong(int bar, POINT point, int offset) {
    return bar == SB_VERT ? POINT{point.x, point.y + offset} : POINT{point.x + offset, point.y};
}

// The thumb drag under way: where it was pressed.
POINT thumbPress{-1, -1};
POINT thumbLast{-1, -1};

} // namespace

const ScreenDriver* headlessScreen() {
    return &HEADLESS_SCREEN;
}

namespace headless {

void reset(const Options& options) {
    resetCore();
    resetKernel();
    screen = HeadlessState{};
    screen.options = options;
    thumbPress = {-1, -1};
    thumbLast = {-1, -1};
    (void)startScreen(headlessScreen());
}

void setScript(std::vector<Step> steps) {
    screen.script.assign(std::make_move_iterator(steps.begin()),
                         std::make_move_iterator(steps.end()));
}

void addStep(Step step) {
    screen.script.push_back(std::move(step));
}
std::size_t stepsLeft() {
    return screen.script.size();
}

int runMessageLoop() {
    MSG message{};
    while (GetMessageA(&message, nullptr, 0, 0) != 0) {
        (void)TranslateMessage(&message);
        (void)DispatchMessageA(&message);
    }
    return static_cast<int>(message.wParam);
}

// ---- Input ---------------------------------------------------------------------------------

void keyDown(WPARAM key, bool system, bool repeat) {
    InputEvent event = eventOf(InputType::KeyDown);
    event.virtualKey = key;
    event.system = system;
    event.repeat = repeat;
    queue(event);
}

void keyUp(WPARAM key, bool system) {
    InputEvent event = eventOf(InputType::KeyUp);
    event.virtualKey = key;
    event.system = system;
    queue(event);
}

void pressKey(WPARAM key, bool system) {
    keyDown(key, system);
    keyUp(key, system);
}

void wheel(int delta, int x, int y, WORD keyState) {
    InputEvent event = pointer(InputType::Wheel, PointerButton::Left, x, y, keyState);
    event.wheelDelta = delta;
    queue(event);
}

void buttonDown(PointerButton button, int x, int y, WORD keyState) {
    queue(pointer(InputType::ButtonDown, button, x, y, keyState));
}

void buttonUp(PointerButton button, int x, int y, WORD keyState) {
    queue(pointer(InputType::ButtonUp, button, x, y, keyState));
}

void move(int x, int y, WORD keyState) {
    queue(pointer(InputType::Move, PointerButton::Left, x, y, keyState));
}

void click(int x, int y) {
    buttonDown(PointerButton::Left, x, y, MK_LBUTTON);
    buttonUp(PointerButton::Left, x, y, 0);
}

void middlePress(int x, int y) {
    buttonDown(PointerButton::Middle, x, y, MK_MBUTTON);
}
void middleMove(int x, int y) {
    move(x, y, MK_MBUTTON);
}
void middleRelease(int x, int y) {
    buttonUp(PointerButton::Middle, x, y, 0);
}

POINT barPoint(int bar, BarPart part) {
    const HWND window = shown();
    if (window == nullptr || (bar != SB_HORZ && bar != SB_VERT) ||
        !window->bars[static_cast<std::size_t>(bar)].visible) {
        return {-1, -1};
    }
    const BarGeometry geometry = barGeometry(window, bar);
    const int end = geometry.origin + geometry.length;
    int start = 0;
    int stop = 0;
    switch (part) {
    case BarPart::LineUp:
        start = geometry.origin;
        stop = geometry.origin + geometry.arrow;
        break;
    case BarPart::PageUp:
        start = geometry.origin + geometry.arrow;
        stop = geometry.thumbStart;
        break;
    case BarPart::Thumb:
        start = geometry.thumbStart;
        stop = geometry.thumbStart + geometry.thumbLength;
        break;
    case BarPart::PageDown:
        start = geometry.thumbStart + geometry.thumbLength;
        stop = end - geometry.arrow;
        break;
    case BarPart::LineDown:
        start = end - geometry.arrow;
        stop = end;
        break;
    case BarPart::None:
        break;
    }
    if (stop <= start ||
        (part != BarPart::LineUp && part != BarPart::LineDown && geometry.thumbLength == 0)) {
        return {-1, -1};
    }
    const int along = (start + stop) / 2;
    const int across = SCROLL_BAR_THICKNESS / 2;
    return bar == SB_VERT ? POINT{window->clientWidth + across, along}
                          : POINT{along, window->clientHeight + across};
}

void holdBar(int bar, BarPart part, int repeats) {
    const POINT point = barPoint(bar, part);
    queue(pointer(InputType::ButtonDown, PointerButton::Left, point.x, point.y, MK_LBUTTON));
    queue(pointer(InputType::ButtonUp, PointerButton::Left, point.x, point.y, 0), repeats);
}

void pressThumb(int bar) {
    thumbPress = barPoint(bar, BarPart::Thumb);
    thumbLast = thumbPress;
    queue(pointer(InputType::ButtonDown, PointerButton::Left, thumbPress.x, thumbPress.y,
                  MK_LBUTTON));
}

void moveThumb(int bar, int offset) {
    thumbLast = movedAlong(bar, thumbPress, offset);
    queue(pointer(InputType::Move, PointerButton::Left, thumbLast.x, thumbLast.y, MK_LBUTTON));
}

void releaseThumb(int bar) {
    (void)bar;
    queue(pointer(InputType::ButtonUp, PointerButton::Left, thumbLast.x, thumbLast.y, 0));
}

void dragThumb(int bar, const std::vector<int>& offsets) {
    pressThumb(bar);
    for (int offset : offsets) {
        moveThumb(bar, offset);
    }
    releaseThumb(bar);
}

void resize(int width, int height) {
    InputEvent event = eventOf(InputType::Resize);
    event.width = width;
    event.height = height;
    queue(event);
}

void minimise() {
    queue(eventOf(InputType::Minimise));
}

void restore() {
    queue(eventOf(InputType::Restore));
}

void close() {
    queue(eventOf(InputType::Close));
}

void drop(const std::vector<std::string>& paths, int x, int y) {
    InputEvent event = eventOf(InputType::Drop);
    event.paths = paths;
    event.x = x;
    event.y = y;
    queue(event);
}

// ---- Read-back -----------------------------------------------------------------------------

HWND window() {
    return screenWindow();
}
int clientWidth() {
    return shown() != nullptr ? shown()->clientWidth : 0;
}
int clientHeight() {
    return shown() != nullptr ? shown()->clientHeight : 0;
}
int areaWidth() {
    return shown() != nullptr ? shown()->areaWidth : 0;
}
int areaHeight() {
    return shown() != nullptr ? shown()->areaHeight : 0;
}

std::uint32_t pixel(int x, int y) {
    const HWND window = shown();
    if (window == nullptr || x < 0 || y < 0 || x >= window->clientWidth ||
        y >= window->clientHeight) {
        return 0;
    }
    return areaRow(window, y)[x];
}

std::vector<std::uint32_t> clientPixels() {
    std::vector<std::uint32_t> pixels;
    const HWND window = shown();
    if (window == nullptr) {
        return pixels;
    }
    pixels.reserve(static_cast<std::size_t>(window->clientWidth) *
                   static_cast<std::size_t>(window->clientHeight));
    for (int y = 0; y < window->clientHeight; ++y) {
        const std::uint32_t* row = areaRow(window, y);
        pixels.insert(pixels.end(), row, row + window->clientWidth);
    }
    return pixels;
}

std::vector<std::uint32_t> areaPixels() {
    std::vector<std::uint32_t> pixels;
    const HWND window = shown();
    if (window == nullptr) {
        return pixels;
    }
    pixels.reserve(window->area.size());
    for (int y = 0; y < window->areaHeight; ++y) {
        const std::uint32_t* row = areaRow(window, y);
        if (y < window->clientHeight) {
            const std::uint32_t* side = sideRow(window, y);
            pixels.insert(pixels.end(), row, row + window->clientWidth);
            pixels.insert(pixels.end(), side, side + (window->areaWidth - window->clientWidth));
        } else {
            pixels.insert(pixels.end(), row, row + window->areaWidth);
        }
    }
    return pixels;
}

ScrollBarState bar(int which) {
    const HWND window = shown();
    if (window == nullptr || (which != SB_HORZ && which != SB_VERT)) {
        return {};
    }
    return window->bars[static_cast<std::size_t>(which)];
}

DWORD windowStyle() {
    return shown() != nullptr ? shown()->style : 0;
}
DWORD windowExStyle() {
    return shown() != nullptr ? shown()->exStyle : 0;
}

std::vector<ClassInfo> classes() {
    std::vector<ClassInfo> infos;
    for (const auto& record : core().classes) {
        infos.push_back({record->name, record->style, record->procedure, record->cursor});
    }
    return infos;
}

void setThumbTrack(int which, bool tracking, int trackPos) {
    const HWND window = shown();
    if (window == nullptr || (which != SB_HORZ && which != SB_VERT)) {
        return;
    }
    ScrollBarState& state = window->bars[static_cast<std::size_t>(which)];
    state.tracking = tracking;
    state.trackPos = trackPos;
}

std::string title() {
    return screen.title;
}
bool hasIcon() {
    return screen.hasIcon;
}
std::vector<std::uint32_t> icon() {
    return screen.icon;
}
CursorShape cursor() {
    return screen.cursor;
}
bool captured() {
    return screen.captured;
}
int presents() {
    return screen.presents;
}

const std::vector<MessageBoxRecord>& messageBoxes() {
    return screen.boxes;
}
const std::vector<MessageRecord>& messages() {
    return screen.messages;
}

std::vector<MessageRecord> messagesOf(UINT message) {
    std::vector<MessageRecord> found;
    for (const MessageRecord& record : screen.messages) {
        if (record.message == message) {
            found.push_back(record);
        }
    }
    return found;
}

void clearMessages() {
    // Deliveries under way keep their places: only finished records go.
    if (screen.deliveries.empty()) {
        screen.messages.clear();
    }
}

// ---- Faults and counts ---------------------------------------------------------------------

void failNextHeapAlloc() {
    ::failNextHeapAlloc();
}
void failNextMapping() {
    ::failNextMapping();
}
void failNextView() {
    ::failNextView();
}
void failNextDibSection() {
    core().dibFault = true;
}
void failNextRegisterClass() {
    core().registerFault = true;
}
void failNextMessageBox() {
    screen.boxFault = true;
}

Counts counts() {
    const KernelCounts kernel = kernelCounts();
    const CoreState& state = core();
    return {state.bitmaps.size(), state.contexts.size(), state.drops.size(), kernel.files,
            kernel.mappings,      kernel.views,          kernel.heapBlocks};
}

} // namespace headless
