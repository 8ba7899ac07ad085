// A web server of the roll page tests' own, for the answers nginx will not give on demand: it
// serves a folder on a free port of 127.0.0.1, whole files or one byte range as nginx answers
// them, and spoils every answer to a request the rule picks: held back a while, or cut short (its
// headers promise all the bytes, half of them are sent, and the connection closes), or both.
#pragma once

#include "tests/support/web_server.h"

#include <atomic>
#include <fstream>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <vector>

// Requests for path (as asked, without the query) whose X-Roll-Purpose header is purpose ("" for
// any) are answered delayMs late, and cut short when cut; an empty path spoils nothing.
struct AnswerRule {
    std::string path;
    std::string purpose;
    bool cut = true;
    int delayMs = 0;
};

struct CuttingServer {
    int listener = -1;
    int port = 0;
    std::filesystem::path root;
    std::mutex mutex; // guards rule and connections
    AnswerRule rule;
    std::vector<std::thread> connections;
    std::thread acceptor;
    std::atomic<int> cut{0}; // answers cut so far
};

inline void setAnswerRule(CuttingServer& server, const AnswerRule& rule) {
    const std::lock_guard<std::mutex> lock(server.mutex);
    server.rule = rule;
}

// The value of header name in a request's head, "" when absent; names match in any case.
inline std::string headerValue(const std::string& head, const std::string& name) {
    std::string lower = head;
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    const std::size_t at = lower.find("\r\n" + name + ":");
    if (at == std::string::npos) {
        return "";
    }
    std::size_t start = at + name.size() + 3;
    while (start < head.size() && head[start] == ' ') {
        ++start;
    }
    return head.substr(start, head.find("\r\n", start) - start);
}

inline void sendAll(int socket, const std::string& bytes) {
    for (std::size_t sent = 0; sent < bytes.size();) {
        const ssize_t step = send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (step <= 0) {
            return;
        }
        sent += static_cast<std::size_t>(step);
    }
}

inline std::string contentType(const std::filesystem::path& file) {
    const std::string extension = file.extension().string();
    return extension == ".html" ? "text/html"
           : extension == ".js" ? "text/javascript"
                                : "application/octet-stream";
}

// One request and its answer; the connection closes after it.
inline void answerRequest(CuttingServer& server, int client) {
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
        const ssize_t got = recv(client, buffer, sizeof buffer, 0);
        if (got <= 0) {
            return; // a connection opened ahead of need and never used
        }
        head.append(buffer, static_cast<std::size_t>(got));
    }
    const std::size_t pathStart = head.find(' ') + 1;
    const std::string target = head.substr(pathStart, head.find(' ', pathStart) - pathStart);
    const std::string path = target.substr(0, target.find('?'));
    const std::filesystem::path file = server.root / path.substr(1);
    std::string body;
    std::ifstream in(file, std::ios::binary);
    if (path.find("..") != std::string::npos || !in || std::filesystem::is_directory(file)) {
        sendAll(client, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return;
    }
    body.assign(std::istreambuf_iterator<char>(in), {});
    const std::size_t size = body.size();
    std::string status = "200 OK";
    std::string range;
    std::size_t first = 0;
    std::size_t last = 0;
    if (std::sscanf(headerValue(head, "range").c_str(), "bytes=%zu-%zu", &first, &last) == 2) {
        if (first >= size || last < first) {
            sendAll(client, "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" +
                                std::to_string(size) +
                                "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            return;
        }
        last = std::min(last, size - 1);
        body = body.substr(first, last - first + 1);
        status = "206 Partial Content";
        range = "Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
                std::to_string(size) + "\r\n";
    }
    AnswerRule rule;
    {
        const std::lock_guard<std::mutex> lock(server.mutex);
        rule = server.rule;
    }
    const std::string purpose = headerValue(head, "x-roll-purpose");
    const bool spoilt = !rule.path.empty() && rule.path == path &&
                        (rule.purpose.empty() || rule.purpose == purpose);
    if (spoilt) {
        usleep(static_cast<useconds_t>(rule.delayMs) * 1000);
    }
    sendAll(client, "HTTP/1.1 " + status + "\r\nContent-Type: " + contentType(file) +
                        "\r\nContent-Length: " + std::to_string(body.size()) +
                        "\r\nAccept-Ranges: bytes\r\n" + range + "Connection: close\r\n\r\n");
    if (spoilt && rule.cut) {
        server.cut += 1;
        body.resize(body.size() / 2);
    }
    sendAll(client, body);
}

inline void serveConnections(CuttingServer& server) {
    for (;;) {
        const int client = accept(server.listener, nullptr, nullptr);
        if (client < 0) {
            return; // the listener was shut down
        }
        // A connection Chromium opens ahead of need may stay silent: give up on it in time.
        const timeval wait{5, 0};
        setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        const std::lock_guard<std::mutex> lock(server.mutex);
        server.connections.emplace_back([&server, client] {
            answerRequest(server, client);
            shutdown(client, SHUT_RDWR);
            close(client);
        });
    }
}

inline bool startCuttingServer(CuttingServer& server, const std::filesystem::path& root) {
    server.root = root;
    server.listener = socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    setsockopt(server.listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (bind(server.listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(server.listener, 64) != 0 ||
        getsockname(server.listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        close(server.listener);
        server.listener = -1;
        return false;
    }
    server.port = ntohs(address.sin_port);
    server.acceptor = std::thread(serveConnections, std::ref(server));
    return true;
}

inline void stopCuttingServer(CuttingServer& server) {
    if (server.listener < 0) {
        return;
    }
    shutdown(server.listener, SHUT_RDWR);
    server.acceptor.join();
    close(server.listener);
    server.listener = -1;
    for (std::thread& connection : server.connections) {
        connection.join();
    }
    server.connections.clear();
}
