#include "tools/platform_sim/speech_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <vector>

namespace platform_sim {
namespace {

constexpr int kPollMs = 50;

int bound(int type, const std::string& address, uint16_t port)
{
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = inet_addr(address.c_str());
    a.sin_port = htons(port);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        (type == SOCK_STREAM && ::listen(fd, 8) != 0)) {
        if (fd >= 0) ::close(fd);
        throw std::runtime_error("speech server cannot bind " + address + ":" + std::to_string(port));
    }
    return fd;
}

uint32_t le32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// "%XX" back to bytes.
std::string decoded(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

speech_server::speech_server(const std::string& address, std::string transcript)
    : transcript_(std::move(transcript)), udp_(bound(SOCK_DGRAM, address, kUdpPort)), http_(bound(SOCK_STREAM, address, kResultPort))
{
    receiver_ = std::thread([this] { receive(); });
    answerer_ = std::thread([this] { answer(); });
}

speech_server::~speech_server()
{
    stop_ = true;
    receiver_.join();
    answerer_.join();
    ::close(udp_);
    ::close(http_);
}

std::set<std::string> speech_server::finished_groups() const
{
    const std::lock_guard<std::mutex> guard(lock_);
    return finished_;
}

// A packet: length, frame index, last flag, name and NUL, direction, group, audio length, audio, sum.
void speech_server::receive()
{
    std::vector<unsigned char> p(2048);
    while (!stop_) {
        pollfd w{udp_, POLLIN, 0};
        if (::poll(&w, 1, kPollMs) <= 0) continue;
        const ssize_t n = ::recv(udp_, p.data(), p.size(), 0);
        if (n < 23 || le32(p.data()) != static_cast<uint32_t>(n)) continue;
        ++packets_;
        const bool last = p[8] == 1;
        const std::string name(reinterpret_cast<const char*>(&p[9]), strnlen(reinterpret_cast<const char*>(&p[9]), static_cast<size_t>(n) - 9));
        const size_t at = 10 + name.size();
        if (!last || at + 5 > static_cast<size_t>(n)) continue;
        const std::lock_guard<std::mutex> guard(lock_);
        finished_.insert(name + "," + std::to_string(p[at]) + "," + std::to_string(le32(&p[at + 1])));
    }
}

void speech_server::answer()
{
    while (!stop_) {
        pollfd w{http_, POLLIN, 0};
        if (::poll(&w, 1, kPollMs) <= 0) continue;
        const int client = ::accept(http_, nullptr, nullptr);
        if (client < 0) continue;
        char buffer[2048];
        const ssize_t n = ::recv(client, buffer, sizeof buffer - 1, 0);
        std::string request(buffer, n > 0 ? static_cast<size_t>(n) : 0);
        const size_t key_at = request.find("Key=");
        std::string key = key_at == std::string::npos ? "" : request.substr(key_at + 4);
        key = decoded(key.substr(0, key.find_first_of(" &")));
        bool known = false;
        {
            const std::lock_guard<std::mutex> guard(lock_);
            known = finished_.count(key) != 0;
        }
        const std::string body = known ? "0|" + transcript_ : "1|";
        const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                                  "\r\nConnection: close\r\n\r\n" + body;
        ::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
        ::close(client);
    }
}

}  // namespace platform_sim
