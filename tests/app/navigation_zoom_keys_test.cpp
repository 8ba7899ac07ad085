// Zoom about an anchor and the key table on the headless screen: the shifts that keep the
// content under the anchor, clamping, the limits, the wheel's zoom branch, every key of the
// table, keys that reach default processing, and the about box.
#include "display/row_renderer.h"
#include "tests/app/app_harness.h"

#include <array>
#include <memory>
#include <regex>

namespace {

// A client area of exactly 400 x 300 with both bars shown.
headless::Options clientOf400By300() {
    headless::Options options;
    options.width = 400 + SCROLL_BAR_THICKNESS;
    options.height = 300 + SCROLL_BAR_THICKNESS;
    return options;
}

struct Zoom : ::testing::Test {
    ScanFolder folder;
    std::string path = folder.write("scan.velm", patternScan(4000, 4000));
};

int position(int bar) {
    return headless::bar(bar).pos;
}

std::size_t paintsSoFar() {
    return headless::messagesOf(WM_PAINT).size();
}

struct ZoomStep {
    const char* name;
    std::function<void()> input;
    std::uint32_t zoom; // expected afterwards
    int horizontal;
    int vertical;
};

// Each step keeps p + anchor x zoom, unless a range end clamps it. The client area is 400 x 300,
// so the keypad anchors at (200, 150).
TEST_F(Zoom, ShiftsKeepTheContentUnderTheAnchorAndClampAtTheTopLeft) {
    // clang-format off
    const ZoomStep steps[] = {
        {"keypad plus 4 to 3",         [] { headless::pressKey(VK_ADD); },      3, 200, 150},
        {"keypad plus 3 to 2",         [] { headless::pressKey(VK_ADD); },      2, 400, 300},
        {"keypad minus 2 to 3",        [] { headless::pressKey(VK_SUBTRACT); }, 3, 200, 150},
        // Out about (300, 250): 200 - 300 and 150 - 250 fall below 0.
        {"zooming out clamps at 0",    [] { headless::wheel(-WHEEL_DELTA, 300, 250, MK_CONTROL); },
         4, 0, 0},
        // The wheel anchors at the pointer: area (100, 60) is client (100, 60).
        {"ctrl wheel away zooms in",   [] { headless::wheel(WHEEL_DELTA, 100, 60, MK_CONTROL); },
         3, 100, 60},
        {"wheel button held likewise", [] { headless::wheel(WHEEL_DELTA, 100, 60, MK_MBUTTON); },
         2, 200, 120},
        {"one step however large",     [] { headless::wheel(-5 * WHEEL_DELTA, 300, 0,
                                                            MK_CONTROL); },
         3, 0, 120},
        {"shift as well makes no odds", [] { headless::wheel(WHEEL_DELTA, 300, 100,
                                                             MK_CONTROL | MK_SHIFT); },
         2, 300, 220},
        // Outside the client area the anchor is still the pointer: 500 - 400 = 100 right of it.
        {"anchor outside the client",  [] { headless::wheel(-WHEEL_DELTA, 500, -100,
                                                            MK_CONTROL); },
         3, 0, 320},
        {"a turn of 0 zooms in",       [] { headless::wheel(0, 100, 100, MK_CONTROL); },
         2, 100, 420},
        // Near the end: zooming in lets the position go further than the old range did.
        {"end at zoom 2",              [] { headless::pressKey(VK_END); },      2, 100, 3400},
        {"zooming out clamps at the end", [] { headless::pressKey(VK_SUBTRACT); }, 3, 0, 3100},
        {"zooming in near the end",    [] { headless::pressKey(VK_ADD); },      2, 200, 3250},
    };
    // clang-format on
    std::vector<headless::Step> script;
    for (const ZoomStep& step : steps) {
        script.push_back([&step] { step.input(); });
        script.push_back([&step] {
            SCOPED_TRACE(step.name);
            ASSERT_EQ(headless::clientWidth(), 400);
            ASSERT_EQ(headless::clientHeight(), 300);
            EXPECT_EQ(viewerState.zoom, step.zoom);
            EXPECT_EQ(position(SB_HORZ), step.horizontal);
            EXPECT_EQ(position(SB_VERT), step.vertical);
            // The ranges were refitted for the new zoom.
            EXPECT_EQ(headless::bar(SB_HORZ).page, 400 * step.zoom);
            EXPECT_EQ(headless::bar(SB_VERT).page, 300 * step.zoom);
            EXPECT_EQ(viewerState.ringWidth, 4000 / step.zoom);
            checkScreen();
        });
    }
    runViewer({path}, std::move(script), clientOf400By300());
}

// At a limit nothing changes and nothing is redrawn: not the positions, not the bitmap.
TEST_F(Zoom, KeypadAtTheLimitsDoesNothingNotEvenARepaint) {
    struct AtLimit {
        int zoomInsFirst; // wheel zoom-ins at the origin before the key
        WPARAM key;
        std::uint32_t zoom;
    };
    const AtLimit cases[] = {{0, VK_SUBTRACT, 4}, {3, VK_ADD, 1}};
    for (const AtLimit& limit : cases) {
        SCOPED_TRACE(limit.zoom);
        std::vector<headless::Step> script;
        for (int i = 0; i < limit.zoomInsFirst; ++i) {
            script.push_back([] { headless::wheel(WHEEL_DELTA, 0, 0, MK_CONTROL); });
        }
        struct Before {
            HBITMAP bitmap;
            std::size_t paints;
            int horizontal, vertical;
        };
        auto before = std::make_shared<Before>();
        script.push_back([] { headless::pressKey(VK_NEXT); });
        script.push_back([limit, before] {
            ASSERT_EQ(viewerState.zoom, limit.zoom);
            *before = {viewerState.ringBitmap, paintsSoFar(), position(SB_HORZ), position(SB_VERT)};
            headless::pressKey(limit.key);
            headless::wheel(limit.key == VK_ADD ? WHEEL_DELTA : -WHEEL_DELTA, 300, 200, MK_CONTROL);
        });
        script.push_back([limit, before] {
            EXPECT_EQ(viewerState.zoom, limit.zoom);
            EXPECT_EQ(viewerState.ringBitmap, before->bitmap) << "the bitmap was discarded";
            EXPECT_EQ(paintsSoFar(), before->paints) << "a repaint was asked for";
            EXPECT_EQ(position(SB_HORZ), before->horizontal);
            EXPECT_EQ(position(SB_VERT), before->vertical);
            checkScreen();
        });
        runViewer({path}, std::move(script));
    }
}

TEST_F(Zoom, FourPlusesFromTheStartGoFourThreeTwoOneAndStop) {
    std::vector<headless::Step> script;
    for (const std::uint32_t expected : {3u, 2u, 1u, 1u}) {
        script.push_back([] { headless::pressKey(VK_ADD); });
        script.push_back([expected] {
            EXPECT_EQ(viewerState.zoom, expected);
            checkScreen();
        });
    }
    runViewer({path}, std::move(script));
}

// A scroll between a zoom change and the next paint moves the position; the pending full repaint
// then draws at that position.
TEST_F(Zoom, AScrollBeforeTheRepaintAfterAZoomIsDrawnByThatRepaint) {
    runViewer({path}, {[] {
                           headless::pressKey(VK_ADD);
                           headless::pressKey(VK_NEXT);
                           headless::pressKey(VK_RIGHT);
                       },
                       [] {
                           EXPECT_EQ(viewerState.zoom, 3u);
                           // The centre of 623 x 463 is (311, 231): shifts 311 and 231.
                           EXPECT_EQ(position(SB_HORZ), 311 + 30);
                           EXPECT_EQ(position(SB_VERT), 231 + 300);
                           checkScreen();
                       }});
}

// Pressing the wheel starts a drag; turning it then zooms about the pointer, and the drag goes on
// from its last recorded point over the re-zoomed view.
TEST_F(Zoom, TurningThePressedWheelZoomsAndTheDragGoesOn) {
    runViewer({path}, {[] {
                           headless::middlePress(300, 200);
                           headless::middleMove(280, 180);
                       },
                       [] {
                           EXPECT_EQ(position(SB_HORZ), 80);
                           EXPECT_EQ(position(SB_VERT), 80);
                           headless::wheel(WHEEL_DELTA, 280, 180, MK_MBUTTON);
                       },
                       [] {
                           EXPECT_EQ(viewerState.zoom, 3u);
                           EXPECT_EQ(position(SB_HORZ), 80 + 280);
                           EXPECT_EQ(position(SB_VERT), 80 + 180);
                           checkScreen();
                           headless::middleMove(270, 170);
                       },
                       [] {
                           EXPECT_EQ(position(SB_HORZ), 360 + 30);
                           EXPECT_EQ(position(SB_VERT), 260 + 30);
                           checkScreen();
                           headless::middleRelease(270, 170);
                       }});
}

// 2400 columns fit 623 x 4 but not 623 x 3: zooming in shows the horizontal bar inside the
// horizontal range change, which shrinks the client area before the vertical range is fitted.
TEST(ZoomNested, ABarShownByTheZoomRefitsTheVerticalRangeToTheNewHeight) {
    ScanFolder folder;
    const std::string path = folder.write("fits.velm", patternScan(2400, 4000));
    runViewer({path}, {[] {
                           ASSERT_FALSE(headless::bar(SB_HORZ).visible);
                           ASSERT_EQ(headless::clientHeight(), 480);
                           headless::pressKey(VK_ADD);
                       },
                       [] {
                           ASSERT_TRUE(headless::bar(SB_HORZ).visible);
                           EXPECT_EQ(viewerState.clientHeight, 480u - SCROLL_BAR_THICKNESS);
                           EXPECT_EQ(headless::bar(SB_VERT).page,
                                     (480u - SCROLL_BAR_THICKNESS) * 3);
                           EXPECT_EQ(viewerState.ringHeight, 480u - SCROLL_BAR_THICKNESS);
                           checkScreen();
                           headless::pressKey(VK_SUBTRACT);
                       },
                       [] {
                           EXPECT_FALSE(headless::bar(SB_HORZ).visible);
                           EXPECT_EQ(headless::bar(SB_VERT).page, 480u * 4);
                           checkScreen();
                       }});
}

// ---- The key table ------------------------------------------------------------------------

struct KeyCase {
    WPARAM key;
    int horizontal; // expected change, source pixels at zoom 4 from the middle of the scan
    int vertical;
};

// Every auto-repeat repeats the key's operation; Shift or Ctrl held changes nothing.
TEST_F(Zoom, EachScrollingKeyMovesByItsRowAndRepeatsWithTheKey) {
    // clang-format off
    const KeyCase keys[] = {
        {VK_UP,    0,   -40},
        {VK_DOWN,  0,    40},
        {VK_PRIOR, 0,  -400},
        {VK_NEXT,  0,   400},
        {VK_LEFT,  -40,   0},
        {VK_RIGHT,  40,   0},
    };
    // clang-format on
    struct Held {
        const char* name;
        WPARAM modifier; // 0: none
        int repeats;     // auto-repeated downs after the first
    };
    const Held ways[] = {{"alone", 0, 0},
                         {"with shift", VK_SHIFT, 0},
                         {"with ctrl", VK_CONTROL, 0},
                         {"held for 3 repeats", 0, 3}};
    std::vector<headless::Step> script;
    // Far enough from the ends (1508 and 2148) that four repeats of each key stay inside.
    script.push_back([] {
        for (int i = 0; i < 4; ++i) {
            headless::pressKey(VK_NEXT);
        }
        for (int i = 0; i < 19; ++i) {
            headless::pressKey(VK_RIGHT);
        }
    });
    for (const Held& way : ways) {
        for (const KeyCase& key : keys) {
            auto before = std::make_shared<std::array<int, 2>>();
            script.push_back([way, key, before] {
                *before = {position(SB_HORZ), position(SB_VERT)};
                if (way.modifier != 0) {
                    headless::keyDown(way.modifier);
                }
                headless::keyDown(key.key);
                for (int i = 0; i < way.repeats; ++i) {
                    headless::keyDown(key.key, false, true);
                }
                headless::keyUp(key.key);
                if (way.modifier != 0) {
                    headless::keyUp(way.modifier);
                }
            });
            script.push_back([way, key, before] {
                SCOPED_TRACE(way.name);
                const int times = 1 + way.repeats;
                EXPECT_EQ(position(SB_HORZ), (*before)[0] + times * key.horizontal)
                    << "key 0x" << std::hex << key.key;
                EXPECT_EQ(position(SB_VERT), (*before)[1] + times * key.vertical)
                    << "key 0x" << std::hex << key.key;
                checkScreen();
            });
        }
    }
    runViewer({path}, std::move(script));
}

// Home and End go to the first and last line at any zoom and leave the horizontal position;
// pressed again where they already are, they draw nothing.
std::vector<headless::Step> homeAndEndAtEveryZoom() {
    std::vector<headless::Step> script;
    script.push_back([] { headless::pressKey(VK_RIGHT); });
    for (int zoom = 4; zoom >= 1; --zoom) {
        for (const WPARAM key : {VK_END, VK_END, VK_HOME, VK_HOME}) {
            auto before = std::make_shared<std::array<std::size_t, 3>>();
            script.push_back([key, before] {
                *before = {static_cast<std::size_t>(position(SB_HORZ)),
                           static_cast<std::size_t>(position(SB_VERT)), paintsSoFar()};
                headless::pressKey(key);
            });
            script.push_back([key, before, zoom] {
                SCOPED_TRACE(zoom);
                const ScrollBarState vertical = headless::bar(SB_VERT);
                const int last = vertical.max - static_cast<int>(vertical.page) + 1;
                EXPECT_EQ(vertical.pos, key == VK_END ? last : 0);
                EXPECT_EQ(static_cast<std::size_t>(position(SB_HORZ)), (*before)[0]);
                if ((*before)[1] == static_cast<std::size_t>(vertical.pos)) {
                    EXPECT_EQ(paintsSoFar(), (*before)[2]) << "nothing to draw";
                }
                checkScreen();
            });
        }
        script.push_back([] { headless::wheel(WHEEL_DELTA, 0, 0, MK_CONTROL); });
    }
    return script;
}

TEST_F(Zoom, HomeAndEndReachTheEndsOfTheVerticalRangeAtEveryZoom) {
    runViewer({path}, homeAndEndAtEveryZoom());
    // The longest scan there is takes the whole of End's amount at zoom 1.
    runViewer({folder.write("longest.velm", patternScan(40, MAX_SCAN_LINES))},
              homeAndEndAtEveryZoom());
}

// Keys outside the table, system keys among them, reach default processing and change nothing;
// the table's own keys never do.
TEST_F(Zoom, UnlistedAndSystemKeysReachDefaultProcessing) {
    struct KeyPress {
        WPARAM key;
        bool system;
        bool listed;
    };
    // clang-format off
    const KeyPress presses[] = {
        {VK_OEM_PLUS, false, false},  // the main keyboard's plus and minus are not bound
        {VK_OEM_MINUS, false, false},
        {'A', false, false},
        {VK_ESCAPE, false, false},
        {VK_SPACE, false, false},
        {VK_F10, true, false},        // F10 and Alt combinations are system keys
        {VK_DOWN, true, false},
        {VK_ADD, true, false},
        {VK_F1, true, false},
        {VK_DOWN, false, true},
        {VK_ADD, false, true},
    };
    // clang-format on
    runViewer({path}, {[&presses] {
                           headless::clearMessages();
                           for (const KeyPress& press : presses) {
                               headless::keyDown(press.key, press.system);
                           }
                       },
                       [&presses] {
                           const std::vector<MessageRecord>& all = headless::messages();
                           std::vector<MessageRecord> downs;
                           std::copy_if(all.begin(), all.end(), std::back_inserter(downs),
                                        [](const MessageRecord& record) {
                                            return record.message == WM_KEYDOWN ||
                                                   record.message == WM_SYSKEYDOWN;
                                        });
                           ASSERT_EQ(downs.size(), std::size(presses));
                           for (std::size_t i = 0; i < downs.size(); ++i) {
                               SCOPED_TRACE(i);
                               EXPECT_EQ(downs[i].wParam, presses[i].key);
                               EXPECT_EQ(downs[i].message,
                                         presses[i].system ? WM_SYSKEYDOWN : WM_KEYDOWN);
                               EXPECT_EQ(downs[i].reachedDefault, !presses[i].listed);
                           }
                           // Only the two listed keys acted: one line down, one zoom step.
                           EXPECT_EQ(viewerState.zoom, 3u);
                           EXPECT_TRUE(headless::messageBoxes().empty());
                           checkScreen();
                       }});
}

// ---- The about box ------------------------------------------------------------------------

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find("\r\n", start);
        lines.push_back(text.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos) {
            return lines;
        }
        start = end + 2;
    }
}

