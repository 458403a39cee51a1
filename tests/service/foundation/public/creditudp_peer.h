#pragma once
// Test doubles for the reliable UDP: a clock the test moves, and a raw peer that speaks the
// datagram format by hand so that it can forge, withhold and inspect packets.

#include "service/foundation/public/CreditUDP.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

namespace creditudp_test {

const quorvex::transport_key kTestKey = {0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x07, 0x18,
                                         0x29, 0x3A, 0x4B, 0x5C, 0x6D, 0x7E, 0x8F, 0x90};
const uint32_t kLoopback = htonl(INADDR_LOOPBACK);

class manual_clock {
public:
    uint64_t now() const { return now_.load(); }
    void advance(uint64_t ms) { now_ += ms; }

private:
    std::atomic<uint64_t> now_{1000000};
};

// The timings of the real socket on a clock that only the test moves, with short real waits.
inline CreditUDP::options options_on(manual_clock& clock)
{
    CreditUDP::options o;
    o.clock = [&clock] { return clock.now(); };
    o.times.longest_sleep = 5;
    o.times.receive_wait = 2000;
    return o;
}

struct datagram {
    int size = -1;  // -1: nothing came
    std::string raw;
    CreditUDP::header head;
    std::string payload;
    bool opened = false;  // a packet that deciphered; false for keep-alives and junk
    uint32_t ip = 0;
    uint16_t port = 0;
};

class raw_peer {
public:
    raw_peer()
    {
        socket_.Init(0, 1 << 16, 1 << 16, "127.0.0.1");
        cipher_.MakeKey(kTestKey.data(), static_cast<int>(kTestKey.size()));
    }
    ~raw_peer() { socket_.close(); }

    uint16_t port() const { return htons(static_cast<uint16_t>(socket_.local_port())); }

    void send_raw(uint16_t to_port, const std::string& bytes)
    {
        socket_.send_to(kLoopback, to_port, bytes.data(), static_cast<int>(bytes.size()));
    }

    std::string seal(const CreditUDP::header& h, const std::string& body) const
    {
        char buffer[CreditUDP::kBufferSize];
        const int size = CreditUDP::seal(cipher_, h, body.data(), static_cast<int>(body.size()), buffer);
        return std::string(buffer, static_cast<size_t>(size));
    }

    void send_data(uint16_t to_port, int32_t id, const std::string& payload, int32_t max_sends = 10)
    {
        CreditUDP::header h;
        h.id = id;
        h.kind = CreditUDP::kind_data;
        h.max_sends = max_sends;
        h.dest_ip = kLoopback;
        h.dest_port = to_port;
        h.length = static_cast<int32_t>(payload.size());
        send_raw(to_port, seal(h, payload));
    }

    void send_kind(uint16_t to_port, int32_t kind, int32_t id)
    {
        CreditUDP::header h;
        h.id = id;
        h.kind = kind;
        h.dest_ip = kLoopback;
        h.dest_port = to_port;
        send_raw(to_port, seal(h, kind == CreditUDP::kind_reset ? std::string(CreditUDP::kResetBodySize, '\0') : ""));
    }

    // The next datagram within the time given.
    datagram next(std::chrono::milliseconds within = std::chrono::milliseconds(3000))
    {
        datagram d;
        const auto deadline = std::chrono::steady_clock::now() + within;
        char buffer[CreditUDP::kBufferSize];
        while (d.size < 0 && std::chrono::steady_clock::now() < deadline) {
            char* data = buffer;
            d.size = socket_.receive(data, sizeof buffer, d.ip, d.port);
        }
        if (d.size < 0) return d;
        d.raw.assign(buffer, static_cast<size_t>(d.size));
        const char* payload = nullptr;
        d.opened = CreditUDP::unseal(cipher_, buffer, d.size, d.head, payload);
        if (d.opened) d.payload.assign(payload, static_cast<size_t>(d.head.length));
        return d;
    }

    // True when nothing arrives for a little while: for steps that must send nothing.
    bool quiet() { return next(std::chrono::milliseconds(60)).size < 0; }

private:
    CUDPSocket socket_;
    CRijndael cipher_;
};

// One received payload of a CCreditUDP.
struct delivery {
    int length = -1;
    std::string bytes;
    uint32_t ip = 0;
    uint16_t port = 0;
};

inline delivery receive_from(CCreditUDP& socket)
{
    delivery d;
    char* data = nullptr;
    d.length = socket.receive(data, d.ip, d.port);
    if (data) d.bytes.assign(data, static_cast<size_t>(d.length));
    delete[] data;
    return d;
}

}  // namespace creditudp_test
