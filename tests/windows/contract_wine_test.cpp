// The platform contract tests (tests/platform/contract) as the Windows build made them, run under
// Wine in a private Xvfb: the same cases that hold our layer must hold there too.
#include "tests/windows/wine_session.h"

#include <string>

#include <gtest/gtest.h>

namespace {

// The lines of the run worth showing: the failures and the summary, not every passing case.
std::string failuresOf(const std::string& output) {
    std::string kept;
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        end = end == std::string::npos ? output.size() : end + 1;
        const std::string line = output.substr(start, end - start);
        if (line.rfind("[ RUN", 0) != 0 && line.rfind("[       OK", 0) != 0) {
            kept += line;
        }
        // The inner run's skip marker, passed on as it stands, would mark this whole test skipped.
        for (std::size_t at = kept.find("[  SKIPPED ]"); at != std::string::npos;
             at = kept.find("[  SKIPPED ]", at)) {
            kept.replace(at, 12, "[ skipped  ]");
        }
        start = end;
    }
    return kept;
}

TEST(WineContract, EveryContractTestPassesUnderWineAsOnOurLayer) {
    if (const std::string unavailable = windowsLayerUnavailable(); !unavailable.empty()) {
        GTEST_SKIP() << unavailable;
    }
    ASSERT_TRUE(fileExists(CONTRACT_PROGRAM))
        << CONTRACT_PROGRAM << " is missing: build the " WINDOWS_PRESET " preset first";
    XvfbSession server;
    ASSERT_TRUE(startXvfb(&server));
    const std::string failure = prepareWinePrefix(WINE_PREFIX);
    int status = -1;
    const std::string output =
        failure.empty()
            ? runTool(wineCommand() + " '" + CONTRACT_PROGRAM + "' </dev/null 2>&1", &status)
            : std::string();
    endWineServer();
    stopXvfb(&server);
    ASSERT_EQ(failure, "");
    EXPECT_EQ(status, 0) << failuresOf(output);
    EXPECT_NE(output.find("[  PASSED  ]"), std::string::npos) << failuresOf(output);
    std::printf("%s\n", failuresOf(output).c_str()); // the skipped cases and their reasons
}

} // namespace
