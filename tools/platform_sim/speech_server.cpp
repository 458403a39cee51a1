/*
 * Receives voice packets on one polling thread and serves results from an HTTP listener's
 * callback. Datagrams go straight to take(), while stream bytes gather per connection until a
 * whole packet can be cut off for it. take() checks a packet, counts it and, on a last packet,
 * records the group's key, which result() later looks up. The counters and finished groups are
 * shared under lock_; the connection map belongs to the receiver thread and is touched elsewhere
 * only after that thread has been joined.
 */
#include "tools/platform_sim/speech_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace platform_sim {
namespace {

constexpr int kPollMs = 50;
// 4 length + 4 index + 1 flag + 1 NUL + 1 direction + 4 group + 4 audio length + 4 sum = 23.
constexpr size_t kMinPacket = 23;     // an empty name and no audio
constexpr size_t kMaxPacket = 1024;
constexpr size_t kMaxConnections = 64;
constexpr size_t kReadSize = 4096;

int bound(int type, const std::string& address, uint16_t port)
{
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = inet_addr(address.c_str());
    a.sin_port = htons(port);
    // A failed socket() is caught here too: the fd test comes first, so bind() and listen() run
    // only on a real socket.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        (type == SOCK_STREAM && ::listen(fd, 8) != 0)) {
        if (fd >= 0) ::close(fd);
        throw std::runtime_error("speech server cannot bind " + address + ":" + std::to_string(port));
    }
    return fd;
}

// The top byte is widened before its shift because 128 or more shifted by 24 does not fit a signed
// int.
uint32_t le32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

}  // namespace

speech_server::speech_server(const std::string& address, std::string transcript)
    : transcript_(std::move(transcript)),
      udp_(bound(SOCK_DGRAM, address, kUdpPort)),
      tcp_(bound(SOCK_STREAM, address, kTcpPort)),
      results_("speech server", address, kResultPort, [this](const std::string& target) { return result(target); })
{
    // Started last: if a member's constructor throws, no running thread is left behind, which
    // would end the process when its object is destroyed.
    receiver_ = std::thread([this] { receive(); });
}

speech_server::~speech_server()
{
    stop_ = true;
    // The thread notices the stop within one poll interval, and the descriptors must stay open
    // until it has ended.
    receiver_.join();
    for (const auto& stream : streams_) ::close(stream.first);
    ::close(udp_);
    ::close(tcp_);
}

speech_server::counts speech_server::seen() const
{
    const std::lock_guard<std::mutex> guard(lock_);
    return counts_;
}

std::set<std::string> speech_server::finished_groups() const
{
    const std::lock_guard<std::mutex> guard(lock_);
    return finished_;
}

void speech_server::receive()
{
    while (!stop_) {
        std::vector<pollfd> waits{{udp_, POLLIN, 0}, {tcp_, POLLIN, 0}};
        // The list is rebuilt each round, so erasing a stream below cannot disturb the indices,
        // and a connection accepted in this round is first read in the next.
        for (const auto& stream : streams_) waits.push_back({stream.first, POLLIN, 0});
        if (::poll(waits.data(), waits.size(), kPollMs) <= 0) continue;
        if (waits[0].revents != 0) read_datagram();
        if (waits[1].revents != 0) accept_connection();
        for (size_t i = 2; i < waits.size(); ++i) {
            if (waits[i].revents == 0 || read_stream(waits[i].fd)) continue;
            ::close(waits[i].fd);
            streams_.erase(waits[i].fd);
        }
    }
}

void speech_server::read_datagram()
{
    unsigned char packet[kReadSize];
    // The buffer is larger than kMaxPacket, so an oversized datagram still arrives too long and is
    // refused, even when cut to 4096 bytes.
    const ssize_t n = ::recv(udp_, packet, sizeof packet, 0);
    if (n > 0) take(packet, static_cast<size_t>(n), &counts::udp);
}

void speech_server::accept_connection()
{
    const int fd = ::accept4(tcp_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    if (streams_.size() >= kMaxConnections) {
        ::close(fd);
        return;
    }
    streams_[fd];
    const std::lock_guard<std::mutex> guard(lock_);
    ++counts_.connections;
}

// Packets follow each other on the stream, each delimited by its own length; false ends the connection.
bool speech_server::read_stream(int fd)
{
    unsigned char data[kReadSize];
    const ssize_t n = ::recv(fd, data, sizeof data, 0);
    if (n <= 0) return false;
    std::vector<unsigned char>& pending = streams_[fd];
    pending.insert(pending.end(), data, data + n);
    size_t at = 0;
    while (pending.size() - at >= 4) {
        const size_t length = le32(&pending[at]);
        // With such a length the next packet's start is unknown. take() refuses these bytes in
        // every case, which counts them and makes receive() close the connection.
        if (length < kMinPacket || length > kMaxPacket) return take(&pending[at], pending.size() - at, &counts::tcp);
        // The rest has not arrived yet; the partial packet stays in pending for the next read.
        if (pending.size() - at < length) break;
        if (!take(&pending[at], length, &counts::tcp)) return false;
        at += length;
    }
    pending.erase(pending.begin(), pending.begin() + static_cast<long>(at));
    return true;
}

// A packet: length, frame index, last flag, name and NUL, direction, group, audio length, audio, sum.
bool speech_server::take(const unsigned char* p, size_t n, int counts::*transport)
{
    uint32_t sum = 0;
    for (size_t i = 0; n >= kMinPacket && i < n - 4; ++i) sum += p[i];
    // The search stops one byte into where the direction would begin at the latest, so a name
    // without its NUL pushes the offsets too far and fails the check below.
    const size_t name_length = n >= kMinPacket ? strnlen(reinterpret_cast<const char*>(&p[9]), n - kMinPacket + 1) : 0;
    const size_t at = 10 + name_length;  // the direction
    // The tests run left to right, so each offset is known to lie inside the packet before it is
    // read. Name "ab" with 3 audio bytes gives n = 28 and at = 12, and 12 + 9 + 3 = 24 = n - 4.
    const bool whole = n >= kMinPacket && n <= kMaxPacket && le32(p) == n && le32(&p[n - 4]) == sum &&
                       at + 9 <= n - 4 && at + 9 + le32(&p[at + 5]) == n - 4;
    const std::lock_guard<std::mutex> guard(lock_);
    if (!whole) {
        ++counts_.refused;
        return false;
    }
    ++(counts_.*transport);
    if (p[8] == 1) {
        const std::string name(reinterpret_cast<const char*>(&p[9]), name_length);
        finished_.insert(name + "," + std::to_string(p[at]) + "," + std::to_string(le32(&p[at + 1])));
    }
    return true;
}

http_answer speech_server::result(const std::string& target) const
{
    const size_t key_at = target.find("Key=");
    std::string key = key_at == std::string::npos ? "" : target.substr(key_at + 4);
    // Cut at the '&' before decoding, so an encoded '&' inside a name stays part of the key.
    // Without "Key=" the key is empty and matches nothing, as finished keys contain commas.
    key = percent_decoded(key.substr(0, key.find('&')));
    const std::lock_guard<std::mutex> guard(lock_);
    return {200, "text/plain", finished_.count(key) != 0 ? "0|" + transcript_ : "1|"};
}

}  // namespace platform_sim
