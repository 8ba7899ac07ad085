// The SDL screen on its own, in a private X server: what it shows is read back from the
// screen, and real input (xdotool) must come back as the core's input events.
#include "platform/posix/sdl/sdl_screen.h"
#include "tests/display/box_readback.h"
#include "tests/support/xvfb_session.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

namespace {

constexpr const char* TITLE = "sdl driver test window";

// Everything changed: as the core says after a resize.
constexpr RECT ALL{0, 0, 1 << 20, 1 << 20};
constexpr ScreenChange WHOLE{0, &ALL, 1};

// One server and one window for the whole program: starting SDL per case would only add time.
struct DriverTest : ::testing::Test {
    static inline XvfbSession server;
    static inline const ScreenDriver* driver = nullptr;
    static inline bool opened = false;
    static inline int width = 0;
    static inline int height = 0;
    static inline int screenX = 0;
    static inline int screenY = 0;
    static inline std::string windowId;

    static void SetUpTestSuite() {
        if (!xvfbInstalled() || !startXvfb(&server)) {
            return;
        }
        driver = sdlScreen();
        opened = driver->open();
        if (!opened) {
            return;
        }
        driver->createWindow(&width, &height, &screenX, &screenY);
        driver->setTitle(TITLE);
        windowId = findWindow(TITLE);
    }

    static void TearDownTestSuite() {
        if (opened) {
            driver->destroyWindow();
            driver->close();
            opened = false;
        }
        stopXvfb(&server);
    }

    void SetUp() override {
        if (!xvfbInstalled()) {
            GTEST_SKIP() << "Xvfb is not installed; the display tests need it";
        }
        ASSERT_GT(server.pid, 0) << "Xvfb would not start";
        ASSERT_TRUE(opened) << "the SDL screen did not open on " << server.display;
        ASSERT_FALSE(windowId.empty()) << "no window titled \"" << TITLE << "\"";
        drain();
    }

    // Every event that arrives until the screen has been quiet for quietMs.
    static std::vector<InputEvent> collect(int quietMs = 300) {
        std::vector<InputEvent> events;
        InputEvent event{};
        while (driver->nextInput(&event, quietMs)) {
            events.push_back(event);
        }
        return events;
    }

    static void drain() { (void)collect(100); }

    static void xdotool(const std::string& arguments) {
        int status = 0;
        runTool("xdotool " + arguments, &status);
        ASSERT_EQ(status, 0) << "xdotool " << arguments;
    }

    // Pointer over the window at (x, y) in window coordinates, keyboard focus on it.
    // (xdotool's --sync waits for a change even when there will be none, so it is not used.)
    static void pointAt(int x, int y) {
        const unsigned long wanted = std::strtoul(windowId.c_str(), nullptr, 0);
        const auto focused = [] {
            return std::strtoul(runTool("xdotool getwindowfocus 2>/dev/null").c_str(), nullptr, 0);
        };
        for (int waited = 0; focused() != wanted && waited < 2000; waited += 50) {
            runTool("xdotool windowfocus " + windowId + " 2>/dev/null");
            sleepMs(50);
        }
        xdotool("mousemove --window " + windowId + " " + std::to_string(x) + " " +
                std::to_string(y));
        drain();
    }
};

std::vector<std::uint32_t> pattern(int w, int h) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Distinct red, green and blue in each pixel so that a channel swap or a shifted row
            // shows; the top-left corner is pure white as a fixed point.
            const std::uint32_t red = static_cast<std::uint32_t>(x * 255 / w);
            const std::uint32_t green = static_cast<std::uint32_t>(y * 255 / h);
            const std::uint32_t blue = static_cast<std::uint32_t>((x + y) & 0xFF);
            pixels[static_cast<std::size_t>(y) * w + x] =
                x < 8 && y < 8 ? 0xFFFFFFu : red << 16 | green << 8 | blue;
        }
    }
    return pixels;
}

// A picture as the core stores it: the client rows turned, the vertical bar beside them apart.
struct Stored {
    std::vector<std::uint32_t> pixels;
    std::vector<std::uint32_t> side;
    int width;
    int height;
    int clientWidth;
    int clientHeight;
    int turn;

    AreaPixels area() const {
        return {pixels.data(), side.data(), width, height, clientWidth, clientHeight, turn};
    }
};

Stored store(const std::vector<std::uint32_t>& shown, int w, int h, int clientWidth,
             int clientHeight, int turn) {
    const int sideWidth = w - clientWidth;
    Stored stored{std::vector<std::uint32_t>(shown.size()),
                  std::vector<std::uint32_t>(static_cast<std::size_t>(sideWidth) * clientHeight),
                  w,
                  h,
                  clientWidth,
                  clientHeight,
                  turn};
    for (int y = 0; y < h; ++y) {
        const auto row = shown.begin() + static_cast<std::ptrdiff_t>(y) * w;
        if (y < clientHeight) {
            const int at = (y + turn) % clientHeight;
            std::copy_n(row, clientWidth, stored.pixels.begin() + at * w);
            std::copy_n(row + clientWidth, sideWidth, stored.side.begin() + y * sideWidth);
        } else {
            std::copy_n(row, w, stored.pixels.begin() + y * w);
        }
    }
    return stored;
}

