#pragma once
// An HTTP server on loopback for the desktop's download, switch and update tests: on 127.0.0.1 at a
// free port, or at a given loopback address and port. Each connection carries one request (answers say
// "Connection: close"); the test's handler turns the request (its head, and the body its Content-Length
// announces) into an answer, which may be cut short or held open until the client goes away.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace test_http {

struct answer {
    std::string bytes;       // status line, headers and body as sent
    bool hold_open = false;  // after the bytes, wait for the client to close
};

// A complete answer with a Content-Length for the body.
inline answer reply(int status, const std::string& body, const std::string& extra_headers = std::string())
{
    answer a;
    a.bytes = "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(body.size()) +
              "\r\nConnection: close\r\n" + extra_headers + "\r\n" + body;
    return a;
}

// The value of a request header ("" when missing); names compared as written by libcurl.
inline std::string header(const std::string& head, const std::string& name)
{
    const std::string key = "\r\n" + name + ": ";
    const size_t at = head.find(key);
    if (at == std::string::npos) return std::string();
    const size_t begin = at + key.size();
    return head.substr(begin, head.find("\r\n", begin) - begin);
}

class server {
public:
    using handler = std::function<answer(const std::string& head)>;

    explicit server(handler h) : server(std::move(h), "127.0.0.1", 0) {}
    // At the address and port given (0: a free one); bound() tells whether that place was free.
    server(handler h, const std::string& host, uint16_t port) : handler_(std::move(h))
    {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        inet_pton(AF_INET, host.c_str(), &address.sin_addr);
        bound_ = bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        socklen_t length = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        listen(listener_, 8);
        worker_ = std::thread([this] { serve(); });
    }
    ~server()
    {
        stop_ = true;
        worker_.join();
        ::close(listener_);
    }

    bool bound() const { return bound_; }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    std::vector<std::string> requests() const
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }

private:
    static constexpr int kPollMs = 50;
    static constexpr int kPatienceMs = 10000;  // longest wait for a client at any step

    bool readable(int fd, int ms)
    {
        pollfd p{fd, POLLIN, 0};
        return poll(&p, 1, ms) == 1;
    }

    void serve()
    {
        while (!stop_) {
            if (!readable(listener_, kPollMs)) continue;
            const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) continue;
            handle(connection);
            ::close(connection);
        }
    }

    void handle(int connection)
    {
        std::string head;
        char buffer[4096];
        while (head.find("\r\n\r\n") == std::string::npos && readable(connection, kPatienceMs)) {
            const ssize_t n = recv(connection, buffer, sizeof buffer, 0);
            if (n <= 0) return;
            head.append(buffer, static_cast<size_t>(n));
        }
        const size_t body_at = head.find("\r\n\r\n") + 4;
        const size_t announced = std::strtoul(header(head, "Content-Length").c_str(), nullptr, 10);
        while (head.size() < body_at + announced && readable(connection, kPatienceMs)) {
            const ssize_t n = recv(connection, buffer, sizeof buffer, 0);
            if (n <= 0) return;
            head.append(buffer, static_cast<size_t>(n));
        }
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            requests_.push_back(head);
        }
        const answer a = handler_(head);
        for (size_t done = 0; done < a.bytes.size();) {
            const ssize_t n = send(connection, a.bytes.data() + done, a.bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return;
            done += static_cast<size_t>(n);
        }
        if (!a.hold_open) return;
        // Until the client closes (a read of 0) or the server stops.
        for (int waited = 0; waited < kPatienceMs && !stop_; waited += kPollMs) {
            if (readable(connection, kPollMs) && recv(connection, buffer, sizeof buffer, 0) <= 0) return;
        }
    }

    handler handler_;
    int listener_ = -1;
    bool bound_ = false;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread worker_;
};

}  // namespace test_http
