/*
 * Holds the state of one call's capture and does its small calculations: the probe bandwidth, the
 * random delay to the next SR, the SR bytes, and the queue of arrival times that is filled singly
 * and taken in batches.
 */
#include "service/media/capture/CCaptureSession.h"

#include <chrono>
#include <cstring>

namespace quorvex {
namespace {

constexpr uint16_t kSrType = 1;
constexpr int kSrTimeAt = 8;
constexpr double kProbeShare = 0.05;

}  // namespace

CCaptureSession::CCaptureSession(capture_identity identity, uint32_t ip, uint16_t port, packet_sink packets,
                                 int64_t created_ms)
    : id(std::move(identity)), report_ip(ip), report_port(port), sink(std::move(packets)), created(created_ms),
      random_(static_cast<unsigned>(std::chrono::system_clock::now().time_since_epoch().count()))
{
    sr_[0] = static_cast<char>(kSrType & 0xFF);
    sr_[1] = static_cast<char>(kSrType >> 8);
}

void CCaptureSession::init_bandwidth()
{
    const int duration = id.packet_duration > 0 ? id.packet_duration : 1;
    // Bits per ms equal kbit/s: 20 bytes every 60 ms give (160 + 464) / 60 = 10.4, of which probes
    // get 0.52.
    session_bandwidth = double(id.packet_size * 8 + kPacketOverheadBits) / duration;
    probe_bandwidth = session_bandwidth * kProbeShare;
    members = senders = 1;
}

int CCaptureSession::next_sr_interval(int first_min, int later_min)
{
    const int minimum = first_interval ? first_min : later_min;
    first_interval = false;
    int64_t t = probe_bandwidth > 0 ? static_cast<int64_t>((members + senders) * (kProbeBytes * 8 / probe_bandwidth)) : 0;
    if (t < minimum) t = minimum;
    // k runs from 5 to 14, so an interval of 5000 ms becomes 2500 to 7000 ms.
    const int k = 5 + static_cast<int>(random_() % 10);
    return static_cast<int>(t * k / 10);
}

const char* CCaptureSession::sr_packet(int64_t send_time)
{
    for (int i = 0; i < 8; ++i) sr_[kSrTimeAt + i] = static_cast<char>(static_cast<uint64_t>(send_time) >> (8 * i));
    // The buffer is the session's own and is overwritten by the next call.
    return sr_;
}

void CCaptureSession::push_arrival(int64_t t)
{
    const std::lock_guard<std::mutex> hold(arrival_mutex_);
    // held is tested under the lock, so once a hold is set and clear_arrivals has run, the queue
    // stays empty until the release.
    if (!held) arrivals_.push_back(t);
}

std::vector<int64_t> CCaptureSession::take_arrivals()
{
    const std::lock_guard<std::mutex> hold(arrival_mutex_);
    std::vector<int64_t> taken(arrivals_.begin(), arrivals_.end());
    arrivals_.clear();
    return taken;
}

void CCaptureSession::clear_arrivals()
{
    const std::lock_guard<std::mutex> hold(arrival_mutex_);
    arrivals_.clear();
}

}  // namespace quorvex
