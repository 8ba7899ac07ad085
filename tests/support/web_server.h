// Debian's nginx for the tests and benchmarks of the roll page: started on a free port of
// 127.0.0.1 with the configuration in tests/web, serving one folder, and stopped by its pid.
#pragma once

#include <arpa/inet.h>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

struct WebServer {
    pid_t pid = -1;
    int port = 0;
    std::filesystem::path state; // its configuration, logs and temporary folders
};

// A port that was free a moment ago on 127.0.0.1.
inline int freePort() {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
        port = ntohs(address.sin_port);
    }
    close(listener);
    return port;
}

inline bool answersOn(int port) {
    const int client = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool connected =
        connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(client);
    return connected;
}

inline void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
}

inline void stopWebServer(WebServer& server) {
    if (server.pid > 0) {
        kill(server.pid, SIGTERM);
        waitpid(server.pid, nullptr, 0);
        server.pid = -1;
    }
}

// Serves root from template (tests/web/nginx.conf.in); false when nginx would not start.
inline bool startWebServer(WebServer& server, const std::string& nginx,
                           const std::filesystem::path& configTemplate,
                           const std::filesystem::path& root, const std::filesystem::path& state) {
    std::ifstream in(configTemplate);
    std::stringstream text;
    text << in.rdbuf();
    std::filesystem::create_directories(state);
    server.state = state;
    for (int attempt = 0; attempt < 5; ++attempt) {
        server.port = freePort();
        std::string config = text.str();
        replaceAll(config, "@STATE@", state.string());
        replaceAll(config, "@ROOT@", root.string());
        replaceAll(config, "@PORT@", std::to_string(server.port));
        const std::filesystem::path configPath = state / "nginx.conf";
        std::ofstream(configPath) << config;
        server.pid = fork();
        if (server.pid == 0) {
            execl(nginx.c_str(), nginx.c_str(), "-q", "-p", state.c_str(), "-c", configPath.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        for (int wait = 0; wait < 100; ++wait) {
            if (answersOn(server.port)) {
                return true;
            }
            if (waitpid(server.pid, nullptr, WNOHANG) == server.pid) {
                server.pid = -1;
                break; // the port was taken meanwhile, or nginx refused: try another
            }
            usleep(20'000);
        }
        stopWebServer(server);
    }
    return false;
}
