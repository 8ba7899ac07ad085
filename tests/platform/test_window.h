// The window of the contract tests (contract/contract_window.h) for the tests of our layer alone,
// with a fixture that starts each test on a fresh headless screen.
#pragma once

#include "platform/posix/headless/headless.h"
#include "tests/platform/contract/contract_window.h"

// Registers the test class again, for the tests of registration itself; 0 when refused.
inline ATOM registerTestClass(UINT style = CS_HREDRAW | CS_VREDRAW) {
    return registerTestClass(TEST_CLASS, style);
}

class PlatformTest : public ::testing::Test {
  protected:
    void SetUp() override {
        headless::reset();
        testHandler() = nullptr;
        ASSERT_NE(registerTestClass(), 0);
    }
    void TearDown() override {
        testHandler() = nullptr;
        headless::reset();
    }
};
