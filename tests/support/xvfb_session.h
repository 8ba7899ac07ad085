// A private X server for tests that need a real display: starts Xvfb on the first free display
// number from :90 up, points DISPLAY at it, and stops it by its pid. Also small helpers to run
// X tools (xdotool, import) against it and to read their screenshots.
#pragma once

#include "tests/support/files.h"

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

struct XvfbSession {
    pid_t pid = -1;
    int number = -1;
    std::string display; // ":90"
};

inline bool fileExists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

inline void sleepMs(int milliseconds) {
    timespec pause{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
    nanosleep(&pause, nullptr);
}

// True when an executable of that name is on PATH.
inline bool programInstalled(const char* name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) {
            end = dirs.size();
        }
        const std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

inline bool xvfbInstalled() {
    return programInstalled("Xvfb");
}

// The server that owns display number writes its pid into the lock file.
inline bool lockHeldBy(int number, pid_t pid) {
    FILE* lock = std::fopen(("/tmp/.X" + std::to_string(number) + "-lock").c_str(), "r");
    if (lock == nullptr) {
        return false;
    }
    long owner = -1;
    const bool read = std::fscanf(lock, "%ld", &owner) == 1;
    std::fclose(lock);
    return read && owner == static_cast<long>(pid);
}

// Starts Xvfb with one screen of the given size and sets DISPLAY for this process and the tools
// it runs; without coreFonts the server has only its two built-in fonts, as many desktops'
// servers have. False when no server could be started on :90 .. :189.
inline bool startXvfb(XvfbSession* session, int width = 1280, int height = 1024,
                      bool coreFonts = true) {
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    for (int number = 90; number < 190; ++number) {
        // A lock file means another server (or a test running beside this one) has it.
        if (fileExists("/tmp/.X" + std::to_string(number) + "-lock")) {
            continue;
        }
        const std::string name = ":" + std::to_string(number);
        const pid_t pid = fork();
        if (pid < 0) {
            return false;
        }
        if (pid == 0) {
            // A test that crashes must not leave its server running.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            const int quiet = open("/dev/null", O_WRONLY);
            if (quiet >= 0) {
                dup2(quiet, STDOUT_FILENO);
                dup2(quiet, STDERR_FILENO);
            }
            const char* fontPath = coreFonts ? static_cast<char*>(nullptr) : "-fp";
            execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                   "-noreset", fontPath, "built-ins", static_cast<char*>(nullptr));
            _exit(127);
        }
        // Ready once its socket exists; a server that exits instead lost the number to another.
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
        bool exited = false;
        for (int waited = 0; waited < 10000; waited += 20) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                exited = true;
                break;
            }
            if (fileExists(socket) && lockHeldBy(number, pid)) {
                session->pid = pid;
                session->number = number;
                session->display = name;
                setenv("DISPLAY", name.c_str(), 1);
                // With no GPU behind the server, GL in the programs under test is Mesa's software
                // renderer: keep its rasterising in the calling thread, so that closing SDL joins
                // no rasteriser threads (XCloseDisplay joins them all) and parallel tests do not
                // each start two per core. A value already set wins.
                setenv("LP_NUM_THREADS", "0", 0);
                return true;
            }
            sleepMs(20);
        }
        if (!exited) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    return false;
}

inline void stopXvfb(XvfbSession* session) {
    if (session->pid > 0) {
        kill(session->pid, SIGTERM);
        waitpid(session->pid, nullptr, 0);
    }
    session->pid = -1;
    session->number = -1;
    session->display.clear();
}

// Runs a shell command against the session's display; its standard output, trailing newline
// removed. exitCode (when given) receives the command's exit status. The output goes through a
// file, not a pipe: a process forked meanwhile (SDL forks for a message box) could hold a pipe's
// end open and the read would never see its end.
inline std::string runTool(const std::string& command, int* exitCode = nullptr) {
    char path[] = "/tmp/dulcivane-tool-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) {
        if (exitCode != nullptr) {
            *exitCode = -1;
        }
        return {};
    }
    close(fd);
    const int status = std::system(("{ " + command + " ; } >" + path).c_str());
    if (exitCode != nullptr) {
        *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string output;
    if (FILE* file = std::fopen(path, "rb")) {
        char buffer[4096];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
            output.append(buffer, got);
        }
        std::fclose(file);
    }
    unlink(path);
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) {
        output.pop_back();
    }
    return output;
}

// Ends what a viewer test started: the program (when it runs), then the server, then the folder.
inline void endViewerSession(pid_t viewer, XvfbSession* server, const std::string& folder) {
    if (viewer > 0) {
        kill(viewer, SIGTERM);
        waitpid(viewer, nullptr, 0);
    }
    stopXvfb(server);
    if (!folder.empty()) {
        runTool("rm -rf '" + folder + "'");
    }
}

// The X window id of the first window whose title is exactly title, waiting up to timeoutMs
// for it to appear; empty when there is none. Read from xwininfo's tree, which shows UTF-8
// titles as well (xdotool's search misses them).
inline std::string findWindow(const std::string& title, int timeoutMs = 5000) {
    const std::string named = " \"" + title + "\":";
    for (int waited = 0; waited <= timeoutMs; waited += 50) {
        const std::string tree = runTool("xwininfo -root -tree 2>/dev/null");
        std::size_t at = tree.find(named);
        if (at != std::string::npos) {
            const std::size_t start = tree.rfind("0x", at);
            if (start != std::string::npos) {
                return tree.substr(start, at - start);
            }
        }
        sleepMs(50);
    }
    return {};
}

// A screenshot as 0x00RRGGBB words, top row first.
struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t at(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
};

// Reads a binary PPM (P6, maxval 255), as ImageMagick writes it.
inline bool readPpm(const std::string& path, Screenshot* shot) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    int width = 0;
    int height = 0;
    int maxValue = 0;
    const bool header = std::fscanf(file, "P6 %d %d %d", &width, &height, &maxValue) == 3 &&
                        std::fgetc(file) != EOF && maxValue == 255 && width > 0 && height > 0;
    std::vector<unsigned char> bytes(header ? static_cast<std::size_t>(width) * height * 3 : 0);
    const bool body = header && std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
    std::fclose(file);
    if (!body) {
        return false;
    }
    shot->width = width;
    shot->height = height;
    shot->pixels.resize(static_cast<std::size_t>(width) * height);
    for (std::size_t i = 0; i < shot->pixels.size(); ++i) {
        shot->pixels[i] = static_cast<std::uint32_t>(bytes[i * 3]) << 16 |
                          static_cast<std::uint32_t>(bytes[i * 3 + 1]) << 8 | bytes[i * 3 + 2];
    }
    return true;
}

// Grabs the window's contents (import from ImageMagick) into shot.
inline bool screenshotWindow(const std::string& windowId, Screenshot* shot) {
    char path[] = "/tmp/dulcivane-shot-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) {
        return false;
    }
    close(fd);
    int status = 0;
    runTool("timeout 20 import -window " + windowId + " -depth 8 ppm:" + path + " 2>/dev/null",
            &status);
    const bool ok = status == 0 && readPpm(path, shot);
    unlink(path);
    return ok;
}
