// The shared navigation scenarios on the headless screen: each input is injected as a user makes
// it (keys, the bars' arrows and tracks pressed with the mouse, the wheel with its key state, the
// middle-button drag, a new window size), and after it the bars, the client size and the pixels
// are read back and held against the model and the reference picture.
#include "tests/app/app_harness.h"
#include "tests/scenarios/scenarios.h"

namespace {

using scenarios::Client;
using scenarios::Input;
using scenarios::InputKind;

BarPart partFor(int request) {
    switch (request) {
    case SB_LINEUP:
        return BarPart::LineUp;
    case SB_LINEDOWN:
        return BarPart::LineDown;
    case SB_PAGEUP:
        return BarPart::PageUp;
    case SB_PAGEDOWN:
        return BarPart::PageDown;
    default:
        return BarPart::None;
    }
}

std::vector<WPARAM> modifiersOf(const Input& input) {
    std::vector<WPARAM> keys;
    if (input.keys & MK_SHIFT) {
        keys.push_back(VK_SHIFT);
    }
    if (input.keys & MK_CONTROL) {
        keys.push_back(VK_CONTROL);
    }
    return keys;
}

// Makes the input; a bar request that no part of the bar sends is posted, as the Windows driver
// posts every request.
void inject(const Input& input) {
    switch (input.kind) {
    case InputKind::Key:
        for (const WPARAM modifier : modifiersOf(input)) {
            headless::keyDown(modifier);
        }
        headless::pressKey(static_cast<WPARAM>(input.code));
        for (const WPARAM modifier : modifiersOf(input)) {
            headless::keyUp(modifier);
        }
        break;
    case InputKind::BarRequest: {
        const BarPart part = partFor(input.code);
        if (part == BarPart::None) {
            (void)PostMessageA(headless::window(), input.bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL,
                               static_cast<WPARAM>(input.code), 0);
            break;
        }
        const POINT point = headless::barPoint(input.bar, part);
        ASSERT_GE(point.x, 0) << "the bar has no such part to press now";
        headless::holdBar(input.bar, part);
        break;
    }
    case InputKind::Wheel:
        headless::wheel(input.turn, input.x, input.y, static_cast<WORD>(input.keys));
        break;
    case InputKind::MiddleDown:
        headless::middlePress(input.x, input.y);
        break;
    case InputKind::MiddleMove:
        headless::middleMove(input.x, input.y);
        break;
    case InputKind::MiddleUp:
        headless::middleRelease(input.x, input.y);
        break;
    case InputKind::Resize:
        headless::resize(input.x, input.y);
        break;
    }
}

Client shownClient() {
    return {headless::clientWidth(), headless::clientHeight()};
}

// The checks after a step: positions, bars, the client size the area leaves, and the picture.
void expectModel(const std::string& step, const scenarios::Model& model, const Bytes& scan,
                 bool& horzBefore, bool& vertBefore) {
    SCOPED_TRACE("step: " + step);
    const Client client = shownClient();
    EXPECT_EQ(headless::bar(SB_HORZ).pos, model.horz) << "horizontal position";
    EXPECT_EQ(headless::bar(SB_VERT).pos, model.vert) << "vertical position";
    EXPECT_EQ(headless::bar(SB_HORZ).visible, scenarios::horzShown(model, client))
        << "horizontal bar shown";
    EXPECT_EQ(headless::bar(SB_VERT).visible, scenarios::vertShown(model, client))
        << "vertical bar shown";
    // The rule the display test uses to know its client area without reading it back.
    const Client settled =
        scenarios::clientOfArea(model, headless::areaWidth(), headless::areaHeight(),
                                SCROLL_BAR_THICKNESS, horzBefore, vertBefore);
    EXPECT_EQ(settled.width, client.width) << "client width for the window area";
    EXPECT_EQ(settled.height, client.height) << "client height for the window area";
    horzBefore = headless::bar(SB_HORZ).visible;
    vertBefore = headless::bar(SB_VERT).visible;
    const std::vector<std::uint32_t> expected = scenarios::referencePicture(scan, model, client);
    ASSERT_FALSE(expected.empty()) << "the scan does not parse";
    const std::string difference =
        scenarios::firstDifference(headless::clientPixels(), client.width, expected, client);
    EXPECT_EQ(difference, "") << "the client area differs from the reference at zoom " << model.zoom
                              << ", positions " << model.horz << ", " << model.vert
                              << savedPicture();
}

class Scenario : public ::testing::TestWithParam<scenarios::Scenario> {};

TEST_P(Scenario, EveryStepLeavesTheBarsAndThePictureTheModelGives) {
    const scenarios::Scenario& scenario = GetParam();
    ScanFolder folder;
    const Bytes scan = scenarios::scenarioScan(scenario.lineLength, scenario.lines);
    const std::string path = folder.write("scenario.velm", scan);
    scenarios::Model model{scenario.lineLength, scenario.lines, 4, 0, 0};
    Client before;
    bool horzBefore = false;
    bool vertBefore = false;
    std::size_t checked = 0;

    std::vector<headless::Step> steps;
    steps.push_back([&] { headless::resize(scenario.width, scenario.height); });
    steps.push_back([&] {
        expectModel("open", model, scan, horzBefore, vertBefore);
        before = shownClient();
    });
    for (const scenarios::Step& step : scenario.steps) {
        steps.push_back([&step] { inject(step.input); });
        steps.push_back([&] {
            const Client after = shownClient();
            step.effect(model, before, after);
            before = after;
            expectModel(step.name, model, scan, horzBefore, vertBefore);
            ++checked;
        });
    }
    EXPECT_EQ(runViewer({path}, std::move(steps)), 0);
    EXPECT_EQ(checked, scenario.steps.size()) << "the window closed before every step was checked";
    EXPECT_TRUE(headless::messageBoxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Headless, Scenario, ::testing::ValuesIn(scenarios::navigationScenarios()),
                         CaseName{});

} // namespace
