/*
 * Takes short HTTP requests on the loopback address and turns them into play, stop, pause and
 * continue calls on a target object. The watcher's thread accepts connections and hands each to a
 * detached thread running serve, which reads until find_command recognises something, checks
 * permission, calls the target and replies. start_lock_ covers starting and stopping, idle_lock_
 * the list of connections without a command, and lock_ the target and access values. Connection
 * threads hold a shared_ptr to the server, so it must be owned by one before connections arrive.
 */
#include "service/speech/HttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <strings.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace quorvex {
namespace {

constexpr int kBacklog = 10;
// Bytes that must follow "id=" before a play command counts, so that an id is not read while its
// first digits are still arriving.
constexpr size_t kPlayIdMinimum = 6;
constexpr const char* kPlay = "?action=voice_play&id=";
constexpr const char* kStop = "?action=voice_stop";
constexpr const char* kPause = "?action=voice_pause";
constexpr const char* kContinue = "?action=voice_continue";
constexpr const char* kReplyHead = "HTTP/1.1 200 OK\r\nServer:MS-MFC-HttpSvr/1.0\r\nDate:\r\n\r\n";
constexpr const char* kDone = "jsoncallback({\"data\":\"1\"})\r\n";
constexpr const char* kNotDone = "jsoncallback({\"data\":\"0\"})";

void set_timeouts(int fd)
{
    // The whole time-out goes into the microseconds field: 500 ms gives 500,000. That field must
    // stay below 1,000,000, so kReceiveTimeoutMs has to stay under 1,000.
    timeval t{0, HttpServer::kReceiveTimeoutMs * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &t, sizeof t);
}

// The value of a header line, letter case of its name aside; empty without one.
std::string header_value(const std::string& request, const std::string& name)
{
    // The search begins after the first line break, so the request line itself is never taken for
    // a header.
    size_t at = 0;
    while ((at = request.find("\r\n", at)) != std::string::npos) {
        at += 2;
        // The size test guarantees that the byte looked at for the colon exists.
        if (request.size() - at > name.size() && strncasecmp(request.c_str() + at, name.c_str(), name.size()) == 0 &&
            request[at + name.size()] == ':') {
            size_t begin = at + name.size() + 1;
            while (begin < request.size() && request[begin] == ' ') ++begin;
            const size_t end = request.find("\r\n", begin);
            return request.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        }
    }
    return std::string();
}

}  // namespace

HttpServer::~HttpServer() { Stop(); }

void HttpServer::SetTarget(std::shared_ptr<voice_commands> target)
{
    const std::lock_guard<std::mutex> guard(lock_);
    target_ = std::move(target);
}

void HttpServer::SetAccess(std::string token, std::string origin)
{
    const std::lock_guard<std::mutex> guard(lock_);
    token_ = std::move(token);
    origin_ = std::move(origin);
}

int HttpServer::Start(fd_watcher& watcher, uint16_t port)
{
    const std::lock_guard<std::mutex> guard(start_lock_);
    if (fd_ >= 0) return -1;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    // With port 0 the real number is known only after bind, so getsockname overwrites the
    // structure and port_ is taken from it.
    socklen_t size = sizeof a;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, kBacklog) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) != 0) {
        ::close(fd);
        return 0;  // a port in use ends the server quietly, as a failed listener does
    }
    port_ = ntohs(a.sin_port);
    fd_ = fd;
    watcher_ = &watcher;
    // Comes last because accept_pending, which may run at once on the watcher's thread, uses fd_
    // and watcher_.
    watcher.watch(fd, [this] { accept_pending(); });
    return 0;
}

void HttpServer::Stop()
{
    const std::lock_guard<std::mutex> guard(start_lock_);
    // Cleared before unwatch, so an accept_pending that begins now returns at once. That method
    // must not take start_lock_, which is held here while unwatch waits for it.
    const int fd = fd_.exchange(-1);
    if (fd < 0) return;
    watcher_->unwatch(fd);  // once it returns no accept runs on the descriptor
    ::close(fd);
}

// On the watcher's thread: every connection waiting, then back to the wait.
void HttpServer::accept_pending()
{
    const int listening = fd_;
    if (listening < 0) return;
    for (;;) {
        // On Linux the accepted socket does not inherit O_NONBLOCK; it blocks, which is what makes
        // the time-outs set below take effect.
        const int client = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            // Anything but "none left" would come back at once: the server stops taking connections.
            if (errno != EAGAIN && errno != EWOULDBLOCK) watcher_->unwatch(listening);
            return;
        }
        if (!make_room()) {
            ::close(client);
            continue;
        }
        // Counted before the thread exists, so the next make_room in this loop already sees it.
        connections_.fetch_add(1);
        set_timeouts(client);
        {
            const std::lock_guard<std::mutex> guard(idle_lock_);
            // Must precede the thread start: serve looks the descriptor up in idle_ and would
            // refuse a command from one not listed yet.
            idle_.push_back(client);
        }
        std::thread([self = shared_from_this(), client] {
            self->serve(client);
            self->connections_.fetch_sub(1);
        }).detach();
    }
}

