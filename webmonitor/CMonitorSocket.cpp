/*
 * Carries length-prefixed frames over one blocking TCP socket. Connect makes the socket
 * non-blocking just long enough to put a limit on the handshake; after that Send and ReceiveFrame
 * loop over partial transfers and interrupted calls. Reading also stops on a wake-up descriptor,
 * so that another thread can end a wait. A failed Send or read may leave the stream in the middle
 * of a frame, so the connection has to be replaced with Reset, not used further.
 */
#include "webmonitor/CMonitorSocket.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vigilox {

std::string EncodeFrame(const std::string& payload)
{
    const auto size = static_cast<uint32_t>(payload.size());
    std::string frame(4, '\0');
    // Lowest byte first: 300 bytes, 0x12C, give 2C 01 00 00.
    for (int i = 0; i < 4; ++i) frame[i] = static_cast<char>((size >> (8 * i)) & 0xFF);
    return frame + payload;
}

CMonitorSocket::CMonitorSocket() { Create(); }

CMonitorSocket::~CMonitorSocket() { close_socket(); }

bool CMonitorSocket::Create()
{
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    connected_ = false;
    return fd_ >= 0;
}

bool CMonitorSocket::Connect(const std::string& address, int port, std::chrono::milliseconds limit)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    if (fd_ < 0 || ::inet_pton(AF_INET, address.c_str(), &to.sin_addr) != 1) return false;
    // Without a limit of our own a peer that never answers holds the caller until the system gives
    // up, minutes later.
    const int flags = ::fcntl(fd_, F_GETFL);
    // The old flags must come back after the handshake, or Send would take a full send buffer
    // (EAGAIN) for a broken connection.
    connected_ = flags >= 0 && ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK) == 0 &&
                 (::connect(fd_, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0 ||
                  (errno == EINPROGRESS && finish_connect(limit))) &&
                 ::fcntl(fd_, F_SETFL, flags) == 0;
    if (!connected_) Reset();
    return connected_;
}

bool CMonitorSocket::finish_connect(std::chrono::milliseconds limit)
{
    const auto deadline = clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
        if (left <= 0) return false;
        pollfd writable{fd_, POLLOUT, 0};
        const int ready = ::poll(&writable, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return false;
        if (ready == 0) continue;  // the deadline is checked above
        // A refused connection makes the socket writable too; the pending error tells the two
        // apart.
        int error = 0;
        socklen_t size = sizeof error;
        return ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
    }
}

bool CMonitorSocket::Send(const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        // Without MSG_NOSIGNAL, writing to a connection the peer has closed could end the process
        // with SIGPIPE.
        const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

bool CMonitorSocket::read_exactly(char* data, size_t size, std::optional<clock::time_point> deadline, int wake_fd)
{
    size_t got = 0;
    while (got < size) {
        int wait_ms = -1;
        if (deadline) {
            // The deadline is a fixed point in time, so a peer that sends byte by byte does not
            // extend it.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - clock::now()).count();
            if (left <= 0) return false;
            wait_ms = static_cast<int>(left);
        }
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_fd, POLLIN, 0}};
        const int ready = ::poll(fds, wake_fd >= 0 ? 2 : 1, wait_ms);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return false;
        if (ready == 0) continue;  // the deadline is checked above
        // Looked at before the data, so that a wake-up wins even when bytes are waiting.
        if (wake_fd >= 0 && fds[1].revents) return false;
        const ssize_t n = ::recv(fd_, data + got, size - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

int CMonitorSocket::ReceiveFrame(std::vector<char>& buffer, std::optional<clock::time_point> deadline, int wake_fd)
{
    unsigned char header[4];
    if (!read_exactly(reinterpret_cast<char*>(header), sizeof header, deadline, wake_fd)) return kFailed;
    const uint32_t length = header[0] | header[1] << 8 | header[2] << 16 | static_cast<uint32_t>(header[3]) << 24;
    if (length == 0) return kEmptyFrame;
    // Refused before the buffer grows. The payload stays unread, and a further read would take its
    // first bytes for a length.
    if (length > kMaxFrameBytes) return kFailed;
    // One byte more than the payload keeps the closing zero: a payload of 1024 grows a buffer of
    // 1024 to 1025.
    if (buffer.size() <= length) buffer.resize(length + 1);
    std::fill(buffer.begin(), buffer.end(), '\0');
    if (!read_exactly(buffer.data(), length, deadline, wake_fd)) return kFailed;
    return static_cast<int>(length);
}

bool CMonitorSocket::Reset()
{
    close_socket();
    return Create();
}

void CMonitorSocket::close_socket()
{
    // Makes a second call harmless, as when the destructor follows a Reset whose Create failed.
    if (fd_ < 0) return;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    fd_ = -1;
    connected_ = false;
}

}  // namespace vigilox
