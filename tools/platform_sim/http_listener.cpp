#include "tools/platform_sim/http_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace platform_sim {

namespace {

constexpr int kPollMs = 100;
constexpr size_t kRequestLimit = 8192;  // a longer head is refused
constexpr int kReadTimeoutMs = 2000;
constexpr int kBacklog = 8;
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

std::string reason_of(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    default: return "Status";
    }
}

std::string response(const http_answer& answer)
{
    return "HTTP/1.1 " + std::to_string(answer.status) + " " + reason_of(answer.status) +
           "\r\nContent-Type: " + answer.type + "\r\nContent-Length: " + std::to_string(answer.body.size()) +
           "\r\nConnection: close\r\n\r\n" + answer.body;
}

}  // namespace

std::string percent_decoded(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

http_listener::http_listener(const std::string& name, const std::string& address, uint16_t port, handler answer)
    : answer_(std::move(answer))
{
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    const int reuse = 1;
    if (listener_ >= 0) ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    socklen_t length = sizeof local;
    if (listener_ < 0 || ::inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1 ||
        ::bind(listener_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 || ::listen(listener_, kBacklog) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        const std::string reason = std::strerror(errno);
        if (listener_ >= 0) ::close(listener_);
        throw std::runtime_error(name + ": cannot listen on " + address + ":" + std::to_string(port) + ": " + reason);
    }
    port_ = ntohs(local.sin_port);
    thread_ = std::thread([this] { run(); });
}

http_listener::~http_listener()
{
    stop_ = true;
    thread_.join();
    ::close(listener_);
}

void http_listener::run()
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
void http_listener::serve(int client)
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
        write_all(client, response({400, "application/json", "{}"}));
        return;
    }
    write_all(client, response(answer_(target)));
}

}  // namespace platform_sim
