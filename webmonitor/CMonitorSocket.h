#pragma once
// One TCP client socket to the monitor centre or the monitor server, and the length-prefixed frames
// both speak: a 32-bit little-endian length, then that many bytes of XML.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vigilox {

// A peer cannot make us allocate more than this for one frame: the connection is dropped instead.
constexpr uint32_t kMaxFrameBytes = 16u << 20;

// The four length bytes followed by the payload.
std::string EncodeFrame(const std::string& payload);

class CMonitorSocket {
public:
    using clock = std::chrono::steady_clock;

    // Results of ReceiveFrame besides a frame's length.
    static constexpr int kEmptyFrame = 0;  // a keep-alive
    static constexpr int kFailed = -1;     // closed, an error, a passed deadline, a wake-up or an oversized frame

    CMonitorSocket();
    ~CMonitorSocket();
    CMonitorSocket(const CMonitorSocket&) = delete;
    CMonitorSocket& operator=(const CMonitorSocket&) = delete;

    bool Create();
    // A dotted IPv4 address only: names are not resolved. A peer that has not accepted within `limit`
    // counts as refused; any failure leaves a fresh socket, so that the next Connect can start anew.
    bool Connect(const std::string& address, int port, std::chrono::milliseconds limit);
    // The whole buffer, or false.
    bool Send(const std::string& bytes);
    // Reads one frame's payload into buffer (followed by a zero byte) and returns its length, or one
    // of the results above. Waits until the deadline, for ever without one, and gives up at once when
    // wake_fd becomes readable.
    int ReceiveFrame(std::vector<char>& buffer, std::optional<clock::time_point> deadline = std::nullopt,
                     int wake_fd = -1);
    // Closes the connection and opens a fresh socket.
    bool Reset();
    bool connected() const { return connected_; }

private:
    bool finish_connect(std::chrono::milliseconds limit);
    bool read_exactly(char* data, size_t size, std::optional<clock::time_point> deadline, int wake_fd);
    void close_socket();

    int fd_ = -1;
    bool connected_ = false;
};

}  // namespace vigilox
