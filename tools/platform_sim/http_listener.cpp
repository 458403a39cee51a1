/*
 * Serves small HTTP requests on one thread, one connection at a time. The constructor binds the
 * socket and starts run(), which accepts a client, lets serve() read and answer it, and closes it
 * before taking the next. A slow client or handler therefore holds up the others. The destructor
 * raises a flag that run() checks between polls, then joins the thread.
 */
#include "tools/platform_sim/http_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace platform_sim {

namespace {

// Bounds how long an idle run() takes to notice the stop flag.
constexpr int kPollMs = 100;
constexpr size_t kHeadLimit = 8192;  // a longer head is refused
constexpr size_t kBodyLimit = 4096;  // forms are short
constexpr int kReadTimeoutMs = 2000;
constexpr int kBacklog = 8;
constexpr const char* kHeadEnd = "\r\n\r\n";

size_t content_length(const std::string& head)
{
    // The leading line break ties the match to the start of a header line, so "X-Content-Length:"
    // is not taken for it. The head must come without its closing blank line but with its request
    // line.
    const std::string name = "\r\ncontent-length:";
    std::string lower = head;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const size_t at = lower.find(name);
    // Lower-casing keeps the length, so the offset fits the original text too. strtoul skips the
    // space after the colon and stops at the line's end; without the header the body counts as
    // empty.
    return at == std::string::npos ? 0 : std::strtoul(head.c_str() + at + name.size(), nullptr, 10);
}

// "POST /x HTTP/1.1..." -> {"POST", "/x"}; false when the request line is not whole.
bool parse_request_line(const std::string& head, http_request& request)
{
    const size_t space = head.find(' ');
    const size_t end = space == std::string::npos ? space : head.find(' ', space + 1);
    // Both spaces must come before the first line break: "GET /x" followed directly by a header
    // line is refused, although a later header may contain a space.
    if (end == std::string::npos || head.find("\r\n") < end) return false;
    request.method = head.substr(0, space);
    request.target = head.substr(space + 1, end - space - 1);
    return !request.method.empty() && !request.target.empty();
}

void write_all(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        // send may take only part of the text, hence the loop. MSG_NOSIGNAL turns a client that
        // has hung up into an error return instead of a SIGPIPE that would end the process.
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
    case 500: return "Internal Server Error";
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
        // A '%' without two hex digits after it is kept as it stands: "%41%4" becomes "A%4". The
        // digit test also keeps stoi from throwing.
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
    : http_listener(name, address, port, [answer = std::move(answer)](const http_request& request) {
          // Wraps the target handler as a request handler, so that serve() knows one kind; other
          // methods are refused before the handler sees them.
          return request.method == "GET" ? answer(request.target) : http_answer{400, "application/json", "{}"};
      })
{
}

http_listener::http_listener(const std::string& name, const std::string& address, uint16_t port,
                             request_handler answer)
    : answer_(std::move(answer))
{
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    const int reuse = 1;
    // Must precede bind, so that a restarted listener can take the port while old connections
    // still linger in TIME_WAIT.
    if (listener_ >= 0) ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    socklen_t length = sizeof local;
    // The order matters: each step needs the one before it, and getsockname last replaces a
    // requested port 0 with the one the system chose.
    if (listener_ < 0 || ::inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1 ||
        ::bind(listener_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 || ::listen(listener_, kBacklog) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        // Saved before close, which may overwrite errno.
        const int error = errno;
        if (listener_ >= 0) ::close(listener_);
        const std::string reason =
            name + ": cannot listen on " + address + ":" + std::to_string(port) + ": " + std::strerror(error);
        if (error == EADDRINUSE) throw address_in_use(reason, address, port);
        throw std::runtime_error(reason);
    }
    port_ = ntohs(local.sin_port);
    // Started last, once the socket and port are set, since run() uses the socket at once.
    thread_ = std::thread([this] { run(); });
}

http_listener::~http_listener()
{
    stop_ = true;
    // Joined before the socket is closed, so that run() never polls a closed descriptor. A request
    // being served is finished first.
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

// One request per connection: the head until its blank line, then the body its length announces.
void http_listener::serve(int client)
{
    std::string in;
    char buffer[1024];
    size_t head_end = std::string::npos;
    size_t body_size = 0;
    for (;;) {
        // Looks for the end of the head until it is found, then keeps the position and the body
        // size for the later rounds.
        if (head_end == std::string::npos && (head_end = in.find(kHeadEnd)) != std::string::npos)
            body_size = content_length(in.substr(0, head_end));
        // The 4 is the blank line's length: with the head ending at 40 and 5 body bytes announced,
        // 49 bytes complete the request.
        if (head_end != std::string::npos && in.size() >= head_end + 4 + body_size) break;
        // Before the head ends, the limit applies to what has arrived; afterwards to the announced
        // body, so an oversized one is refused without being read.
        if (head_end == std::string::npos ? in.size() > kHeadLimit : body_size > kBodyLimit) break;
        pollfd wait{client, POLLIN, 0};
        // The time-out applies to each wait, not to the whole request. A client that stalls or
        // hangs up is closed without an answer.
        if (::poll(&wait, 1, kReadTimeoutMs) <= 0) return;
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) return;
        in.append(buffer, static_cast<size_t>(n));
    }
    http_request request;
    if (head_end == std::string::npos || body_size > kBodyLimit || !parse_request_line(in, request)) {
        write_all(client, response({400, "application/json", "{}"}));
        return;
    }
    // Bytes beyond the announced length are dropped.
    request.body = in.substr(head_end + 4, body_size);
    write_all(client, response(answer_(request)));
}

}  // namespace platform_sim
