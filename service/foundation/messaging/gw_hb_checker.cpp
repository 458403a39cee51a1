/*
 * Probes gateways with heart beats from detached threads and keeps one result per WAN address.
 * check() starts a probe, probe() sends and listens in timed rounds, and finish() records the
 * outcome and calls whoever registered through when_done(). One mutex guards the results, the set
 * of running probes and the waiting callbacks; it is held neither during network waits nor while
 * callbacks run. An address leaves the running set in the same locked step that stores its result,
 * so other threads see a probe either as running or as ended.
 */
#include "service/foundation/messaging/gw_hb_checker.h"

#include "platform/crash_dump.h"
#include "service/foundation/Logging.h"
#include "service/foundation/net_helpers.h"
#include "service/foundation/udp_socket.h"
#include "service/protocol/IPCCMsgExchanger.h"
#include "service/protocol/heartbeat_messages.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>
#include <vector>

namespace quorvex {

namespace {

constexpr size_t kResponseSize = 12;
constexpr size_t kResponseTypeOffset = 4;
constexpr size_t kReceiveBuffer = 2048;

// The heart beat every probe sends, built once; each probe holds it while it runs.
std::shared_ptr<const std::string> heart_beat_datagram()
{
    // A local static is initialized once even when threads race for it. The length is passed
    // explicitly because the encoding contains NUL bytes, at which a plain C string would end.
    static const std::shared_ptr<const std::string> bytes = [] {
        SIPCCMsg_HeartBeat m;
        m.theSender = std::string();  // present but empty: its block is the lone NUL
        m.redundancyRate = 0;
        std::unique_ptr<char[]> out;
        int32_t length = 0;
        CIPCCMsgExchanger().Serialize(m, out, length);
        return std::make_shared<const std::string>(out.get(), static_cast<size_t>(length));
    }();
    return bytes;
}

// Waits until the deadline for a heart-beat response from the probed address, reading whatever
// arrives meanwhile; true as soon as one comes. Datagrams from anywhere else are ignored, so no
// other host can vouch for the gateway.
bool received_answer(int fd, uint32_t lan_ip, std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        // Rounded up, so that with 0.3 ms left poll still waits 1 ms; rounding down would give 0
        // and end the round early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd ready{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) return false;
        char buffer[kReceiveBuffer] = {};
        sockaddr_in from{};
        socklen_t from_length = sizeof from;
        const ssize_t n = recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &from_length);
        // Goes back to waiting for what remains of the same deadline, so stray datagrams cannot
        // lengthen the round.
        if (n <= 0 || from.sin_addr.s_addr != lan_ip) continue;
        if (is_heart_beat_response(buffer, static_cast<size_t>(n))) return true;
        LOG_INFO << "recv_hb_response recv somthing,but not hb,data size =" << static_cast<int>(n);
    }
}

}  // namespace

bool is_heart_beat_response(const char* data, size_t size)
{
    if (size != kResponseSize) return false;
    const auto* b = reinterpret_cast<const unsigned char*>(data) + kResponseTypeOffset;
    // Put together byte by byte, which needs no alignment and does not depend on the machine's
    // byte order: 01 02 00 00 gives 0x0201, or 513.
    const uint32_t type = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
    return type == static_cast<uint32_t>(Type_HeartBeatResponse);
}

std::shared_ptr<gw_hb_checker> gw_hb_checker::instance()
{
    static const std::shared_ptr<gw_hb_checker> checker = create(gw_probe_timing());
    return checker;
}

std::shared_ptr<gw_hb_checker> gw_hb_checker::create(gw_probe_timing timing)
{
    // Probes hold the checker through shared pointers, so it only ever lives in one.
    return std::shared_ptr<gw_hb_checker>(new gw_hb_checker(timing));
}

gw_hb_checker::gw_hb_checker(gw_probe_timing timing) : timing_(timing) {}

bool gw_hb_checker::check(uint32_t wan_ip, uint32_t lan_ip, uint16_t port)
{
    const std::lock_guard<std::mutex> hold(lock_);
    // A recorded failure counts as well: true means the probe has ended, not that the gateway
    // answered. get_result() tells the two apart.
    if (results_.count(wan_ip)) return true;
    // Callers ask again until a result exists: one probe per gateway at a time.
    if (!probing_.insert(wan_ip).second) return false;
    // The probe owns what it touches: the checker and the heart beat stay alive until it ends.
    std::thread([self = shared_from_this(), bytes = heart_beat_datagram(), wan_ip, lan_ip, port] {
        const platform::crash_dump::thread_signal_stack signal_stack;
        self->probe(*bytes, wan_ip, lan_ip, port);
    }).detach();
    return false;
}

