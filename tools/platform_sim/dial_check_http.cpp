#include "tools/platform_sim/dial_check_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace platform_sim {

namespace {

constexpr int kPollMs = 100;
constexpr size_t kRequestLimit = 8192;  // a longer head is refused
constexpr int kReadTimeoutMs = 2000;
constexpr const char* kHeadEnd = "\r\n\r\n";

// "GET /x HTTP/1.1" -> "/x"; empty for anything else.
std::string get_target(const std::string& head)
{
    const std::string method = "GET ";
    if (head.compare(0, method.size(), method) != 0) return std::string();
    const size_t end = head.find(' ', method.size());
    if (end == std::string::npos) return std::string();
    return head.substr(method.size(), end - method.size());
}

void write_all(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

std::string response(int status, const std::string& reason, const std::string& body)
{
    return "HTTP/1.1 " + std::to_string(status) + " " + reason +
           "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

}  // namespace

dial_check_http::dial_check_http(const std::string& address, uint16_t port, int code) : address_(address), code_(code)
{
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    const int reuse = 1;
    if (listener_ >= 0) ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    socklen_t length = sizeof local;
    if (listener_ < 0 || ::inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1 ||
        ::bind(listener_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 || ::listen(listener_, 8) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        const std::string reason = std::strerror(errno);
        if (listener_ >= 0) ::close(listener_);
        throw std::runtime_error("dial check: cannot listen on " + address + ":" + std::to_string(port) + ": " + reason);
    }
    port_ = ntohs(local.sin_port);
    thread_ = std::thread([this] { run(); });
}

dial_check_http::~dial_check_http()
{
    stop_ = true;
    thread_.join();
    ::close(listener_);
}

std::string dial_check_http::url() const { return "http://" + address_ + ":" + std::to_string(port_) + "/check"; }

std::vector<std::string> dial_check_http::requests() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

std::optional<std::string> dial_check_http::wait_for_request(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (!arrived_.wait_for(lock, timeout, [this] { return requests_.size() > taken_; })) return std::nullopt;
    return requests_[taken_++];
}

void dial_check_http::set_line_sink(line_sink sink)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    sink_ = std::move(sink);
}

void dial_check_http::run()
{
    while (!stop_) {
        pollfd wait{listener_, POLLIN, 0};
        if (::poll(&wait, 1, kPollMs) <= 0) continue;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        serve(client);
        ::close(client);
    }
}

// One request per connection; the head is read until its blank line, within a bound.
void dial_check_http::serve(int client)
{
    std::string head;
    char buffer[1024];
    while (head.find(kHeadEnd) == std::string::npos && head.size() < kRequestLimit) {
        pollfd wait{client, POLLIN, 0};
        if (::poll(&wait, 1, kReadTimeoutMs) <= 0) return;
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) return;
        head.append(buffer, static_cast<size_t>(n));
    }
    const std::string target = get_target(head);
    if (head.find(kHeadEnd) == std::string::npos || target.empty()) {
        write_all(client, response(400, "Bad Request", "{}"));
        return;
    }
    // Kept before the answer goes, so that a caller who has the answer finds its request.
    line_sink sink;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(target);
        sink = sink_;
    }
    arrived_.notify_all();
    if (sink) sink("dial_check <- GET " + target);
    write_all(client, response(200, "OK", "{\"code\":" + std::to_string(code_.load()) + "}"));
}

}  // namespace platform_sim
