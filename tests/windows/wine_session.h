// The Windows viewer under Wine, for tests: a private Xvfb, a Wine prefix of the test's own that is
// made once and reused, served by one persistent wineserver, and the test driver
// (driver/viewer_driver.cpp) running under Wine, spoken to one command line at a time through
// pipes.
#pragma once

#include "tests/support/xvfb_session.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

// "Z:\dir\file" for a Unix path: Wine's drive Z is the Unix root.
inline std::string windowsPath(const std::string& unixPath) {
    std::string path = "Z:" + unixPath;
    for (char& c : path) {
        if (c == '/') {
            c = '\\';
        }
    }
    return path;
}

struct WineSession {
    XvfbSession server;
    std::string prefix;
    pid_t driver = -1;
    int toDriver = -1;
    int fromDriver = -1;
    std::string pending; // read from the driver beyond the last whole line
};

// The layer's Wine loader as a shell word, for commands: the loader itself, named by path.
inline std::string wineCommand() {
    return std::string("'") + WINE_LOADER + "'";
}

// Why this build's Windows layer cannot run here, as the line the test summary shows; empty when
// it can. Whether the kernel starts the loader is found by starting it, not guessed.
inline std::string windowsLayerUnavailable() {
    const std::string layer = std::string("the ") + WINDOWS_LAYER + " Windows layer did not run: ";
    for (const char* tool : {"wineserver", "Xvfb"}) {
        if (!programInstalled(tool)) {
            return layer + tool + " is not installed";
        }
    }
    if (access(WINE_LOADER, X_OK) != 0) {
        return layer + "its Wine loader " + WINE_LOADER + " is not installed";
    }
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        return layer + "no pipe for the loader's probe";
    }
    const pid_t child = fork();
    if (child == 0) {
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
        execl(WINE_LOADER, WINE_LOADER, "--version", static_cast<char*>(nullptr));
        const int failure = errno; // only an exec that failed gets here
        (void)!write(report[1], &failure, sizeof failure);
        _exit(127);
    }
    close(report[1]);
    int failure = 0;
    const bool execFailed =
        child > 0 && read(report[0], &failure, sizeof failure) == sizeof failure;
    close(report[0]);
    int status = -1;
    if (child > 0) {
        waitpid(child, &status, 0);
    }
    if (execFailed) {
        return layer + "this kernel cannot start " + WINDOWS_LAYER + " programs (" + WINE_LOADER +
               ": " + std::strerror(failure) + ")";
    }
    if (child < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return layer + WINE_LOADER + " --version failed";
    }
    return {};
}

// Wine's environment for everything started from here on: our prefix and its architecture, the
// layer's loader for any program Wine starts itself, quiet, and with the browser and .NET
// runtimes disabled so that making the prefix never asks for a download.
inline void setWineEnvironment(const std::string& prefix) {
    setenv("WINEPREFIX", prefix.c_str(), 1);
    setenv("WINEARCH", WINE_ARCH, 1);
    setenv("WINELOADER", WINE_LOADER, 1);
    setenv("WINEDEBUG", "-all", 1);
    setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
}

// Ends the prefix's wineserver and whatever still runs under it, and waits until it has gone, so
// that the next session does not meet processes tied to an X server that no longer exists.
inline void endWineServer() {
    runTool("wineserver -k >/dev/null 2>&1; wineserver -w >/dev/null 2>&1");
}

// Wine stops its server as the last program exits, so that each program started after it starts
// a new server, which may meet the old one still shutting down. One server that stays up until
// endWineServer serves every program of a session instead. It must not hold the caller's output.
inline void startPersistentWineServer() {
    runTool("wineserver -p </dev/null >/dev/null 2>&1");
}

// Makes the prefix Wine points at if it is not there yet, with an X server already up and no
// server of its own running. Empty on success, otherwise what went wrong.
inline std::string makeWinePrefix(const std::string& prefix) {
    if (!fileExists(prefix + "/system.reg")) {
        int status = -1;
        runTool(wineCommand() + " wineboot -i </dev/null >/dev/null 2>&1", &status);
        endWineServer();
        if (status != 0 || !fileExists(prefix + "/system.reg")) {
            return "wineboot -i could not make the prefix " + prefix;
        }
    }
    return {};
}

// Points Wine at the prefix, makes it if it is not there yet, and starts its persistent server,
// with an X server already up. Empty on success, otherwise what went wrong.
inline std::string prepareWinePrefix(const std::string& prefix) {
    setWineEnvironment(prefix);
    endWineServer();
    if (std::string failure = makeWinePrefix(prefix); !failure.empty()) {
        return failure;
    }
    startPersistentWineServer();
    return {};
}

// Starts Xvfb, makes the prefix if it is not there yet, and starts the driver. Empty on success,
// otherwise what went wrong.
inline std::string startWineSession(WineSession* session, const std::string& prefix,
                                    const std::string& driverProgram) {
    if (!startXvfb(&session->server)) {
        return "Xvfb would not start";
    }
    session->prefix = prefix;
    if (std::string failure = prepareWinePrefix(prefix); !failure.empty()) {
        return failure;
    }
    int input[2];
    int output[2];
    if (pipe(input) != 0 || pipe(output) != 0) {
        return "no pipes for the driver";
    }
    session->driver = fork();
    if (session->driver < 0) {
        return "fork failed";
    }
    if (session->driver == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        dup2(input[0], STDIN_FILENO);
        dup2(output[1], STDOUT_FILENO);
        close(input[0]);
        close(input[1]);
        close(output[0]);
        close(output[1]);
        execl(WINE_LOADER, WINE_LOADER, driverProgram.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(input[0]);
    close(output[1]);
    session->toDriver = input[1];
    session->fromDriver = output[0];
    signal(SIGPIPE, SIG_IGN);
    return {};
}

// Sends one command and returns the driver's answer line; "error ..." when it does not answer
// within the time.
inline std::string driverCommand(WineSession* session, const std::string& command,
                                 int timeoutMs = 60000) {
    const std::string line = command + "\n";
    if (write(session->toDriver, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
        return "error the driver is not listening";
    }
    for (int waited = 0; waited <= timeoutMs;) {
        const std::size_t end = session->pending.find('\n');
        if (end != std::string::npos) {
            std::string answer = session->pending.substr(0, end);
            session->pending.erase(0, end + 1);
            if (!answer.empty() && answer.back() == '\r') {
                answer.pop_back();
            }
            return answer;
        }
        pollfd ready{session->fromDriver, POLLIN, 0};
        const int got = poll(&ready, 1, 100);
        if (got < 0 && errno != EINTR) {
            return "error the driver's output failed";
        }
        if (got > 0) {
            char buffer[4096];
            const ssize_t count = read(session->fromDriver, buffer, sizeof buffer);
            if (count <= 0) {
                return "error the driver ended";
            }
            session->pending.append(buffer, static_cast<std::size_t>(count));
        } else {
            waited += 100;
        }
    }
    return "error the driver did not answer \"" + command + "\" in time";
}

inline void stopWineSession(WineSession* session) {
    if (session->driver > 0) {
        driverCommand(session, "quit", 15000);
        close(session->toDriver);
        close(session->fromDriver);
        for (int waited = 0; waited < 10000; waited += 50) {
            if (waitpid(session->driver, nullptr, WNOHANG) == session->driver) {
                session->driver = -1;
                break;
            }
            sleepMs(50);
        }
        if (session->driver > 0) {
            kill(session->driver, SIGKILL);
            waitpid(session->driver, nullptr, 0);
        }
        session->driver = -1;
    }
    endWineServer();
    stopXvfb(&session->server);
}
