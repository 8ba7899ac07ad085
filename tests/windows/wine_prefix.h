// Windows programs under Wine without the viewer's driver (velm.exe, the installer): a private
// Xvfb, so that nothing Wine shows reaches the desktop the tests were started from, and a prefix.
#pragma once

#include "tests/windows/wine_session.h"

#include <string>

#include <stdlib.h>
#include <unistd.h>

// Starts Xvfb and points Wine at prefix, made anew when fresh is set and otherwise only when it
// is not there yet; a persistent session keeps one wineserver up for all its programs. Empty on
// success, otherwise what went wrong.
inline std::string startWinePrefix(XvfbSession* server, const std::string& prefix, bool fresh,
                                   bool persistent) {
    if (std::string unavailable = windowsLayerUnavailable(); !unavailable.empty()) {
        return unavailable;
    }
    if (!startXvfb(server)) {
        return "Xvfb would not start";
    }
    setWineEnvironment(prefix);
    // Start menu entries and associations made in the prefix stay there, out of the desktop of
    // whoever runs the tests.
    setenv("WINEDLLOVERRIDES", "mscoree,mshtml=;winemenubuilder.exe=d", 1);
    endWineServer();
    if (fresh) {
        runTool("rm -rf '" + prefix + "'");
    }
    if (std::string failure = makeWinePrefix(prefix); !failure.empty()) {
        return failure;
    }
    if (persistent) {
        startPersistentWineServer();
    }
    return {};
}

inline void stopWinePrefix(XvfbSession* server) {
    endWineServer();
    stopXvfb(server);
}

// Runs a Windows program under Wine in folder dir; its standard output with the line ends of
// Windows made Unix ones, and its exit status in exitCode. Its standard error (Wine's own
// complaints among it) goes to errors when asked for, so that a failure can say why. Both go to
// files, not pipes: a program Wine starts on the side may outlive the one that was run.
inline std::string runUnderWine(const std::string& dir, const std::string& program,
                                const std::string& arguments, int* exitCode,
                                std::string* errors = nullptr) {
    char errorsPath[] = "/tmp/wine-stderr-XXXXXX";
    const int errorsFile = errors != nullptr ? mkstemp(errorsPath) : -1;
    const std::string errorsTarget = errorsFile >= 0 ? std::string(errorsPath) : "/dev/null";
    std::string output = runTool("cd '" + dir + "' && " + wineCommand() + " '" + program + "' " +
                                     arguments + " </dev/null 2>'" + errorsTarget + "'",
                                 exitCode);
    std::erase(output, '\r');
    if (errorsFile >= 0) {
        *errors = runTool("cat '" + errorsTarget + "'");
        close(errorsFile);
        unlink(errorsPath);
    }
    return output;
}
