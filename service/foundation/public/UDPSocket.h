#pragma once
// One IPv4 UDP socket: bind with buffer sizes, a receive that waits at most 50 ms, two ways of
// sending, close. A datagram that comes from the configured UDP relay starts with a 14-byte
// "proxyrsp" header naming the real sender; receive removes it and reports that sender.

#include <atomic>
#include <cstdint>
#include <string>

class CUDPSocket {
public:
    static constexpr int kReceiveWaitMs = 50;
    static constexpr int kFallbackPort = 3579;  // bound when the port given is out of range
    static constexpr int kRelayHeaderSize = 14;

    CUDPSocket() = default;
    CUDPSocket(const CUDPSocket&) = delete;
    CUDPSocket& operator=(const CUDPSocket&) = delete;
    virtual ~CUDPSocket();

    // Port in host order, 0 for one of the system's choice; an empty local address binds every address.
    bool Init(int port, int receive_buffer_size, int send_buffer_size, const std::string& local_address);

    // One datagram of at most capacity bytes, its sender in network order; -1 when none came within
    // 50 ms or the receive failed. A null data makes a buffer of capacity bytes for the caller
    // (array delete), freed again on failure.
    int receive(char*& data, int capacity, uint32_t& ip, uint16_t& port);
    // Waits up to timeout_ms for a datagram to read; false at once when the socket is not open.
    bool wait_readable(int timeout_ms) const;

    // To a dotted address and a port in host order; false for an empty address or a bad port.
    bool send_to(int port, const void* data, int length, const std::string& address);
    // To an address and port in network order.
    bool send_to(uint32_t ip, uint16_t port, const void* data, int length);

    void close();

    // The relay whose headers are believed, network order; 0, 0 (the default) believes none.
    void set_relay(uint32_t ip, uint16_t port);

    int local_port() const;  // host order, 0 when not bound
    int handle() const { return fd_; }  // -1 when not bound; for a thread that waits on many sockets
    int receive_failures() const { return failures_; }

private:
    int strip_relay_header(char* data, int length, uint32_t& ip, uint16_t& port) const;

    int failures_ = 0;  // consecutive failed receives
    int fd_ = -1;
    int port_ = 0;
    int receive_buffer_size_ = 0;
    int send_buffer_size_ = 0;
    std::string local_address_;
    std::atomic<uint64_t> relay_{0};  // address << 16 | port
};