// The top-left w x h of a picture width pixels wide.
std::vector<std::uint32_t> topLeft(const std::vector<std::uint32_t>& pixels, int width, int w,
                                   int h) {
    std::vector<std::uint32_t> part;
    for (int y = 0; y < h; ++y) {
        const auto row = pixels.begin() + static_cast<std::ptrdiff_t>(y) * width;
        part.insert(part.end(), row, row + w);
    }
    return part;
}

void invert(std::vector<std::uint32_t>* pixels, int width, const RECT& rect) {
    for (int y = rect.top; y < rect.bottom; ++y) {
        for (int x = rect.left; x < rect.right; ++x) {
            (*pixels)[static_cast<std::size_t>(y) * width + x] ^= 0xFFFFFFu;
        }
    }
}

// Present, screenshot, compare each pixel of the window's top rows (all of them unless told).
void expectShown(const std::string& windowId, const std::vector<std::uint32_t>& pixels, int w,
                 int h, int rows = -1) {
    Screenshot shot;
    ASSERT_TRUE(screenshotWindow(windowId, &shot));
    ASSERT_EQ(shot.width, w);
    ASSERT_EQ(shot.height, h);
    int wrong = 0;
    for (int y = 0; y < (rows < 0 ? h : rows); ++y) {
        for (int x = 0; x < w; ++x) {
            const std::uint32_t want = pixels[static_cast<std::size_t>(y) * w + x];
            if (shot.at(x, y) != want && ++wrong <= 5) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << shot.at(x, y)
                              << ", want " << want;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST(DriverOpen, FailsQuietlyWithoutAnyDisplay) {
    int output[2];
    ASSERT_EQ(pipe(output), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(output[0]);
        dup2(output[1], STDOUT_FILENO);
        dup2(output[1], STDERR_FILENO);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("SDL_VIDEODRIVER");
        _exit(sdlScreen()->open() ? 1 : 0);
    }
    close(output[1]);
    std::string printed;
    char buffer[256];
    ssize_t got = 0;
    while ((got = read(output[0], buffer, sizeof buffer)) > 0) {
        printed.append(buffer, static_cast<std::size_t>(got));
    }
    close(output[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "open crashed";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "open succeeded with no display";
    EXPECT_EQ(printed, "");
}

TEST(DriverOnASmallScreen, DefaultWindowFitsTheScreen) {
    if (!xvfbInstalled()) {
        GTEST_SKIP() << "Xvfb is not installed; the display tests need it";
    }
    XvfbSession small;
    ASSERT_TRUE(startXvfb(&small, 800, 600));
    const ScreenDriver* screen = sdlScreen();
    ASSERT_TRUE(screen->open());
    int w = 0;
    int h = 0;
    int x = 0;
    int y = 0;
    screen->createWindow(&w, &h, &x, &y);
    screen->destroyWindow();
    screen->close();
    stopXvfb(&small);
    EXPECT_LT(w, 800);
    EXPECT_LT(h, 600);
    EXPECT_GE(x, 0);
    EXPECT_GE(y, 0);
    EXPECT_LE(x + w, 800);
    EXPECT_LE(y + h, 600);
}

TEST_F(DriverTest, WindowHasTheReportedSizeAndPlace) {
    // The server's screen is 1280 x 1024: the default size fits.
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 768);
    const std::string geometry = runTool("xdotool getwindowgeometry --shell " + windowId);
    EXPECT_NE(geometry.find("X=" + std::to_string(screenX) + "\n"), std::string::npos) << geometry;
    EXPECT_NE(geometry.find("Y=" + std::to_string(screenY) + "\n"), std::string::npos) << geometry;
    EXPECT_NE(geometry.find("WIDTH=1024"), std::string::npos) << geometry;
    EXPECT_NE(geometry.find("HEIGHT=768"), std::string::npos) << geometry;
}

TEST_F(DriverTest, PresentShowsEveryPixelThenFollowsAResize) {
    const std::vector<std::uint32_t> first = pattern(width, height);
    driver->present({first.data(), nullptr, width, height, width, height, 0}, WHOLE);
    expectShown(windowId, first, width, height);

    xdotool("windowsize --sync " + windowId + " 800 600");
    const std::vector<InputEvent> events = collect();
    ASSERT_FALSE(events.empty());
    int resizes = 0;
    for (const InputEvent& event : events) {
        if (event.type == InputType::Resize) {
            ++resizes;
            EXPECT_EQ(event.width, 800);
            EXPECT_EQ(event.height, 600);
        }
    }
    EXPECT_EQ(resizes, 1);

    std::vector<std::uint32_t> second = pattern(800, 600);
    for (std::uint32_t& pixel : second) {
        pixel ^= 0x00FF00u; // differs from the first frame everywhere
    }
    // Handed over as after a scroll: the 783 x 550 client's rows turned to start at stored row
    // 123, the vertical bar beside them kept apart, the rows below in place.
    const Stored stored = store(second, 800, 600, 783, 550, 123);
    driver->present(stored.area(), WHOLE);
    expectShown(windowId, second, 800, 600);

    xdotool("windowsize --sync " + windowId + " 1024 768");
    drain();
}

// A present sends the server only the changed rectangles, and a scroll is the server moving the
// client rows; every pixel is compared after each step, and after an expose.
TEST_F(DriverTest, PresentSendsOnlyWhatChangedAndTheServerMovesAScroll) {
    constexpr int BAR = 17;
    const int clientWidth = width - BAR;
    const int clientHeight = height - BAR;
    std::vector<std::uint32_t> shown = pattern(width, height);
    int turn = 0;
    driver->present(store(shown, width, height, clientWidth, clientHeight, turn).area(), WHOLE);
    expectShown(windowId, shown, width, height);

    // Declared: one rectangle straddling the client's edge and the bar. Not declared: a pixel
    // far from it, which therefore stays as it was on the screen.
    const RECT changed{clientWidth - 40, 100, width, 160};
    std::vector<std::uint32_t> next = shown;
    invert(&next, width, changed);
    invert(&shown, width, changed);
    next[static_cast<std::size_t>(500) * width + 20] ^= 0x808080u;
    driver->present(store(next, width, height, clientWidth, clientHeight, turn).area(),
                    {0, &changed, 1});
    expectShown(windowId, shown, width, height);

    struct Scroll {
        int shift; // screen rows the client moved down (up when negative)
    };
    for (const Scroll scroll : {Scroll{120}, Scroll{-300}, Scroll{-1}, Scroll{clientHeight - 1}}) {
        SCOPED_TRACE(scroll.shift);
        // The client rows move; the uncovered band and the vertical bar get new pixels.
        std::vector<std::uint32_t> moved = shown;
        for (int y = 0; y < clientHeight; ++y) {
            const int from = y - scroll.shift;
            if (from >= 0 && from < clientHeight) {
                std::copy_n(shown.begin() + from * width, clientWidth, moved.begin() + y * width);
            }
        }
        const RECT band = scroll.shift > 0
                              ? RECT{0, 0, clientWidth, scroll.shift}
                              : RECT{0, clientHeight + scroll.shift, clientWidth, clientHeight};
        const RECT bar{clientWidth, 0, width, clientHeight};
        invert(&moved, width, band);
        invert(&moved, width, bar);
        turn = ((turn - scroll.shift) % clientHeight + clientHeight) % clientHeight;
        const RECT rects[] = {band, bar};
        driver->present(store(moved, width, height, clientWidth, clientHeight, turn).area(),
                        {scroll.shift, rects, 2});
        shown = moved;
        expectShown(windowId, shown, width, height);
    }

    xdotool("windowunmap --sync " + windowId);
    xdotool("windowmap --sync " + windowId);
    drain();
    expectShown(windowId, shown, width, height);
}

// Rows a scroll moves out from under another window were never on the screen: the server says so,
// and the screen sends the whole picture again.
TEST_F(DriverTest, AScrollFromUnderAnotherWindowStillShowsEveryRow) {
    std::vector<std::uint32_t> shown = pattern(width, height);
    driver->present({shown.data(), nullptr, width, height, width, height, 0}, WHOLE);
    constexpr int COVERED = 200;
    const int coverTop = height - COVERED;
    const std::string cover = std::string(X_PEER) + " cover " + windowId + " 0 " +
                              std::to_string(coverTop) + " " + std::to_string(width) + " " +
                              std::to_string(COVERED) + " 1500";
    std::thread covering([&cover] { runTool(cover); });
    sleepMs(500);

    // Up by 150: the rows just above the cover come from under it.
    constexpr int SHIFT = -150;
    std::vector<std::uint32_t> moved = shown;
    std::copy(shown.begin() + static_cast<std::ptrdiff_t>(-SHIFT) * width, shown.end(),
              moved.begin());
    const RECT band{0, height + SHIFT, width, height};
    invert(&moved, width, band);
    const int turn = -SHIFT;
    driver->present(store(moved, width, height, width, height, turn).area(), {SHIFT, &band, 1});
    drain();
    expectShown(windowId, moved, width, height, coverTop);

    covering.join(); // the cover goes
    drain();
    expectShown(windowId, moved, width, height);
}

// After a resize the window's surface is a new one: whatever the next present declares, the
// whole picture comes back, both while the core still has the old size and once it has the new.
TEST_F(DriverTest, AfterAResizeTheWholePictureComesBack) {
    std::vector<std::uint32_t> shown = pattern(width, height);
    driver->present({shown.data(), nullptr, width, height, width, height, 0}, WHOLE);
    xdotool("windowsize --sync " + windowId + " 700 500");
    drain();

    const RECT small{10, 10, 30, 30};
    invert(&shown, width, small);
    driver->present({shown.data(), nullptr, width, height, width, height, 0}, {0, &small, 1});
    expectShown(windowId, topLeft(shown, width, 700, 500), 700, 500);

    std::vector<std::uint32_t> smaller = pattern(700, 500);
    invert(&smaller, 700, {0, 0, 700, 500});
    driver->present({smaller.data(), nullptr, 700, 500, 700, 500, 0}, {0, &small, 1});
    expectShown(windowId, smaller, 700, 500);

    xdotool("windowsize --sync " + windowId + " " + std::to_string(width) + " " +
            std::to_string(height));
    drain();
}

// SDL can replace the window's surface with none of the window system's exposes reaching the
// screen (a compositor need send none): SDL takes the resize here and the screen hears nothing of
// it. The next present, whatever it declares, still fills the new surface with the whole picture.
TEST_F(DriverTest, ANewSurfaceUnannouncedStillGetsTheWholePicture) {
    std::vector<std::uint32_t> shown = pattern(width, height);
    driver->present({shown.data(), nullptr, width, height, width, height, 0}, WHOLE);
    constexpr int GROWN_WIDTH = 1100;
    constexpr int GROWN_HEIGHT = 820;
    xdotool("windowsize --sync " + windowId + " " + std::to_string(GROWN_WIDTH) + " " +
            std::to_string(GROWN_HEIGHT));
    // Until SDL has taken the new size, and a little longer for the exposes behind it.
    bool resized = false;
    for (int waited = 0; waited < 2000 && !resized; waited += 50) {
        sleepMs(50);
        SDL_PumpEvents();
        SDL_Event events[64];
        const int count = SDL_PeepEvents(events, 64, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
        for (int i = 0; i < count; ++i) {
            resized = resized || (events[i].type == SDL_WINDOWEVENT &&
                                  events[i].window.event == SDL_WINDOWEVENT_SIZE_CHANGED);
        }
    }
    ASSERT_TRUE(resized) << "SDL never saw the window grow";
    sleepMs(100);
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);

    // Still the old size, as before the core has answered: the picture, grey beyond it.
    const RECT small{10, 10, 30, 30};
    invert(&shown, width, small);
    driver->present({shown.data(), nullptr, width, height, width, height, 0}, {0, &small, 1});
    std::vector<std::uint32_t> expected(std::size_t{GROWN_WIDTH} * GROWN_HEIGHT, 0xC0C0C0u);
    for (int y = 0; y < height; ++y) {
        std::copy_n(shown.begin() + y * width, width, expected.begin() + y * GROWN_WIDTH);
    }
    expectShown(windowId, expected, GROWN_WIDTH, GROWN_HEIGHT);

    xdotool("windowsize --sync " + windowId + " " + std::to_string(width) + " " +
            std::to_string(height));
    drain();
}

TEST_F(DriverTest, IconReachesTheWindow) {
    std::vector<std::uint32_t> icon(32 * 32, 0xFF000000u);
    icon[0] = 0xFFFF0000u;           // top-left red
    icon[32 * 32 - 1] = 0x80336699u; // bottom-right half transparent
    driver->setIcon(icon.data(), 32, 32);
    drain();
    const std::string property =
        runTool("xprop -id " + windowId + " -notype -f _NET_WM_ICON 32c '=$0+' _NET_WM_ICON");
    // xprop lists width, height, then the pixels as numbers, top row first.
    EXPECT_EQ(property.rfind("_NET_WM_ICON=32, 32, 4294901760, 4278190080, ", 0), 0u)
        << property.substr(0, 120);
    EXPECT_NE(property.find(", 2150852249"), std::string::npos) << "last pixel missing";
}

struct KeyCase {
    const char* keys;                                          // xdotool actions
    std::vector<std::tuple<InputType, WPARAM, bool>> expected; // type, virtual key, system
};

TEST_F(DriverTest, KeysBecomeVirtualKeys) {
    constexpr auto D = InputType::KeyDown;
    constexpr auto U = InputType::KeyUp;
    // clang-format off
    const KeyCase cases[] = {
        {"key Left",        {{D, VK_LEFT, false},     {U, VK_LEFT, false}}},
        {"key Right",       {{D, VK_RIGHT, false},    {U, VK_RIGHT, false}}},
        {"key Up",          {{D, VK_UP, false},       {U, VK_UP, false}}},
        {"key Down",        {{D, VK_DOWN, false},     {U, VK_DOWN, false}}},
        {"key Prior",       {{D, VK_PRIOR, false},    {U, VK_PRIOR, false}}},
        {"key Next",        {{D, VK_NEXT, false},     {U, VK_NEXT, false}}},
        {"key Home",        {{D, VK_HOME, false},     {U, VK_HOME, false}}},
        {"key End",         {{D, VK_END, false},      {U, VK_END, false}}},
        {"key KP_Add",      {{D, VK_ADD, false},      {U, VK_ADD, false}}},
        {"key KP_Subtract", {{D, VK_SUBTRACT, false}, {U, VK_SUBTRACT, false}}},
        {"key equal",       {{D, VK_OEM_PLUS, false}, {U, VK_OEM_PLUS, false}}},
        {"key minus",       {{D, VK_OEM_MINUS, false},{U, VK_OEM_MINUS, false}}},
        {"key F1",          {{D, VK_F1, false},       {U, VK_F1, false}}},
        {"key F12",         {{D, VK_F1 + 11, false},  {U, VK_F1 + 11, false}}},
        {"key F10",         {{D, VK_F10, true},       {U, VK_F10, true}}},
        {"key q",           {{D, 'Q', false},         {U, 'Q', false}}},
        {"key 7",           {{D, '7', false},         {U, '7', false}}},
        {"key Escape",      {{D, VK_ESCAPE, false},   {U, VK_ESCAPE, false}}},
        {"key Return",      {{D, VK_RETURN, false},   {U, VK_RETURN, false}}},
        {"key space",       {{D, VK_SPACE, false},    {U, VK_SPACE, false}}},
        {"keydown alt key x keyup alt",       {{D, VK_MENU, true},      {D, 'X', true},  {U, 'X', true},  {U, VK_MENU, true}}},
        // Released after Alt, x is an ordinary key again.
        {"key alt+x",        {{D, VK_MENU, true},      {D, 'X', true},  {U, VK_MENU, true}, {U, 'X', false}}},
        {"keydown ctrl key a keyup ctrl",      {{D, VK_CONTROL, false},  {D, 'A', false}, {U, 'A', false}, {U, VK_CONTROL, false}}},
        {"keydown shift key Home keyup shift",  {{D, VK_SHIFT, false},    {D, VK_HOME, false}, {U, VK_HOME, false}, {U, VK_SHIFT, false}}},
    };
    // clang-format on
    pointAt(100, 100);
    for (const KeyCase& keyCase : cases) {
        SCOPED_TRACE(keyCase.keys);
        xdotool(keyCase.keys);
        std::vector<std::tuple<InputType, WPARAM, bool>> seen;
        for (const InputEvent& event : collect()) {
            if (event.type == D || event.type == U) {
                EXPECT_FALSE(event.repeat);
                seen.emplace_back(event.type, event.virtualKey, event.system);
            }
        }
        EXPECT_EQ(seen, keyCase.expected);
    }
}

TEST_F(DriverTest, HeldKeyRepeats) {
    pointAt(100, 100);
    xdotool("keydown Down sleep 1 keyup Down");
    std::vector<InputEvent> downs;
    for (const InputEvent& event : collect()) {
        if (event.type == InputType::KeyDown) {
            EXPECT_EQ(event.virtualKey, VK_DOWN);
            downs.push_back(event);
        }
    }
    ASSERT_GE(downs.size(), 2u) << "the server sent no repeats";
    EXPECT_FALSE(downs.front().repeat);
    for (std::size_t i = 1; i < downs.size(); ++i) {
        EXPECT_TRUE(downs[i].repeat);
    }
}

struct WheelCase {
    const char* actions; // xdotool, around the wheel click
    int delta;
    WORD keyState;
};

TEST_F(DriverTest, WheelGivesNotchesWithKeyState) {
    // clang-format off
    const WheelCase cases[] = {
        {"click 4",                          120, 0},
        {"click 5",                         -120, 0},
        {"keydown ctrl click 4 keyup ctrl",  120, MK_CONTROL},
        {"keydown ctrl click 5 keyup ctrl", -120, MK_CONTROL},
        {"keydown shift click 5 keyup shift", -120, MK_SHIFT},
        {"mousedown 2 click 4 mouseup 2",    120, MK_MBUTTON},
        {"mousedown 1 click 5 mouseup 1",   -120, MK_LBUTTON},
        {"mousedown 3 click 4 mouseup 3",    120, MK_RBUTTON},
    };
    // clang-format on
    pointAt(300, 200);
    for (const WheelCase& wheelCase : cases) {
        SCOPED_TRACE(wheelCase.actions);
        xdotool(wheelCase.actions);
        int wheels = 0;
        for (const InputEvent& event : collect()) {
            if (event.type == InputType::Wheel) {
                ++wheels;
                EXPECT_EQ(event.wheelDelta, wheelCase.delta);
                EXPECT_EQ(event.keyState, wheelCase.keyState);
                EXPECT_EQ(event.x, 300);
                EXPECT_EQ(event.y, 200);
            }
        }
        EXPECT_EQ(wheels, 1);
    }
}

TEST_F(DriverTest, MiddleButtonDragReportsPressMovesAndRelease) {
    pointAt(200, 200);
    xdotool("mousedown 2 mousemove --sync --window " + windowId + " 250 260 mouseup 2");
    const std::vector<InputEvent> events = collect();
    std::vector<const InputEvent*> buttons;
    const InputEvent* lastMove = nullptr;
    for (const InputEvent& event : events) {
        if (event.type == InputType::ButtonDown || event.type == InputType::ButtonUp) {
            buttons.push_back(&event);
        } else if (event.type == InputType::Move) {
            lastMove = &event;
            EXPECT_EQ(event.keyState, MK_MBUTTON);
        }
    }
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0]->type, InputType::ButtonDown);
    EXPECT_EQ(buttons[0]->button, PointerButton::Middle);
    EXPECT_EQ(buttons[0]->x, 200);
    EXPECT_EQ(buttons[0]->y, 200);
    EXPECT_EQ(buttons[0]->keyState, MK_MBUTTON);
    ASSERT_NE(lastMove, nullptr);
    EXPECT_EQ(lastMove->x, 250);
    EXPECT_EQ(lastMove->y, 260);
    EXPECT_EQ(buttons[1]->type, InputType::ButtonUp);
    EXPECT_EQ(buttons[1]->button, PointerButton::Middle);
    EXPECT_EQ(buttons[1]->x, 250);
    EXPECT_EQ(buttons[1]->y, 260);
    EXPECT_EQ(buttons[1]->keyState, 0);
}

TEST_F(DriverTest, NextInputHonoursItsTimeout) {
    pointAt(100, 100);
    InputEvent event{};
    EXPECT_FALSE(driver->nextInput(&event, 0));
    EXPECT_FALSE(driver->nextInput(&event, 50));
    // Input that arrives while waiting ends the wait.
    std::thread later([] {
        sleepMs(200);
        runTool("xdotool key Escape");
    });
    const bool got = driver->nextInput(&event, -1);
    later.join();
    ASSERT_TRUE(got);
    EXPECT_EQ(event.type, InputType::KeyDown);
    EXPECT_EQ(event.virtualKey, VK_ESCAPE);
}

// The types of the events that change the window, leaving out the pointer's (a window mapped
// under the pointer also reports where the pointer is).
std::vector<InputType> windowChanges(const std::vector<InputEvent>& events) {
    std::vector<InputType> types;
    for (const InputEvent& event : events) {
        if (event.type == InputType::Resize || event.type == InputType::Minimise ||
            event.type == InputType::Restore || event.type == InputType::Close) {
            types.push_back(event.type);
        }
    }
    return types;
}

TEST_F(DriverTest, UnmapAndMapAreMinimiseAndRestoreAndTheFrameComesBack) {
    const std::vector<std::uint32_t> frame = pattern(width, height);
    driver->present({frame.data(), nullptr, width, height, width, height, 0}, WHOLE);
    // A window manager minimises by unmapping the window and restores by mapping it again.
    xdotool("windowunmap --sync " + windowId);
    EXPECT_EQ(windowChanges(collect()), std::vector<InputType>{InputType::Minimise});
    xdotool("windowmap --sync " + windowId);
    EXPECT_EQ(windowChanges(collect()), std::vector<InputType>{InputType::Restore});
    // The screen shows its last frame again on its own; the core need not present.
    expectShown(windowId, frame, width, height);
}

TEST_F(DriverTest, CloseRequestIsOneCloseEvent) {
    int status = 0;
    runTool(std::string(X_PEER) + " close " + windowId, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(windowChanges(collect()), std::vector<InputType>{InputType::Close});
}

TEST_F(DriverTest, DroppedFilesAreOneDropWithEveryPathInOrder) {
    const std::vector<std::string> paths = {"/tmp/first roll.velm", "/tmp/second.velm",
                                            "/tmp/third.velm"};
    // The drop is a conversation with the window: the peer runs while the screen takes events.
    std::atomic<bool> finished{false};
    int status = -1;
    std::thread peer([&] {
        runTool(std::string(X_PEER) + " drop " + windowId + " 40 50 '" + paths[0] + "' " +
                    paths[1] + " " + paths[2],
                &status);
        finished = true;
    });
    std::vector<InputEvent> drops;
    for (bool last = false; !last;) {
        last = finished;
        for (const InputEvent& event : collect(100)) {
            if (event.type == InputType::Drop) {
                drops.push_back(event);
            }
        }
    }
    peer.join();
    ASSERT_EQ(status, 0);
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].paths, paths);
}

TEST_F(DriverTest, CursorShapesReachTheServer) {
    pointAt(400, 300);
    const auto shown = [](CursorShape shape) {
        driver->setCursor(shape);
        drain();
        return runTool(std::string(X_PEER) + " cursor");
    };
    const std::string arrow = shown(CursorShape::Arrow);
    const std::string hand = shown(CursorShape::Hand);
    const std::string none = shown(CursorShape::None);
    EXPECT_NE(arrow.find("visible"), std::string::npos) << arrow;
    EXPECT_NE(hand.find("visible"), std::string::npos) << hand;
    EXPECT_NE(arrow, hand);
    EXPECT_NE(none.find("hidden"), std::string::npos) << none;
    EXPECT_EQ(shown(CursorShape::Arrow), arrow) << "the arrow does not come back after none";
}

TEST_F(DriverTest, CapturedPointerIsFollowedOutsideTheWindow) {
    pointAt(400, 300);
    driver->setCapture(true);
    // Screen coordinates: left of and above the window, whose top-left is (screenX, screenY).
    xdotool("mousemove " + std::to_string(screenX - 20) + " " + std::to_string(screenY - 10));
    std::vector<InputEvent> moves;
    for (const InputEvent& event : collect()) {
        if (event.type == InputType::Move) {
            moves.push_back(event);
        }
    }
    ASSERT_FALSE(moves.empty()) << "no move outside the window while captured";
    EXPECT_EQ(moves.back().x, -20);
    EXPECT_EQ(moves.back().y, -10);

    driver->setCapture(false);
    pointAt(400, 300);
    xdotool("mousemove " + std::to_string(screenX - 30) + " " + std::to_string(screenY - 30));
    for (const InputEvent& event : collect()) {
        EXPECT_FALSE(event.type == InputType::Move && event.x < 0)
            << "a move outside the window after the capture ended";
    }
}

// Waits for the box's answer as the core's box loop does; false when none came in time.
bool answeredWithin(int timeoutMs) {
    InputEvent event{};
    for (int waited = 0; waited < timeoutMs; waited += 50) {
        if (DriverTest::driver->nextInput(&event, 50) && event.type == InputType::BoxAnswered) {
            return true;
        }
    }
    return false;
}

struct BoxCase {
    const char* caption; // null: the default caption
    const char* shownCaption;
    UINT type;
    boxes::Icon icon;
    const char* answer; // the xdotool command that answers, "click" for a click on OK
};

TEST_F(DriverTest, MessageBoxShowsItsTitleTextIconAndButtonUntilAnswered) {
    const BoxCase cases[] = {
        {nullptr, "Error", MB_OK, boxes::Icon::None, "key Return"},
        {"About this viewer", "About this viewer", MB_ICONINFORMATION, boxes::Icon::Information,
         "key space"},
        {"Caf\xC3\xA9 \xE2\x80\x93 stop", "Caf\xC3\xA9 \xE2\x80\x93 stop", 0x10, boxes::Icon::Error,
         "key Escape"},
        {nullptr, "Error", MB_OK, boxes::Icon::None, "click"},
    };
    const std::string text = "A line of text\r\n\r\nand one more, in a proportional font";
    for (const BoxCase& boxCase : cases) {
        SCOPED_TRACE(std::string(boxCase.shownCaption) + " " + boxCase.answer);
        ASSERT_TRUE(driver->openBox(nullptr, text.c_str(), boxCase.caption, boxCase.type));
        const std::string box = findWindow(boxCase.shownCaption);
        ASSERT_FALSE(box.empty()) << "no box titled " << boxCase.shownCaption;
        EXPECT_EQ(boxes::titleOf(box), boxCase.shownCaption);
        EXPECT_EQ(boxes::textOf(box), text);
        Screenshot shot;
        boxes::Button button;
        for (int tries = 0; tries < 20 && !button.found; ++tries) {
            ASSERT_TRUE(screenshotWindow(box, &shot));
            button = boxes::findButton(shot);
            if (!button.found) {
                sleepMs(50);
            }
        }
        ASSERT_TRUE(button.found) << "no raised button in the box";
        EXPECT_EQ(button.width, 75);
        EXPECT_EQ(button.height, 23);
        EXPECT_LE(std::abs(button.left + button.width / 2 - shot.width / 2), 1) << "not centred";
        EXPECT_GT(boxes::darkPixels(shot, button.left + 5, button.top + 5,
                                    button.left + button.width - 5, button.top + button.height - 5),
                  10)
            << "no label on the button";
        EXPECT_GT(boxes::darkPixels(shot, 0, 0, shot.width, button.top), 100) << "no text";
        EXPECT_EQ(boxes::iconOf(shot), boxCase.icon);
        EXPECT_FALSE(answeredWithin(200)) << "answered before anything was pressed";
        if (std::string(boxCase.answer) == "click") {
            xdotool("mousemove --window " + box + " " +
                    std::to_string(button.left + button.width / 2) + " " +
                    std::to_string(button.top + button.height / 2) + " click 1");
        } else {
            xdotool(boxCase.answer); // the box has the keyboard
        }
        EXPECT_TRUE(answeredWithin(5000)) << "not answered by " << boxCase.answer;
        driver->closeBox();
        EXPECT_TRUE(boxes::goneWithin(boxCase.shownCaption, 2000)) << "the box is still there";
    }
}

TEST_F(DriverTest, TitlesShowEveryNameAsUtf8InBothNameProperties) {
    struct TitleCase {
        const char* given; // the path's bytes
        const char* shown;
    };
    const TitleCase cases[] = {
        {"plain.velm", "plain.velm"},
        {"D\xC3\xA9"
         "bussy \xE2\x80\x93 Clair de lune \xE2\x99\xAA.velm",
         "D\xC3\xA9"
         "bussy \xE2\x80\x93 Clair de lune \xE2\x99\xAA.velm"},
        {"caf\xC3\xA9.velm", "caf\xC3\xA9.velm"}, // Latin-1 all through
        {"one \xE2\x80\x94 two.velm", "one \xE2\x80\x94 two.velm"},
        {"\xE3\x83\x94\xE3\x82\xA2\xE3\x83\x8E.velm", "\xE3\x83\x94\xE3\x82\xA2\xE3\x83\x8E.velm"},
        {"\xF0\x9F\x8E\xB9 roll.velm", "\xF0\x9F\x8E\xB9 roll.velm"},
        {"bad\xFF\xFE.velm", "bad\xEF\xBF\xBD\xEF\xBF\xBD.velm"},
        {"cut\xE2\x80.velm", "cut\xEF\xBF\xBD\xEF\xBF\xBD.velm"},
        {"long\xC0\xAF.velm", "long\xEF\xBF\xBD\xEF\xBF\xBD.velm"}, // an overlong '/'
        {"half\xED\xA0\x80.velm", "half\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD.velm"},
    };
    for (const TitleCase& titleCase : cases) {
        SCOPED_TRACE(titleCase.shown);
        driver->setTitle(titleCase.given);
        // x_peer prints _NET_WM_NAME's type and bytes, then WM_NAME's type and its text as UTF-8.
        const std::string wanted = std::string("UTF8_STRING ") + titleCase.shown + "\n";
        std::string names;
        for (int waited = 0; waited < 2000 && names.rfind(wanted, 0) != 0; waited += 20) {
            names = runTool(std::string(X_PEER) + " names " + windowId);
        }
        const std::size_t end = names.find('\n');
        ASSERT_NE(end, std::string::npos) << names;
        EXPECT_EQ(names.substr(0, end + 1), wanted);
        const std::string legacy = names.substr(end + 1);
        EXPECT_EQ(legacy.substr(legacy.find(' ') + 1),
                  titleCase.shown); // the last line ends with the output
    }
    driver->setTitle(TITLE);
}

TEST_F(DriverTest, BoxesOpenOverTheMiddleOfTheWindowAndOnTheScreen) {
    // The screen is 1280 x 1024 and no window manager places anything.
    struct PlaceCase {
        int windowX;
        int windowY;
    };
    const PlaceCase cases[] = {{100, 80}, {560, 420}, {1000, 900}, {-700, -600}};
    for (const PlaceCase& placeCase : cases) {
        SCOPED_TRACE(std::to_string(placeCase.windowX) + "," + std::to_string(placeCase.windowY));
        xdotool("windowmove --sync " + windowId + " " + std::to_string(placeCase.windowX) + " " +
                std::to_string(placeCase.windowY));
        ASSERT_TRUE(driver->openBox(nullptr, "Where am I?", nullptr, MB_OK));
        const std::string boxId = findWindow("Error");
        ASSERT_FALSE(boxId.empty()) << "no box";
        boxes::Geometry shown = boxes::geometryOf(boxId);
        const auto wanted = [](int at, int window, int size, int screen) {
            return std::clamp(at + (window - size) / 2, 0, screen - size);
        };
        int wantedX = 0;
        int wantedY = 0;
        for (int waited = 0; waited < 3000; waited += 50) {
            shown = boxes::geometryOf(boxId);
            wantedX = wanted(placeCase.windowX, width, shown.width, 1280);
            wantedY = wanted(placeCase.windowY, height, shown.height, 1024);
            if (shown.x == wantedX && shown.y == wantedY) {
                break;
            }
            sleepMs(50);
        }
        EXPECT_EQ(shown.x, wantedX);
        EXPECT_EQ(shown.y, wantedY);
        EXPECT_GE(shown.x, 0);
        EXPECT_GE(shown.y, 0);
        EXPECT_LE(shown.x + shown.width, 1280);
        EXPECT_LE(shown.y + shown.height, 1024);
        driver->closeBox();
    }
    xdotool("windowmove --sync " + windowId + " " + std::to_string(screenX) + " " +
            std::to_string(screenY));
}

} // namespace
