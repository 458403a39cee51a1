/*
 * Serves two TCP ports from one thread and pushes XML documents to whoever subscribed. run polls
 * the wake pipe, both listeners and the connections; read_from cuts the received bytes into frames
 * and take_frame acts on them. A connection from the centre listener is told where the server is,
 * one from the server listener becomes a subscriber with its first non-empty frame. publish,
 * agent_state and requests may be called from other threads, so mutex_ guards the connections, the
 * requests and the sink.
 */
#include "tools/platform_sim/monitor_centre.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace platform_sim {
namespace {

constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n";
// Bounds the length a peer announces, so that a larger one ends the connection instead of making
// it buffer up to 4 GB.
constexpr size_t kMaxRequestBytes = 64 * 1024;

std::string framed(const std::string& payload)
{
    // A payload of 300 bytes, 0x012C, is preceded by the bytes 2C 01 00 00.
    const auto n = static_cast<uint32_t>(payload.size());
    std::string bytes{char(n & 0xFF), char(n >> 8 & 0xFF), char(n >> 16 & 0xFF), char(n >> 24 & 0xFF)};
    return bytes + payload;
}

// Callers hold mutex_, so a full socket buffer must not block; MSG_NOSIGNAL turns a closed peer
// into an error return instead of SIGPIPE.
void send_all(int fd, const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n <= 0) return;  // a subscriber that does not read loses documents, as a live feed does
        sent += static_cast<size_t>(n);
    }
}

// port is read and written: a 0 comes back as the port the system chose, which getsockname reports
// after the bind.
int listen_at(const std::string& address, uint16_t& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    if (fd < 0 || ::inet_pton(AF_INET, address.c_str(), &at.sin_addr) != 1 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || ::listen(fd, 8) != 0) {
        if (fd >= 0) ::close(fd);
        throw std::runtime_error("monitor centre: cannot listen on " + address + ":" + std::to_string(port));
    }
    socklen_t size = sizeof at;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &size);
    port = ntohs(at.sin_port);
    return fd;
}

// Works character by character, so the ampersand of an entity it has written is not escaped again.
std::string escaped(const std::string& value)
{
    std::string out;
    for (const char c : value) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '"') out += "&quot;";
        else out += c;
    }
    return out;
}

}  // namespace

monitor_centre::monitor_centre(const std::string& address, uint16_t centre_port, uint16_t server_port)
    : address_(address), centre_port_(centre_port), server_port_(server_port)
{
    // listen_at writes the final ports into the members; listeners and pipe must exist before the
    // thread starts, since run polls them at once.
    centre_listener_ = listen_at(address, centre_port_);
    server_listener_ = listen_at(address, server_port_);
    if (::pipe2(wake_, O_CLOEXEC) != 0) throw std::runtime_error("monitor centre: no pipe");
    thread_ = std::thread([this] { run(); });
}

monitor_centre::~monitor_centre()
{
    const char stop = 1;
    // The byte makes run's poll return; descriptors are closed after the join, when nothing polls
    // them and connections_ needs no lock.
    [[maybe_unused]] const ssize_t written = ::write(wake_[1], &stop, 1);
    thread_.join();
    for (const auto& entry : connections_) ::close(entry.first);
    for (const int fd : {centre_listener_, server_listener_, wake_[0], wake_[1]}) ::close(fd);
}

void monitor_centre::set_line_sink(line_sink sink)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    sink_ = std::move(sink);
}

// Called with mutex_ held, so a sink that calls publish, requests or set_line_sink would deadlock.
void monitor_centre::say(const std::string& line)
{
    if (sink_) sink_("monitor: " + line);
}

std::vector<std::string> monitor_centre::requests() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

void monitor_centre::publish(const std::string& document)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& entry : connections_)
        if (entry.second.subscribed) send_all(entry.first, framed(document));
}

void monitor_centre::agent_state(const std::string& corp, const std::string& agent, int32_t state)
{
    publish(std::string(kDeclaration) + "<AgentInfo Corp=\"" + escaped(corp) + "\" Agent=\"" + escaped(agent) +
            "\" State=\"" + std::to_string(state) + "\" />");
}

void monitor_centre::run()
{
    for (;;) {
        std::vector<pollfd> fds = {{wake_[0], POLLIN, 0}, {centre_listener_, POLLIN, 0}, {server_listener_, POLLIN, 0}};
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            for (const auto& entry : connections_) fds.push_back({entry.first, POLLIN, 0});
        }
        if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return;
        if (fds[0].revents) return;
        if (fds[1].revents) accept_from(centre_listener_, true);
        if (fds[2].revents) accept_from(server_listener_, false);
        // Connections start at index 3, after the three fixed entries; one accepted in this round
        // is polled from the next.
        for (size_t i = 3; i < fds.size(); ++i) {
            if (!fds[i].revents) continue;
            const std::lock_guard<std::mutex> lock(mutex_);
            auto found = connections_.find(fds[i].fd);
            if (found != connections_.end() && !read_from(fds[i].fd, found->second)) {
                ::close(fds[i].fd);
                // Erasing under the lock keeps publish from walking a changing map or sending to
                // the closed descriptor.
                connections_.erase(found);
            }
        }
    }
}

void monitor_centre::accept_from(int listener, bool centre)
{
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    const std::lock_guard<std::mutex> lock(mutex_);
    connections_[fd].centre = centre;
}

bool monitor_centre::read_from(int fd, connection& c)
{
    char chunk[4096];
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    c.received.append(chunk, static_cast<size_t>(n));
    // TCP may split or join frames: whole ones are taken in a loop, a rest waits in received for
    // more bytes.
    while (c.received.size() >= 4) {
        const auto* h = reinterpret_cast<const unsigned char*>(c.received.data());
        const uint32_t length = h[0] | h[1] << 8 | h[2] << 16 | static_cast<uint32_t>(h[3]) << 24;
        if (length > kMaxRequestBytes) return false;
        if (c.received.size() < 4 + length) break;
        const std::string payload = c.received.substr(4, length);
        c.received.erase(0, 4 + length);
        if (length > 0) take_frame(fd, c, payload);
    }
    return true;
}

void monitor_centre::take_frame(int fd, connection& c, const std::string& payload)
{
    if (c.centre) {
        say("centre request, naming the server at " + address_ + ":" + std::to_string(server_port_));
        send_all(fd, framed(std::string(kDeclaration) + "<MCenter><Info Action=\"1101\" ServerIP=\"" + address_ +
                            "\" ServerPort=\"" + std::to_string(server_port_) + "\"/></MCenter>"));
        return;
    }
    c.subscribed = true;
    requests_.push_back(payload);
    // Skips the 8 characters of the searched text and logs up to 4 after it; a question mark
    // stands for a request without an action.
    const size_t action = payload.find("Action=\"");
    say("monitor request " + (action == std::string::npos ? std::string("?") : payload.substr(action + 8, 4)));
}

}  // namespace platform_sim
