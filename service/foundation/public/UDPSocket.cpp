/*
 * Wraps one UDP descriptor that Init creates, sizes and binds, and that close gives back. Received
 * data goes from recvfrom through strip_relay_header, which swaps the relay's address for the real
 * sender's when the datagram came from the configured relay. Both send_to forms build an address
 * and end in send_datagram. fd_ at -1 marks the closed state, in which receiving sleeps briefly
 * and returns -1. The relay is held as one atomic number, so its address and port change together.
 */
#include "service/foundation/public/UDPSocket.h"

#include "service/foundation/Logging.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/time.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr char kRelayMagic[] = "proxyrsp";
// Leaves out the literal's terminating zero, which is not part of the header.
constexpr int kRelayMagicSize = 8;
constexpr int kFailuresBeforePause = 30;
constexpr auto kFailurePause = std::chrono::milliseconds(500);

// Packs both into 48 bits, in the byte order given: address 0x0A000001 and port 0x1234 give
// 0x0A0000011234. The result is 0 only when both are 0, which is how "no relay" is recognised.
uint64_t relay_key(uint32_t ip, uint16_t port) { return (uint64_t{ip} << 16) | port; }

bool send_datagram(int fd, const sockaddr_in& to, const void* data, int length)
{
    // A negative length would become a huge size_t in the cast below.
    if (length < 0) return false;
    return ::sendto(fd, data, static_cast<size_t>(length), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) >= 0;
}

}  // namespace

CUDPSocket::~CUDPSocket() { close(); }

bool CUDPSocket::Init(int port, int receive_buffer_size, int send_buffer_size, const std::string& local_address)
{
    // Lets Init be called again on an open socket without leaking its descriptor.
    close();
    port_ = (port < 0 || port > 65535) ? kFallbackPort : port;
    receive_buffer_size_ = receive_buffer_size;
    send_buffer_size_ = send_buffer_size;
    local_address_ = local_address;

    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return false;
    // Address reuse only for a named port: with it, Linux may hand one ephemeral port to two sockets.
    const int on = 1;
    if (port_ != 0) ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);

    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<uint16_t>(port_));
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    const bool address_ok = local_address_.empty() || ::inet_pton(AF_INET, local_address_.c_str(), &local.sin_addr) == 1;
    if (!address_ok || ::bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        // inet_pton reports malformed text by returning 0 without setting errno, so a code is
        // supplied here. errno is saved before logging and closing can change it.
        const int error = address_ok ? errno : EINVAL;
        LOG_INFO << "udpsocket" << " udp Init() step 1 fail.getlasterror=" << error;
        close();
        return false;
    }
    if (::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer_size_, sizeof receive_buffer_size_) != 0 ||
        ::setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &send_buffer_size_, sizeof send_buffer_size_) != 0) {
        close();
        return false;
    }
    // The receive's wait lives on the socket, so that one call both waits and reads.
    timeval wait{};
    // 50 ms is 50000 microseconds; tv_usec must stay below 1000000, so a wait of a second or more
    // would need tv_sec.
    wait.tv_usec = kReceiveWaitMs * 1000;
    if (::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait) != 0) {
        close();
        return false;
    }
    return true;
}

bool CUDPSocket::wait_readable(int timeout_ms) const
{
    if (fd_ < 0) {
        // Keeps a loop around this call from spinning while there is no socket: a time-out of 20
        // sleeps 20 ms, one of 5000 sleeps 50 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(timeout_ms, kReceiveWaitMs)));
        return false;
    }
    pollfd entry{fd_, POLLIN, 0};
    // An error on the socket also makes poll return above 0, so true can still be followed by a
    // failed receive.
    return ::poll(&entry, 1, timeout_ms) > 0;
}

int CUDPSocket::receive(char*& data, int capacity, uint32_t& ip, uint16_t& port)
{
    if (capacity <= 0) return -1;
    if (fd_ < 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kReceiveWaitMs));  // as a wait with nothing to read
        return -1;
    }
    // Remembers who owns the buffer: on failure only one allocated here is freed, and a caller's
    // own is left alone.
    const bool made_here = data == nullptr;
    if (made_here) data = new char[capacity];
    sockaddr_in from{};
    socklen_t from_size = sizeof from;
    // A datagram longer than capacity is cut to it and the rest is lost. An empty datagram gives
    // 0, which is a success.
    const ssize_t n = ::recvfrom(fd_, data, static_cast<size_t>(capacity), 0, reinterpret_cast<sockaddr*>(&from), &from_size);
    if (n < 0) {
        // Only a real failure counts: the wait running out, or a signal, is no fault of the socket.
        const bool waited = errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        // The first 30 real failures in a row return at once; from the 31st on each one sleeps 500
        // ms, so that a broken socket does not keep a thread busy. A wait that runs out neither
        // counts nor resets the count.
        if (!waited && ++failures_ > kFailuresBeforePause) std::this_thread::sleep_for(kFailurePause);
        if (made_here) {
            delete[] data;
            data = nullptr;
        }
        return -1;
    }
    failures_ = 0;
    ip = from.sin_addr.s_addr;
    port = from.sin_port;
    return strip_relay_header(data, static_cast<int>(n), ip, port);
}

int CUDPSocket::strip_relay_header(char* data, int length, uint32_t& ip, uint16_t& port) const
{
    // Loaded once, so both tests below see the same relay even if set_relay runs meanwhile.
    const uint64_t relay = relay_.load();
    if (relay == 0 || relay != relay_key(ip, port)) return length;
    // The header is 8 bytes of magic, 4 of address and 2 of port. A datagram of exactly 14 bytes
    // carries no payload and is passed on unchanged.
    if (length <= kRelayHeaderSize || std::memcmp(data, kRelayMagic, kRelayMagicSize) != 0) return length;
    std::memcpy(&ip, data + kRelayMagicSize, sizeof ip);
    std::memcpy(&port, data + kRelayMagicSize + sizeof ip, sizeof port);
    // The two ranges can overlap, hence memmove: of 114 bytes the last 100 move to the front, and
    // 100 is returned.
    std::memmove(data, data + kRelayHeaderSize, static_cast<size_t>(length - kRelayHeaderSize));
    return length - kRelayHeaderSize;
}

bool CUDPSocket::send_to(int port, const void* data, int length, const std::string& address)
{
    if (address.empty() || port < 0 || port > 65535) return false;
    // Null data counts as sent although nothing goes out; a bad port or an empty address has
    // already failed by then.
    if (!data) return true;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    if (::inet_pton(AF_INET, address.c_str(), &to.sin_addr) != 1) return false;
    return send_datagram(fd_, to, data, length);
}

bool CUDPSocket::send_to(uint32_t ip, uint16_t port, const void* data, int length)
{
    if (!data) return true;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    // No htons here: address and port are already in network order, so the pair that receive
    // reports can be passed straight back.
    to.sin_port = port;
    to.sin_addr.s_addr = ip;
    return send_datagram(fd_, to, data, length);
}

void CUDPSocket::close()
{
    if (fd_ >= 0) ::close(fd_);
    // Makes a second close harmless, as when the destructor runs after an explicit one.
    fd_ = -1;
}

void CUDPSocket::set_relay(uint32_t ip, uint16_t port) { relay_.store(relay_key(ip, port)); }

int CUDPSocket::local_port() const
{
    // Asks the system rather than reading port_, which stays 0 when the system chose the port.
    sockaddr_in local{};
    socklen_t size = sizeof local;
    if (fd_ < 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &size) != 0) return 0;
    return ntohs(local.sin_port);
}