void gw_hb_checker::get_result(uint32_t wan_ip, bool& has_result, bool& answered) const
{
    const std::lock_guard<std::mutex> hold(lock_);
    const auto found = results_.find(wan_ip);
    has_result = found != results_.end();
    answered = has_result && found->second.answered;
}

uint32_t gw_hb_checker::get_lan_ip(uint32_t wan_ip) const
{
    const std::lock_guard<std::mutex> hold(lock_);
    const auto found = results_.find(wan_ip);
    if (found != results_.end()) return found->second.lan_ip;
    LOG_INFO << "gw_hb_checker get_lan_ip wan_ip not found,wan_ip=" << ip_to_string(wan_ip);
    return 0;
}

void gw_hb_checker::erase(uint32_t wan_ip)
{
    const std::lock_guard<std::mutex> hold(lock_);
    // Removes only a recorded result, after which check() can probe the address again. A probe
    // still running is not stopped and records its result when it ends.
    results_.erase(wan_ip);
}

void gw_hb_checker::clear()
{
    const std::lock_guard<std::mutex> hold(lock_);
    results_.clear();
}

void gw_hb_checker::when_done(uint32_t wan_ip, probe_done done)
{
    bool has_result = false;
    bool answered = false;
    {
        const std::lock_guard<std::mutex> hold(lock_);
        const auto found = results_.find(wan_ip);
        // Looking up and queueing happen under one lock. Otherwise finish() could run between
        // them, and the callback would wait for a probe that had already ended.
        if (found == results_.end() && probing_.count(wan_ip)) {
            waiting_.emplace(wan_ip, std::move(done));
            return;
        }
        has_result = found != results_.end();
        answered = has_result && found->second.answered;
    }
    // Called after the lock is released, because the mutex is not recursive and the callback may
    // call the checker again. With neither a result nor a running probe, both arguments are false.
    done(has_result, answered);
}

void gw_hb_checker::finish(uint32_t wan_ip, const probe_result* result)
{
    std::vector<probe_done> waiting;
    {
        const std::lock_guard<std::mutex> hold(lock_);
        // A null result leaves no record, so the next check() starts a fresh probe instead of
        // reporting a gateway that was never tried.
        if (result) results_[wan_ip] = *result;
        probing_.erase(wan_ip);
        const auto [first, last] = waiting_.equal_range(wan_ip);
        // Moved out under the lock and called after it, so a callback can use the checker, even to
        // start another probe of this address.
        for (auto at = first; at != last; ++at) waiting.push_back(std::move(at->second));
        waiting_.erase(first, last);
    }
    for (const probe_done& done : waiting) done(result != nullptr, result && result->answered);
}

void gw_hb_checker::probe(const std::string& heart_beat, uint32_t wan_ip, uint32_t lan_ip, uint16_t port)
{
    udp_socket probe_socket;
    const int32_t code = probe_socket.open(false);
    if (code != udp_socket::kOpened) {
        LOG_INFO << "gw_hb_checker InitSock fail, code: " << code;
        finish(wan_ip, nullptr);
        return;
    }

    sockaddr_in gateway{};
    gateway.sin_family = AF_INET;
    gateway.sin_addr.s_addr = lan_ip;
    gateway.sin_port = port;

    // The rounds keep their pace, but an answer ends the probe the moment it arrives.
    bool answered = false;
    auto round_end = std::chrono::steady_clock::now();
    // With the default timing this is 40 rounds of 50 ms, at most about 2 seconds, with heart
    // beats in rounds 0, 10, 20 and 30, which is 500 ms apart.
    for (int round = 0; round < timing_.rounds && !answered; ++round) {
        if (round % timing_.send_every == 0)
            sendto(probe_socket.handle, heart_beat.data(), heart_beat.size(), 0, reinterpret_cast<const sockaddr*>(&gateway),
                   sizeof gateway);
        // Advanced from the previous round's end rather than from the current time, so small
        // delays do not add up over the rounds.
        round_end += timing_.round;
        answered = received_answer(probe_socket.handle, lan_ip, round_end);
    }

    LOG_INFO << (answered ? "收到本地网关的心跳回复, wan_ip: " : "没有收到本地网关的心跳回复, wan_ip: ")
             << ip_to_string(wan_ip) << ", lan_ip: " << ip_to_string(lan_ip) << ", port: " << ntohs(port);
    ::close(probe_socket.handle);
    const probe_result result{answered, lan_ip};
    finish(wan_ip, &result);
}

}  // namespace quorvex
