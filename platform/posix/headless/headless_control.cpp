// The test's side of the headless screen: the script, input put in as a user would give it, what
// the screen shows read back, and faults injected into the platform.
#include "platform/posix/headless/headless.h"

#include "platform/posix/core_state.h"
#include "platform/posix/headless/headless_state.h"
#include "platform/posix/kernel_control.h"
#include "platform/posix/posix_platform.h"

namespace {

InputEvent pointer(InputType type, PointerButton button, int x, int y, WORD keyState) {
    InputEvent event{};
    event.type = type;
    event.button = button;
    event.x = x;
    event.y = y;
    event.keyState = keyState;
    return event;
}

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

namespace headless {

void reset(const Options& options) {
    resetCore();
    resetKernel();
    headlessState = HeadlessState{};
    headlessState.options = options;
    thumbPress = {-1, -1};
    thumbLast = {-1, -1};
    (void)startScreen(headlessScreen());
}

void setScript(std::vector<Step> steps) {
    headlessState.script.assign(std::make_move_iterator(steps.begin()),
                                std::make_move_iterator(steps.end()));
}

void addStep(Step step) {
    headlessState.script.push_back(std::move(step));
}
std::size_t stepsLeft() {
    return headlessState.script.size();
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
    InputEvent event = headlessEvent(InputType::KeyDown);
    event.virtualKey = key;
    event.system = system;
    event.repeat = repeat;
    queueHeadlessInput(event);
}

void keyUp(WPARAM key, bool system) {
    InputEvent event = headlessEvent(InputType::KeyUp);
    event.virtualKey = key;
    event.system = system;
    queueHeadlessInput(event);
}

void pressKey(WPARAM key, bool system) {
    keyDown(key, system);
    keyUp(key, system);
}

void wheel(int delta, int x, int y, WORD keyState) {
    InputEvent event = pointer(InputType::Wheel, PointerButton::Left, x, y, keyState);
    event.wheelDelta = delta;
    queueHeadlessInput(event);
}

void buttonDown(PointerButton button, int x, int y, WORD keyState) {
    queueHeadlessInput(pointer(InputType::ButtonDown, button, x, y, keyState));
}

void buttonUp(PointerButton button, int x, int y, WORD keyState) {
    queueHeadlessInput(pointer(InputType::ButtonUp, button, x, y, keyState));
}

void move(int x, int y, WORD keyState) {
    queueHeadlessInput(pointer(InputType::Move, PointerButton::Left, x, y, keyState));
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
    queueHeadlessInput(
        pointer(InputType::ButtonDown, PointerButton::Left, point.x, point.y, MK_LBUTTON));
    queueHeadlessInput(pointer(InputType::ButtonUp, PointerButton::Left, point.x, point.y, 0),
                       repeats);
}

void pressThumb(int bar) {
    thumbPress = barPoint(bar, BarPart::Thumb);
    thumbLast = thumbPress;
    queueHeadlessInput(pointer(InputType::ButtonDown, PointerButton::Left, thumbPress.x,
                               thumbPress.y, MK_LBUTTON));
}

void moveThumb(int bar, int offset) {
    thumbLast = movedAlong(bar, thumbPress, offset);
    queueHeadlessInput(
        pointer(InputType::Move, PointerButton::Left, thumbLast.x, thumbLast.y, MK_LBUTTON));
}

void releaseThumb(int bar) {
    (void)bar;
    queueHeadlessInput(
        pointer(InputType::ButtonUp, PointerButton::Left, thumbLast.x, thumbLast.y, 0));
}

void dragThumb(int bar, const std::vector<int>& offsets) {
    pressThumb(bar);
    for (int offset : offsets) {
        moveThumb(bar, offset);
    }
    releaseThumb(bar);
}

void resize(int width, int height) {
    InputEvent event = headlessEvent(InputType::Resize);
    event.width = width;
    event.height = height;
    queueHeadlessInput(event);
}

void minimise() {
    queueHeadlessInput(headlessEvent(InputType::Minimise));
}

void restore() {
    queueHeadlessInput(headlessEvent(InputType::Restore));
}

void close() {
    queueHeadlessInput(headlessEvent(InputType::Close));
}

void drop(const std::vector<std::string>& paths, int x, int y) {
    InputEvent event = headlessEvent(InputType::Drop);
    event.paths = paths;
    event.x = x;
    event.y = y;
    queueHeadlessInput(event);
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
    return headlessState.title;
}
bool hasIcon() {
    return headlessState.hasIcon;
}
std::vector<std::uint32_t> icon() {
    return headlessState.icon;
}
CursorShape cursor() {
    return headlessState.cursor;
}
bool captured() {
    return headlessState.captured;
}
int presents() {
    return headlessState.presents;
}

const std::vector<MessageBoxRecord>& messageBoxes() {
    return headlessState.boxes;
}
const std::vector<MessageRecord>& messages() {
    return headlessState.messages;
}

std::vector<MessageRecord> messagesOf(UINT message) {
    std::vector<MessageRecord> found;
    for (const MessageRecord& record : headlessState.messages) {
        if (record.message == message) {
            found.push_back(record);
        }
    }
    return found;
}

void clearMessages() {
    // Deliveries under way keep their places: only finished records go.
    if (headlessState.deliveries.empty()) {
        headlessState.messages.clear();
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
    headlessState.boxFault = true;
}
void holdNextMessageBox() {
    headlessState.holdBox = true;
}
void answerMessageBox() {
    queueHeadlessInput(headlessEvent(InputType::BoxAnswered));
}

Counts counts() {
    const KernelCounts kernel = kernelCounts();
    const CoreState& state = core();
    return {state.bitmaps.size(), state.contexts.size(), state.drops.size(), kernel.files,
            kernel.mappings,      kernel.views,          kernel.heapBlocks};
}

} // namespace headless
