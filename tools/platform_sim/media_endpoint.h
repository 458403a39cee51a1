#pragma once
// A media gateway's UDP port as the agent sees it: LAN probes (plain heart-beat datagrams) are
// answered with the 12-byte heart-beat response. RTP is echoed to its sender, or, with a tone set,
// answered packet for packet with the caller's voice: a sine tone in G.711 A-law.

#include "service/foundation/public/UDPSocket.h"
#include "tools/platform_sim/role.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace platform_sim {

class media_endpoint {
public:
    struct counts {
        int probes = 0;
        int rtp = 0;
        int other = 0;
    };
    // When an RTP packet arrived, and the time its header claims.
    struct rtp_arrival {
        std::chrono::steady_clock::time_point at;
        uint32_t timestamp = 0;
        uint16_t sequence = 0;
    };

    // Binds address:port (host order); throws std::runtime_error when it cannot.
    media_endpoint(std::string name, const std::string& address, uint16_t port);
    ~media_endpoint();
    media_endpoint(const media_endpoint&) = delete;
    media_endpoint& operator=(const media_endpoint&) = delete;

    const std::string& address() const { return address_; }
    uint32_t ip() const { return ip_; }      // network order
    uint16_t port() const { return port_; }  // host order

    counts seen() const;
    // The most recent second of the A-law voice that reached this port in RTP, decoded, oldest first.
    std::vector<int16_t> heard() const;
    // The RTP packets that arrived at or after `from`, of the last minute's, oldest first.
    std::vector<rtp_arrival> arrivals_since(std::chrono::steady_clock::time_point from) const;
    // Waits until the counts satisfy the test, or the time-out passes; the counts then.
    counts wait_until(const std::function<bool(const counts&)>& done, std::chrono::milliseconds timeout);

    // Off: probes go unanswered, as from a gateway that the agent's LAN cannot reach.
    void answer_probes(bool on) { answer_probes_ = on; }

    void set_line_sink(line_sink sink);
    // The caller's tone in Hz; 0 echoes. Set before the call's media starts.
    void set_tone(int hz) { tone_hz_ = hz; }
    // The caller's voice as 8 kHz samples, played in a loop in place of the tone. Set before the call's media starts.
    void set_voice(std::vector<int16_t> samples) { voice_ = std::move(samples); }

private:
    void run();
    void handle(const char* data, int length, uint32_t ip, uint16_t port);
    void print(const std::string& line);
    void send_tone(const char* data, int length, uint32_t ip, uint16_t port);
    void keep_heard(const char* data, int length);

    const std::string name_;
    const std::string address_;
    const uint32_t ip_;
    const uint16_t port_;
    CUDPSocket socket_;
    std::atomic<bool> answer_probes_{true};
    std::atomic<bool> stop_{false};
    std::atomic<int> tone_hz_{0};
    uint64_t tone_samples_ = 0;  // receive thread only
    std::vector<int16_t> voice_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    counts counts_;
    std::set<std::pair<uint32_t, uint16_t>> rtp_senders_;  // each printed once
    std::vector<int16_t> heard_;                             // a ring of the last second
    size_t heard_next_ = 0;
    std::vector<rtp_arrival> arrivals_;  // trimmed to the last minute's when it grows past that
    line_sink sink_;
    std::thread thread_;
};

}  // namespace platform_sim