// With every place taken, the oldest connection without a command is closed for the new one; the
// threads of closed connections end at once, but until then they count against a hard bound.
bool HttpServer::make_room()
{
    if (connections_ < kMaxConnections) return true;
    if (connections_ >= kMaxConnections * 2) return false;
    // Held across the shutdown: forget needs the same lock before serve closes, so the front
    // descriptor is still the connection it was listed for.
    const std::lock_guard<std::mutex> guard(idle_lock_);
    if (idle_.empty()) return false;
    ::shutdown(idle_.front(), SHUT_RDWR);  // its thread's receive ends; the thread closes it
    idle_.pop_front();
    return true;
}

// False when the connection was closed for a newer one: its command is not carried out.
bool HttpServer::take_for_command(int fd)
{
    const std::lock_guard<std::mutex> guard(idle_lock_);
    const auto found = std::find(idle_.begin(), idle_.end(), fd);
    if (found == idle_.end()) return false;
    idle_.erase(found);
    return true;
}

// Before the socket closes, so that a number the system hands out again is never closed for another.
void HttpServer::forget(int fd)
{
    const std::lock_guard<std::mutex> guard(idle_lock_);
    const auto found = std::find(idle_.begin(), idle_.end(), fd);
    if (found != idle_.end()) idle_.erase(found);
}

std::string HttpServer::new_token()
{
    unsigned char bytes[kTokenBytes];
    size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        // A signal may interrupt the call and a read may come up short, so the loop continues from
        // the bytes already filled.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::string();
        got += static_cast<size_t>(n);
    }
    static const char* const kHex = "0123456789abcdef";
    std::string token;
    for (unsigned char b : bytes) {
        // High half first: the byte 0xA7 becomes "a7", and 16 bytes make 32 characters.
        token += kHex[b >> 4];
        token += kHex[b & 15];
    }
    return token;
}

// Works on the bytes received so far and is called again after each receive, so an empty result
// means "read on". Play is looked for first and wins if several commands appear.
std::string HttpServer::find_command(const std::string& received, int32_t& id)
{
    const size_t play = received.find(kPlay);
    if (play != std::string::npos) {
        const size_t begin = play + std::char_traits<char>::length(kPlay);
        // For "id=12 HTTP/1.1" 11 bytes follow the equals sign, enough to go on, and strtol stops
        // at the space with 12. Without digits the id is 0.
        if (received.size() - begin < kPlayIdMinimum) return std::string();
        id = static_cast<int32_t>(std::strtol(received.c_str() + begin, nullptr, 10));
        return "play";
    }
    if (received.find(kStop) != std::string::npos) return "stop";
    if (received.find(kPause) != std::string::npos) return "pause";
    if (received.find(kContinue) != std::string::npos) return "continue";
    return std::string();
}

bool HttpServer::permits(const std::string& received, const std::string& token, const std::string& origin)
{
    // An empty token must skip this test, since the bare key "token=" would match a request that
    // carries no value.
    if (!token.empty()) {
        const std::string key = "token=" + token;
        const size_t at = received.find(key);
        if (at != std::string::npos) {
            const size_t end = at + key.size();
            // The token has to end here: with token "ab12", a request saying "token=ab123" does
            // not match.
            if (end == received.size() || std::string("& \r\n#").find(received[end]) != std::string::npos) return true;
        }
    }
    return !origin.empty() && header_value(received, "Origin") == origin;
}

bool HttpServer::allowed(const std::string& received) const
{
    const std::lock_guard<std::mutex> guard(lock_);
    return permits(received, token_, origin_);
}

void HttpServer::serve(int fd)
{
    const auto start = std::chrono::steady_clock::now();
    std::string received;
    bool answered = false;
    std::vector<char> buffer(kMaxRequest);
    for (;;) {
        // Bounds the connection as a whole, because a client sending single bytes would restart
        // the receive time-out each time. A receive begun just before the limit can still add its
        // own 500 ms.
        if (std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(kReceiveTimeoutMs)) break;
        const size_t room = kMaxRequest - received.size();
        // A request that fills kMaxRequest without a command is treated like a closed connection
        // and gets no reply.
        const ssize_t n = room == 0 ? 0 : ::recv(fd, buffer.data(), room, 0);
        if (n <= 0) {
            forget(fd);
            ::close(fd);
            return;
        }
        received.append(buffer.data(), static_cast<size_t>(n));
        int32_t id = 0;
        const std::string command = find_command(received, id);
        if (command.empty()) continue;
        if (!take_for_command(fd)) {
            ::close(fd);
            return;
        }
        std::shared_ptr<voice_commands> target;
        {
            const std::lock_guard<std::mutex> guard(lock_);
            // Copied so the target stays alive if SetTarget replaces it meanwhile. The lock must
            // be released before allowed, which takes it again, and is not held during the
            // command.
            target = target_;
        }
        if (target && allowed(received)) {
            if (command == "play") target->PlayVoice(id);
            else if (command == "stop") target->StopVoice();
            else if (command == "pause") target->PauseVoice();
            else target->ContinueVoice();
            // Says that the command was permitted and passed on; the calls return nothing, so a
            // script that could not be found still answers "1".
            answered = true;
        }
        break;
    }
    std::string reply = std::string(kReplyHead) + (answered ? kDone : kNotDone);
    // The terminating zero is counted in reply.size() and is sent as part of the reply.
    reply.push_back('\0');
    ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
    // Has work to do after the overall time-out, when the descriptor is still listed; after a
    // command it finds nothing.
    forget(fd);
    ::close(fd);
}

}  // namespace quorvex
