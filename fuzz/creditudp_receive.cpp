// Any bytes as what two peers send a reliable-UDP socket on loopback: data packets with ids of the
// input's choosing, acks, resets, keep-alives and junk, with the socket's clock moved between them
// so that records expire. Each input ends with a settling packet from a third peer, which the
// receiver takes in order after the rest. Every payload handed on must be one that a peer sent.

#include "fuzz/check.h"
#include "fuzz/isolate.h"
#include "fuzz/quiet_log.h"
#include "service/foundation/public/CreditUDP.h"
#include "service/foundation/public/TransportKey.h"
#include "service/foundation/public/UDPSocket.h"

#include <arpa/inet.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>

namespace {

using namespace CreditUDP;

const uint32_t kLoopback = htonl(INADDR_LOOPBACK);
constexpr uint64_t kClockStep = 250;  // ms per unit of a clock move: 60 units pass the idle time
const std::string kSettle = "settle";

std::atomic<uint64_t> g_now{1000000};

class peer {
public:
    explicit peer(const CRijndael& cipher) : cipher_(cipher) { socket_.Init(0, 1 << 16, 1 << 16, "127.0.0.1"); }

    uint16_t port() const { return htons(static_cast<uint16_t>(socket_.local_port())); }

    void send(uint16_t to, int32_t kind, int32_t id, const std::string& body)
    {
        header h;
        h.id = id;
        h.kind = kind;
        h.max_sends = 10;
        h.dest_ip = kLoopback;
        h.dest_port = to;
        h.length = static_cast<int32_t>(body.size());
        char out[kBufferSize];
        raw(to, std::string(out, static_cast<size_t>(seal(cipher_, h, body.data(), h.length, out))));
    }
    void raw(uint16_t to, const std::string& bytes)
    {
        socket_.send_to(kLoopback, to, bytes.data(), static_cast<int>(bytes.size()));
    }
    // Acks and keep-alives from the socket must not fill the buffer.
    void drain()
    {
        char buffer[kBufferSize];
        while (socket_.wait_readable(0)) {
            char* data = buffer;
            uint32_t ip = 0;
            uint16_t port = 0;
            if (socket_.receive(data, sizeof buffer, ip, port) < 0) return;
        }
    }

private:
    const CRijndael& cipher_;
    CUDPSocket socket_;
};

struct bench {
    CRijndael cipher;
    std::unique_ptr<CCreditUDP> socket;
    std::unique_ptr<peer> peers[2];
    std::unique_ptr<peer> settler;
    uint16_t port = 0;

    bench()
    {
        const quorvex::transport_key key = quorvex::default_transport_key();
        cipher.MakeKey(key.data(), static_cast<int>(key.size()));
        options o;
        o.clock = [] { return g_now.load(); };
        o.times.longest_sleep = 5;
        o.times.receive_wait = 5000;
        o.send_queue_limit = 64;
        socket = std::make_unique<CCreditUDP>(key, o);
        fuzz_check(socket->open(0, 1 << 16, 1 << 16, true, true, "127.0.0.1"), "the socket opens");
        port = htons(static_cast<uint16_t>(socket->local_port()));
        for (auto& p : peers) p = std::make_unique<peer>(cipher);
        settler = std::make_unique<peer>(cipher);
    }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_isolate::network_to_loopback();
    silence_log();
    return 0;
}

// Records of three bytes: an operation, an id or length, and a peer; data carries that many bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bench b;
    std::set<std::string> sent;
    for (size_t at = 0; at + 3 <= size;) {
        const uint8_t op = data[at], value = data[at + 1];
        peer& from = *b.peers[data[at + 2] & 1];
        at += 3;
        switch (op % 7) {
        case 0: {
            const size_t length = std::min<size_t>(value & 0x3f, size - at);
            const std::string body(reinterpret_cast<const char*>(data + at), length);
            at += length;
            sent.insert(body);
            from.send(b.port, kind_data, static_cast<int8_t>(value >> 6 | op >> 3), body);
            break;
        }
        case 1: from.send(b.port, kind_ack, value % 8, std::string()); break;
        case 2: from.send(b.port, kind_reset, 0, std::string(kResetBodySize, '\0')); break;
        case 3: from.raw(b.port, std::string(kKeepAlive, kKeepAliveSize)); break;
        case 4: {
            const size_t length = std::min<size_t>(value, size - at);
            from.raw(b.port, std::string(reinterpret_cast<const char*>(data + at), length));
            at += length;
            break;
        }
        case 5: g_now += kClockStep * value; break;
        default: b.socket->send(kLoopback, from.port(), "to the peer", 11, value % 4); break;
        }
    }

    // A fresh record for the settler, so that its packet is never taken for a repeat.
    b.settler->send(b.port, kind_reset, 0, std::string(kResetBodySize, '\0'));
    b.settler->send(b.port, kind_data, 0, kSettle);
    for (;;) {
        char* payload = nullptr;
        uint32_t ip = 0;
        uint16_t port = 0;
        const int length = b.socket->receive(payload, ip, port);
        fuzz_check(length >= 0, "the settling packet arrives");
        const std::string got = payload ? std::string(payload, static_cast<size_t>(length)) : std::string();
        delete[] payload;
        if (port == b.settler->port() && got == kSettle) break;
        fuzz_check(ip == kLoopback && (port == b.peers[0]->port() || port == b.peers[1]->port()),
                   "a payload comes from a peer");
        fuzz_check(sent.count(got) == 1, "a payload is one that was sent");
    }
    for (auto& p : b.peers) p->drain();
    b.settler->drain();
    return 0;
}
