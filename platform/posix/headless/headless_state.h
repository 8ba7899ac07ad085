// What the headless screen and its test control share: the script and input still to come, and
// everything the core has shown, kept for the test to read back.
#pragma once

#include "platform/posix/headless/headless.h"
#include "platform/posix/screen_driver.h"

#include <deque>
#include <string>
#include <vector>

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
    bool holdBox = false; // the next box stays up until a step answers it
    std::vector<MessageRecord> messages;
    std::vector<std::size_t> deliveries; // indices into messages of the deliveries under way
    std::vector<MessageBoxRecord> boxes;
};

// The one headless screen; reset by headless::reset.
extern HeadlessState headlessState;

// An input event of the given type with nothing else set, and one queued for the core to take.
InputEvent headlessEvent(InputType type);
void queueHeadlessInput(InputEvent event, int timeoutsBefore = 0);
