/*
 * Measures loss and delay to a set of nodes with UDP echoes, using two threads over one socket.
 * The tick thread steps the state held in round_ from probing through waiting to computing, while
 * the receive thread credits each echo to its node. Both meet TakeReport under measurement_lock_.
 * AddNode and Open come before Start; Stop joins the threads and only then releases the socket.
 */
#include "service/foundation/messaging/routeSelector/RouteProber.h"

#include "platform/crash_dump.h"
#include "service/foundation/byte_order.h"

#include <cstring>

namespace {

using quorvex::get_le32;
using quorvex::put_le32;

constexpr char kProbeTag[] = "TEST";
constexpr char kReplyTag[] = "CONF";
constexpr size_t kTagSize = 4;
constexpr size_t kSequenceOffset = 4;
constexpr size_t kTimeOffset = 8;
constexpr int kReceiveBufferSize = 2048;
constexpr int kSocketBufferSize = 30000;
// A double, so that the loss comes out as a fraction: 7 replies give 0.3, where integer division
// would give 0.
constexpr double kProbes = CRouteProber::kProbesPerRound;

bool is_reply(const char* data, int length)
{
    // The length is tested first, so the tag is compared only within bytes that were received.
    return length == CRouteProber::kDatagramSize && std::memcmp(data, kReplyTag, kTagSize) == 0;
}

}  // namespace

CRouteProber::CRouteProber(quorvex::route_probe_timing timing) : timing_(std::move(timing)) {}

CRouteProber::~CRouteProber() { Stop(); }

void CRouteProber::AddNode(int32_t id, int32_t type, uint32_t ip, uint16_t test_port)
{
    if (type != kRelayNode && type != kGatewayNode) return;
    const std::lock_guard<std::mutex> hold(measurement_lock_);
    // The index is the node's position in nodes_ and travels in its probes. It stays valid because
    // nodes are never removed or reordered.
    probe_node node{id, type, ip, test_port, static_cast<int32_t>(nodes_.size())};
    nodes_.push_back(node);
}

bool CRouteProber::Open(int32_t mode)
{
    start_ms_ = timing_.clock();
    socket_ = std::make_unique<CUDPSocket>();
    if (!socket_->Init(0, kSocketBufferSize, kSocketBufferSize, "0.0.0.0")) {
        socket_.reset();
        return false;
    }
    mode_ = mode;
    const std::lock_guard<std::mutex> hold(measurement_lock_);
    report_taken_ = false;
    round_ = 0;
    return true;
}

void CRouteProber::Start()
{
    // Set before the threads exist, or their loops could find it false and end at once.
    running_ = true;
    tick_thread_ = std::thread([this] { tick_loop(); });
    receive_thread_ = std::thread([this] { receive_loop(); });
}

void CRouteProber::Stop()
{
    {
        // Changing the flag under tick_lock_ keeps the tick thread from missing the wake-up
        // between its test and its sleep.
        const std::lock_guard<std::mutex> hold(tick_lock_);
        running_ = false;
        tick_wake_.notify_all();
    }
    if (tick_thread_.joinable()) tick_thread_.join();
    // The receive thread uses socket_, so it is joined before the socket is closed; it ends once
    // its current receive returns.
    if (receive_thread_.joinable()) receive_thread_.join();
    if (socket_) {
        socket_->close();
        socket_.reset();
    }
}

std::map<int32_t, quorvex::route_measurement> CRouteProber::TakeReport(int32_t gateway_node_id)
{
    std::map<int32_t, quorvex::route_measurement> report;
    const std::lock_guard<std::mutex> hold(measurement_lock_);
    for (const probe_node& node : nodes_) {
        if (node.type == kGatewayNode && (gateway_node_id < 0 || gateway_node_id != node.id)) continue;
        // Reported nodes that share an id share one slot, and the last one added wins.
        quorvex::route_measurement& m = report[node.id];
        m = quorvex::route_measurement();
        m.id = node.id;
        m.Type = node.type;
        m.lossRate = node.loss;
        m.meanDelay = node.mean_delay;
    }
    report_taken_ = true;
    return report;
}

