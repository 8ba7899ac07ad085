// The contract tests' seam over our own layer: input through the headless screen's script,
// read-back from what it shows.
#include "tests/platform/contract/contract_seam.h"

#include "platform/posix/headless/headless.h"

namespace seam {

void setUp() {
    headless::reset();
}

void tearDown() {
    headless::reset();
}

bool underWine() {
    return false;
}

Size clientSize(HWND) {
    return {headless::clientWidth(), headless::clientHeight()};
}

int barThickness() {
    return SCROLL_BAR_THICKNESS;
}

bool barShown(HWND, int bar) {
    return headless::bar(bar).visible;
}

std::uint32_t pixel(HWND, int x, int y) {
    return headless::pixel(x, y);
}

std::vector<std::uint32_t> clientPixels(HWND) {
    return headless::clientPixels();
}

HCURSOR shownCursor() {
    switch (headless::cursor()) {
    case CursorShape::Arrow:
        return LoadCursorA(nullptr, IDC_ARROW);
    case CursorShape::Hand:
        return LoadCursorA(nullptr, IDC_HAND);
    case CursorShape::None:
        break;
    }
    return nullptr;
}

int play(HWND, const std::vector<Step>& steps) {
    headless::setScript(steps);
    return headless::runMessageLoop();
}

void keyDown(WPARAM key, bool repeat) {
    headless::keyDown(key, false, repeat);
}

void keyUp(WPARAM key) {
    headless::keyUp(key);
}

void altKey(WPARAM key) {
    headless::pressKey(key, true);
}

void wheel(int delta, int x, int y, WORD keys) {
    headless::wheel(delta, x, y, keys);
}

void middlePress(int x, int y) {
    headless::middlePress(x, y);
}

void middleMove(int x, int y) {
    headless::middleMove(x, y);
}

void middleRelease(int x, int y) {
    headless::middleRelease(x, y);
}

void moveTo(int x, int y) {
    headless::move(x, y);
}

void dragThumb(int bar, const std::vector<int>& offsets) {
    headless::dragThumb(bar, offsets);
}

void resizeBy(int dx, int dy) {
    headless::resize(headless::areaWidth() + dx, headless::areaHeight() + dy);
}

void minimise() {
    headless::minimise();
}

void restore() {
    headless::restore();
}

void drop(const std::vector<std::string>& paths) {
    headless::drop(paths);
}

void answerNextBox() {
    // Every box of the headless screen is answered OK once its due paints are delivered.
}

std::string lastBoxText() {
    const auto& boxes = headless::messageBoxes();
    return boxes.empty() ? std::string() : boxes.back().text;
}

} // namespace seam