TEST(AboutBox, F1ShowsTheAboutTextInAnInformationBoxOwnedByTheWindow) {
    runViewer({}, {[] { headless::pressKey(VK_F1); },
                   [] {
                       const std::vector<MessageBoxRecord>& boxes = headless::messageBoxes();
                       ASSERT_EQ(boxes.size(), 1u);
                       const MessageBoxRecord& box = boxes[0];
                       EXPECT_EQ(box.owner, headless::window());
                       EXPECT_TRUE(box.hasCaption);
                       EXPECT_EQ(box.caption, "About Dulcivane");
                       EXPECT_EQ(box.type, MB_ICONINFORMATION);
                       // Eleven lines: a break after the last would make a twelfth.
                       const std::vector<std::string> lines = linesOf(box.text);
                       ASSERT_EQ(lines.size(), 11u) << box.text;
                       EXPECT_TRUE(std::regex_match(
                           lines[0], std::regex("Dulcivane [0-9]+\\.[0-9]+\\.[0-9]+, released "
                                                "[0-9]{4}-[0-9]{2}-[0-9]{2}, by the Dulcivane "
                                                "developers")))
                           << lines[0];
                       const std::vector<std::string> rest(lines.begin() + 1, lines.end());
                       const std::vector<std::string> expected{
                           "",
                           "Drop VELM file in window to view.",
                           "",
                           "Scrolling",
                           "  Mouse     : Scroll bars or scroll wheel or drag middle mouse "
                           "button (wheel)",
                           "  Keyboard : Cursor left, right, up, down, Page up, Page down, Home, "
                           "End.",
                           "",
                           "Zoom",
                           "  Mouse     : Press and rotate scroll wheel or rotate scroll wheel "
                           "with CTRL key pressed",
                           "  Keyboard : [ + ] and [ - ] keys on numeric keypad.",
                       };
                       EXPECT_EQ(rest, expected);
                       // The box came up over a painted window.
                       EXPECT_EQ(box.clientWidth, headless::clientWidth());
                       EXPECT_TRUE(std::all_of(box.client.begin(), box.client.end(),
                                               [](std::uint32_t p) { return p == FILL_GREY; }));
                   }});
}

} // namespace