void CRouteProber::Tick()
{
    const std::lock_guard<std::mutex> hold(measurement_lock_);
    // On demand, nothing happens until a report is taken. The flag stays set during the round and
    // is cleared on the tick after its completion, so a report taken mid-round asks for no further
    // round.
    if (mode_ == kOnDemand && !report_taken_) return;
    if (round_ >= kRoundComplete) {
        if (mode_ == kOnDemand) {
            report_taken_ = false;
            reset_figures();
            round_ = 0;
            return;
        }
        if (timing_.clock() - last_probe_ms_ < static_cast<uint64_t>(timing_.reprobe_period.count())) return;
        reset_figures();
        // There is no return here: the same tick goes on to send probe 0 of the new round.
        round_ = 0;
    }
    // With the default 30 ms tick, the last probe's echo has 50 ticks, or 1500 ms, to arrive.
    if (round_ == kComputeTick) {
        compute_figures();
        round_ = kRoundComplete;
        return;
    }
    if (round_ < kProbesPerRound) {
        const uint64_t now = timing_.clock();
        last_probe_ms_ = now;
        send_probes(round_, static_cast<uint32_t>(now - start_ms_));
    }
    // Steps 10 to 58 do nothing but count, which is the wait for late echoes.
    ++round_;
}

bool CRouteProber::ReceiveReply()
{
    char buffer[kReceiveBufferSize];
    char* data = buffer;
    uint32_t ip = 0;
    uint16_t port = 0;
    const int length = socket_->receive(data, kReceiveBufferSize, ip, port);
    if (length < 0) return false;
    if (is_reply(data, length)) record_reply(data, ip, port);
    return true;
}

uint32_t CRouteProber::elapsed_ms() const { return static_cast<uint32_t>(timing_.clock() - start_ms_); }

void CRouteProber::send_probes(int probe_number, uint32_t send_time)
{
    char probe[kDatagramSize] = {};
    std::memcpy(probe, kProbeTag, kTagSize);
    put_le32(probe + kTimeOffset, send_time);
    for (const probe_node& node : nodes_) {
        // Node and probe share one number: node 3, probe 7 is sent as 37, and record_reply gets
        // them back as 37 / 10 and 37 % 10.
        put_le32(probe + kSequenceOffset, static_cast<uint32_t>(node.index * kProbesPerRound + probe_number));
        socket_->send_to(node.ip, node.test_port, probe, kDatagramSize);
    }
}

// An echo counts only from the probed node's own address and test port, so no other host can
// speak for a node.
void CRouteProber::record_reply(const char* data, uint32_t ip, uint16_t port)
{
    const uint32_t sequence = get_le32(data + kSequenceOffset);
    const uint32_t index = sequence / kProbesPerRound;
    const uint16_t probe_bit = static_cast<uint16_t>(1u << (sequence % kProbesPerRound));
    // Wraps as the 32-bit times do; a node echoing a wrong time only spoils its own figures.
    const uint32_t delay = elapsed_ms() - get_le32(data + kTimeOffset);
    const std::lock_guard<std::mutex> hold(measurement_lock_);
    // The index comes from the datagram, so it is checked before it is used.
    if (index >= nodes_.size()) return;
    probe_node& node = nodes_[index];
    if (node.ip != ip || node.test_port != port) return;
    // A repeated echo would count twice: more than ten replies, a negative loss.
    if (node.answered & probe_bit) return;
    node.answered |= probe_bit;
    ++node.replies;
    // Added as unsigned because signed overflow would be undefined.
    node.delay_sum = static_cast<int32_t>(static_cast<uint32_t>(node.delay_sum) + delay);
}

void CRouteProber::reset_figures()
{
    // loss and mean_delay are left alone, so a report taken during a round still gets the previous
    // figures.
    for (probe_node& node : nodes_) {
        node.replies = 0;
        node.answered = 0;
        node.delay_sum = 0;
    }
}

void CRouteProber::compute_figures()
{
    for (probe_node& node : nodes_) {
        node.loss = (kProbes - node.replies) / kProbes;
        // Without replies there is nothing to divide by: the node keeps its former mean delay, and
        // its loss becomes 1.
        if (node.replies > 0) node.mean_delay = node.delay_sum / node.replies;
    }
}

void CRouteProber::tick_loop()
{
    const platform::crash_dump::thread_signal_stack signal_stack;
    std::unique_lock<std::mutex> hold(tick_lock_);
    while (running_) {
        // The wait releases tick_lock_, but Tick runs with it held, so Stop waits for a step in
        // progress. The order is tick_lock_ first, then measurement_lock_; taking them the other
        // way round could deadlock.
        tick_wake_.wait_for(hold, timing_.tick, [this] { return !running_; });
        if (running_) Tick();
    }
}

void CRouteProber::receive_loop()
{
    const platform::crash_dump::thread_signal_stack signal_stack;
    while (running_) ReceiveReply();
}
