#pragma once
// The measuring half of the route selector. A round sends ten plain 42-byte "TEST" datagrams to
// every probed node's test port, one per tick, counts the "CONF" echoes and their round trips,
// and 50 ticks after the tenth probe turns them into a loss ratio and a mean delay per node.
// Periodic probing starts a round on the first tick and again once the re-probe period has
// passed since a round's last probe; on-demand probing (mode 2) runs one round per taken report.

#include "platform/tick_count.h"
#include "service/foundation/public/UDPSocket.h"
#include "service/protocol/route_select_messages.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvex {

struct route_probe_timing {
    std::chrono::milliseconds tick{30};
    std::chrono::milliseconds reprobe_period{900000};  // periodic mode: from a round's last probe to the next round
    std::function<uint64_t()> clock = platform::tick_count;  // milliseconds, monotonic
};

}  // namespace quorvex

class CRouteProber {
public:
    static constexpr int32_t kOnDemand = 2;     // mode: one round per taken report
    static constexpr int32_t kRelayNode = 1;    // probed, always reported
    static constexpr int32_t kGatewayNode = 2;  // probed, reported only when named
    static constexpr int kProbesPerRound = 10;
    static constexpr int kComputeTick = 59;     // the round's figures are computed on this tick
    static constexpr int kRoundComplete = 60;
    static constexpr int kDatagramSize = 42;

    explicit CRouteProber(quorvex::route_probe_timing timing = {});
    CRouteProber(const CRouteProber&) = delete;
    CRouteProber& operator=(const CRouteProber&) = delete;
    ~CRouteProber();

    // Nodes of other types than 1 and 2 are left out. Only before Start.
    void AddNode(int32_t id, int32_t type, uint32_t ip, uint16_t test_port);

    // Takes the start time and opens the probe socket on an ephemeral port; false when it
    // cannot be opened. Prepares a round in the given mode.
    bool Open(int32_t mode);
    // Starts the tick and receive threads over the opened socket.
    void Start();
    // Ends and joins both threads, then closes the socket. Safe to repeat.
    void Stop();
    bool Running() const { return running_; }

    // The last computed figures of every relay node, and of the gateway node whose id is
    // gateway_node_id when that is 0 or more; by node id. Starts an on-demand round.
    std::map<int32_t, quorvex::route_measurement> TakeReport(int32_t gateway_node_id);

    // One step of the tick thread and of the receive thread. The threads call them; a test may
    // call them itself on an opened prober that was not started.
    void Tick();
    bool ReceiveReply();  // true when a datagram was read, whatever it held

private:
    struct probe_node {
        int32_t id;
        int32_t type;
        uint32_t ip;         // network order
        uint16_t test_port;  // network order
        int32_t index;
        int32_t replies = 0;
        uint16_t answered = 0;  // probe numbers of this round already echoed, one bit each
        int32_t delay_sum = 0;  // ms
        double loss = 0.0;
        int32_t mean_delay = 0;  // ms
    };

    uint32_t elapsed_ms() const;  // since the start time, cut to 32 bits
    void send_probes(int probe_number, uint32_t send_time);
    void record_reply(const char* data, uint32_t ip, uint16_t port);
    void reset_figures();
    void compute_figures();
    void tick_loop();
    void receive_loop();

    const quorvex::route_probe_timing timing_;
    std::unique_ptr<CUDPSocket> socket_;
    int32_t mode_ = 0;
    uint64_t start_ms_ = 0;

    std::mutex measurement_lock_;  // guards the nodes, their figures, the report flag and the round
    std::vector<probe_node> nodes_;
    bool report_taken_ = false;
    int round_ = 0;  // 0-9 probing, 10-58 waiting for echoes, 59 computing, 60 complete
    uint64_t last_probe_ms_ = 0;

    std::mutex tick_lock_;
    std::condition_variable tick_wake_;
    std::atomic<bool> running_{false};
    std::thread tick_thread_;
    std::thread receive_thread_;
};
