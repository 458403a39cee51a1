#pragma once
// One call's capture: its probe timing, its counters and sums, and its figures once talking ended.
// The transport threads, the engine's workers and its SR timer share it; each group of values has its
// own lock or is atomic.

#include "service/media/capture/capture_statistics.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <random>
#include <vector>

namespace quorvex {

struct capture_rr_record {
    int64_t sr_send = 0;     // echoed by the peer
    int64_t rr_arrival = 0;  // local
    int64_t peer_delay = 0;  // between the peer's receiving the SR and sending the RR
};

class CCaptureSession {
public:
    using packet_sink = std::function<void(const char*, int)>;
    static constexpr int kSrSize = 16;
    static constexpr int kProbeBytes = 24;      // average probe size in the interval rule
    static constexpr int kPacketOverheadBits = 464;
    static constexpr int kCountedPacketBytes = 124;

    CCaptureSession(capture_identity id, uint32_t report_ip, uint16_t report_port, packet_sink sink, int64_t created);

    // Session bandwidth (packet size * 8 + 464) / duration kbit/s, probes 5 % of it.
    void init_bandwidth();
    // ms until the next SR: at least first_min the first time, later_min afterwards, times 0.5 .. 1.4.
    int next_sr_interval(int first_min, int later_min);

    // The SR with its send time; the bytes are the probe on the wire.
    const char* sr_packet(int64_t send_time);

    void push_arrival(int64_t t);
    std::vector<int64_t> take_arrivals();
    void clear_arrivals();

    const capture_identity id;
    const uint32_t report_ip;   // network order
    const uint16_t report_port;  // network order
    const packet_sink sink;
    const int64_t created;

    int members = 1;
    int senders = 1;
    double session_bandwidth = 0;  // kbit/s
    double probe_bandwidth = 0;
    bool first_interval = true;

    std::atomic<bool> held{false};
    int64_t hold_start = 0;  // under hold_mutex
    int64_t total_hold = 0;
    std::mutex hold_mutex;

    std::atomic<int64_t> sent_bytes{0};
    std::atomic<int64_t> received_bytes{0};
    std::atomic<int64_t> first_send{0};
    std::atomic<int64_t> first_receive{0};
    std::atomic<bool> first_send_pending{true};
    std::atomic<bool> first_receive_pending{true};

    std::mutex rtt_mutex;
    int64_t rtt_sum = 0;
    int64_t rtt_count = 0;

    std::mutex jitter_mutex;
    int64_t jitter_sum = 0;
    int64_t jitter_count = 0;
    int64_t last_arrival = -1;  // under jitter_mutex: chains intervals across batches; -1 after a hold

    capture_results results;

    std::atomic<bool> talking{true};
    std::atomic<bool> rr_done{false};
    std::atomic<bool> rtp_done{false};
    std::atomic<bool> report_sent{false};
    std::atomic<bool> timer_stopped{true};
    int64_t next_sr_due = 0;  // under the engine's timer lock; 0 when no SR is armed

private:
    std::mutex arrival_mutex_;
    std::deque<int64_t> arrivals_;
    std::minstd_rand random_;
    char sr_[kSrSize] = {};
};

}  // namespace quorvex
