// Headless Chromium for the tests of the pages: started with a new empty profile and driven over
// its debugging pipe (JSON messages ending in NUL on fds 3 and 4), without a network where the
// kernel allows.
#pragma once

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

constexpr int BROWSER_WIDTH = 800;
constexpr int BROWSER_HEIGHT = 600;
constexpr auto BROWSER_ANSWER_TIMEOUT = std::chrono::seconds(60);

inline std::string findOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "";
    for (std::size_t start = 0; start <= folders.size();) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        const std::filesystem::path candidate =
            std::filesystem::path(folders.substr(start, end - start)) / name;
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate.string();
        }
        start = end + 1;
    }
    return "";
}

struct Browser {
    pid_t pid = -1;
    int commands = -1; // our end of Chromium's fd 3
    int answers = -1;  // our end of Chromium's fd 4
    std::string unread;
    int lastId = 0;
};

// Starts Chromium with a new empty profile; as root only without its sandbox, which refuses root.
// Where the kernel lets us and the page needs no server of the test's, it runs in a network
// namespace of its own, with no network at all.
inline bool startBrowser(Browser& browser, const std::string& chromium,
                         const std::filesystem::path& profile, bool isolated = true) {
    int toBrowser[2];
    int fromBrowser[2];
    if (pipe(toBrowser) != 0 || pipe(fromBrowser) != 0) {
        return false;
    }
    std::vector<std::string> arguments;
    const bool root = geteuid() == 0;
    const std::string unshare = findOnPath("unshare");
    if (isolated && root && !unshare.empty() && std::system("unshare -n true 2>/dev/null") == 0) {
        arguments = {unshare, "-n"};
    }
    arguments.insert(
        arguments.end(),
        {chromium, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
         "--disable-background-networking", "--disable-component-update", "--disable-sync",
         "--remote-debugging-pipe", "--user-data-dir=" + profile.string(),
         "--window-size=" + std::to_string(BROWSER_WIDTH) + "," + std::to_string(BROWSER_HEIGHT)});
    if (root) {
        arguments.push_back("--no-sandbox");
    }
    arguments.push_back("about:blank");
    browser.pid = fork();
    if (browser.pid == 0) {
        // Move both ends out of the way first, so that fds 3 and 4 are free to take them.
        const int in = fcntl(toBrowser[0], F_DUPFD, 10);
        const int out = fcntl(fromBrowser[1], F_DUPFD, 10);
        dup2(in, 3);
        dup2(out, 4);
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, 1);
        dup2(quiet, 2);
        // Only the pipe is passed on: Chromium takes a stray inherited descriptor for its own.
        for (int fd = 5; fd < 1024; ++fd) {
            close(fd);
        }
        std::vector<char*> argv;
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(toBrowser[0]);
    close(fromBrowser[1]);
    browser.commands = toBrowser[1];
    browser.answers = fromBrowser[0];
    return browser.pid > 0;
}

// Asks Chromium to close, so that it takes its helper processes with it; kills it if it will not.
inline void stopBrowser(Browser& browser) {
    if (browser.pid > 0) {
        const std::string closing = "{\"id\":0,\"method\":\"Browser.close\"}";
        (void)!write(browser.commands, closing.c_str(), closing.size() + 1); // killed below anyway
        for (int wait = 0; wait < 50; ++wait) {
            if (waitpid(browser.pid, nullptr, WNOHANG) == browser.pid) {
                browser.pid = -1;
                break;
            }
            usleep(100'000);
        }
    }
    if (browser.pid > 0) {
        kill(browser.pid, SIGKILL);
        waitpid(browser.pid, nullptr, 0);
        browser.pid = -1;
    }
    if (browser.commands >= 0) {
        close(browser.commands);
        close(browser.answers);
        browser.commands = browser.answers = -1;
    }
}

// The string value of the first "key":"..." in a message (the values asked for hold no quotes).
inline std::string field(const std::string& message, const std::string& key) {
    const std::string marker = "\"" + key + "\":\"";
    const std::size_t at = message.find(marker);
    if (at == std::string::npos) {
        return "";
    }
    const std::size_t start = at + marker.size();
    return message.substr(start, message.find('"', start) - start);
}

// Sends one command and returns its answer, passing over the events in between; "" on timeout.
inline std::string call(Browser& browser, const std::string& method, const std::string& params,
                        const std::string& session = "") {
    const int id = ++browser.lastId;
    std::string message =
        "{\"id\":" + std::to_string(id) + ",\"method\":\"" + method + "\",\"params\":" + params;
    message += session.empty() ? "}" : ",\"sessionId\":\"" + session + "\"}";
    message.push_back('\0');
    if (write(browser.commands, message.data(), message.size()) !=
        static_cast<ssize_t>(message.size())) {
        return "";
    }
    const std::string answerStart = "{\"id\":" + std::to_string(id) + ",";
    const auto deadline = std::chrono::steady_clock::now() + BROWSER_ANSWER_TIMEOUT;
    while (std::chrono::steady_clock::now() < deadline) {
        for (std::size_t end = browser.unread.find('\0'); end != std::string::npos;
             end = browser.unread.find('\0')) {
            std::string one = browser.unread.substr(0, end);
            browser.unread.erase(0, end + 1);
            if (one.rfind(answerStart, 0) == 0) {
                return one;
            }
        }
        pollfd ready{browser.answers, POLLIN, 0};
        char buffer[65536];
        if (poll(&ready, 1, 1000) > 0) {
            const ssize_t got = read(browser.answers, buffer, sizeof buffer);
            if (got <= 0) {
                return "";
            }
            browser.unread.append(buffer, static_cast<std::size_t>(got));
        }
    }
    return "";
}

inline std::vector<std::uint8_t> decodeBase64(const std::string& text) {
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<std::uint8_t> bytes;
    std::uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        const std::size_t value = alphabet.find(c);
        if (value == std::string::npos) {
            continue; // padding
        }
        bits = bits << 6 | static_cast<std::uint32_t>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes.push_back(static_cast<std::uint8_t>(bits >> count & 0xFF));
        }
    }
    return bytes;
}

// text as a JSON string, for the expressions and paths sent to Chromium.
inline std::string jsonString(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
    }
    return quoted + "\"";
}
