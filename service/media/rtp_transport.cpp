/*
 * Carries one channel's audio between the voice engine and a UDP socket. SendPacket() picks the
 * framing, converts once and sends to each listed destination; a receive thread runs from start()
 * to stop() and passes datagrams to deliver(), which filters by sender, updates the framing,
 * informs the capture and feeds the engine. list_mutex_ guards the destinations and remote
 * address, capture_mutex_ the adapter, and the two are never held together. The other stream
 * parameters do not change after construction and are read without a lock.
 */
#include "service/media/rtp_transport.h"

#include "service/foundation/Logging.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace quorvex {
namespace {

constexpr int kReceiveBuffer = 800;
constexpr int kIlbcCounterSize = 56;

// Probe packets of the call-quality capture share the call's flow: a little-endian type, then a
// fixed length.
constexpr uint16_t kProbeIgnored = 1;
constexpr uint16_t kProbeReceiverReport = 2;
constexpr uint16_t kProbeSenderSummary = 3;
constexpr int kProbeIgnoredSize = 32;
constexpr int kReceiverReportSize = 32;
constexpr int kSenderSummarySize = 24;

}  // namespace

rtp_transport::rtp_transport(webrtc::VoENetwork* network, int channel, const stream_param& param,
                             std::vector<char> heart_beat)
    : param_(param), channel_(channel), network_(network), heart_beat_(std::move(heart_beat)), framing_(param.rtp)
{
}

rtp_transport::~rtp_transport()
{
    // The receive thread uses this object's members, so it has to be joined before they are
    // destroyed.
    stop();
    detach_capture();
}

int rtp_transport::start()
{
    if (started_) return -1;
    if (udp_.open(true) != udp_socket::kOpened) return -2;
    registered_ = true;
    // The result is only reported: whatever it is, the receive thread starts and stop() is needed
    // to end it.
    const int result = network_ ? network_->RegisterExternalTransport(channel_, *this) : -1;
    receiving_ = true;
    receiver_ = std::thread([this] { receive_loop(); });
    started_ = true;
    return result;
}

int rtp_transport::stop()
{
    if (!started_) return -1;
    if (!udp_.opened) return -2;
    // Shut the socket so that no more traffic comes in and the blocked receive returns, and keep
    // the descriptor until the receive thread is gone so that it never reads a number the system
    // has handed to someone else.
    receiving_ = false;
    shutdown(udp_.handle, SHUT_RDWR);
    const int result = network_ && registered_ ? network_->DeRegisterExternalTransport(channel_) : -1;
    registered_ = false;
    if (receiver_.joinable()) receiver_.join();
    ::close(udp_.handle);
    udp_.opened = false;
    udp_.handle = -1;
    started_ = false;
    return result;
}

int rtp_transport::AddSendDestination(uint32_t ip, uint16_t port, int32_t kind)
{
    const std::lock_guard<std::mutex> lock(list_mutex_);
    const send_destination entry{ip, port, kind};
    // An entry listed twice would get each packet twice, so an exact duplicate is ignored and
    // still reported as success.
    if (std::find(destinations_.begin(), destinations_.end(), entry) == destinations_.end())
        destinations_.push_back(entry);
    // Updated under the lock with each change of the list, because HasDestination() reads the
    // count without locking.
    destination_count_ = destinations_.size();
    return 0;
}

int rtp_transport::DelSendDestination(uint32_t ip, uint16_t port, int32_t kind)
{
    const std::lock_guard<std::mutex> lock(list_mutex_);
    if (kind >= kDestAllCall && kind <= kDestAllSupervisors) {
        // kDestAllRecorders (4) minus kDestAllCall (3) gives kDestRecorder (1). The address and
        // port are ignored for these kinds.
        const int32_t cleared = kind - kDestAllCall;
        destinations_.erase(std::remove_if(destinations_.begin(), destinations_.end(),
                                           [cleared](const send_destination& d) { return d.kind == cleared; }),
                            destinations_.end());
    } else {
        const auto at = std::find(destinations_.begin(), destinations_.end(), send_destination{ip, port, kind});
        if (at != destinations_.end()) destinations_.erase(at);
    }
    destination_count_ = destinations_.size();
    return 0;
}

std::vector<send_destination> rtp_transport::destinations() const
{
    const std::lock_guard<std::mutex> lock(list_mutex_);
    return destinations_;
}

void rtp_transport::set_remote_address(uint32_t ip, uint16_t port)
{
    const std::lock_guard<std::mutex> lock(list_mutex_);
    param_.remote_ip = ip;
    param_.remote_port = port;
}

int rtp_transport::send_to(const void* data, size_t length, uint32_t ip, uint16_t port)
{
    if (!udp_.opened) return -1;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    // Address and port are already in network order, so neither is swapped here.
    to.sin_addr.s_addr = ip;
    to.sin_port = port;
    return static_cast<int>(sendto(udp_.handle, data, length, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to));
}

int rtp_transport::send_data(const char* data, int length, uint32_t ip, uint16_t port)
{
    if (ip == 0 && port == 0) {
        // The lock covers only the copy of the address, not the send that follows.
        const std::lock_guard<std::mutex> lock(list_mutex_);
        ip = param_.remote_ip;
        port = param_.remote_port;
    }
    if (ip == 0 && port == 0) return -1;
    return send_to(data, static_cast<size_t>(length), ip, port);
}

void rtp_transport::attach_capture(std::shared_ptr<capture_info_adapter> adapter)
{
    const std::lock_guard<std::mutex> lock(capture_mutex_);
    // The first adapter stays until detach_capture(); a second one offered meanwhile is ignored.
    if (attached_) return;
    capture_ = std::move(adapter);
    attached_ = true;
}

void rtp_transport::detach_capture()
{
    // Adapter calls run under this same lock, so none is in progress once this returns. For that
    // reason an adapter must not attach or detach from inside its callbacks.
    const std::lock_guard<std::mutex> lock(capture_mutex_);
    if (!attached_) return;
    capture_.reset();
    attached_ = false;
}

bool rtp_transport::rtp() const { return param_.detect_framing ? framing_.rtp() : param_.rtp; }

int rtp_transport::SendPacket(int channel, const void* data, size_t length)
{
    const bool as_rtp = param_.detect_framing ? framing_.next_send_is_rtp() : param_.rtp;
    uint8_t converted[kMaxConvertedSize];
    // -1 stands both for RTP framing and for a packet that has no counter form; in either case the
    // engine's packet goes out unchanged.
    const int converted_length =
        as_rtp ? -1 : rtp_to_counter(param_.cod.name, static_cast<const uint8_t*>(data), static_cast<int>(length), converted);
    const bool counter_form = converted_length > 0;

    int result = 0;
    uint32_t remote_ip = 0;
    uint16_t remote_port = 0;
    {
        const std::lock_guard<std::mutex> lock(list_mutex_);
        for (const send_destination& d : destinations_) {
            if (!counter_form)
                result = send_to(data, length, d.ip, d.port);
            else if (d.kind == kDestRecorder && converted_length == kIlbcCounterSize)
                result = send_to(converted + kCounterSize, static_cast<size_t>(find_framing("ILBC")->payload_bytes), d.ip, d.port);
            else
                result = send_to(converted, static_cast<size_t>(converted_length), d.ip, d.port);
        }
        // Copied while the lock is held, since set_remote_address() may change both during the
        // heart-beat check below.
        remote_ip = param_.remote_ip;
        remote_port = param_.remote_port;
    }

    if (channel != kCallChannel) return result;
    // The count equals kHeartBeatAfter at one packet, the 50th, so the heart beat goes out then or
    // not at all.
    if (++sent_count_ == kHeartBeatAfter && param_.send_heart_beat && remote_ip != 0 && remote_port != 0 &&
        !heart_beat_.empty())
        send_to(heart_beat_.data(), heart_beat_.size(), remote_ip, remote_port);
    const std::lock_guard<std::mutex> lock(capture_mutex_);
    // The capture gets the engine's RTP packet even when the wire carried the counter form.
    if (attached_ && capture_) capture_->on_rtp_sent(static_cast<const char*>(data), static_cast<int>(length));
    return result;
}

int rtp_transport::SendRTCPPacket(int, const void*, size_t) { return 0; }

bool rtp_transport::sender_expected(uint32_t ip) const
{
    // Only the address is compared, so the far end may send from a port other than the one it
    // receives on.
    if (ip == param_.remote_ip) return true;
    return std::any_of(destinations_.begin(), destinations_.end(), [ip](const send_destination& d) { return d.ip == ip; });
}

void rtp_transport::receive_loop()
{
    uint8_t buffer[kReceiveBuffer];
    // Blocks until a datagram comes or stop() shuts the socket down: no wake-ups of its own.
    while (receiving_) {
        sockaddr_in from{};
        socklen_t from_length = sizeof from;
        // Clears what the last datagram left: deliver() reads two bytes for the probe type, even
        // when only one arrived.
        std::memset(buffer, 0, sizeof buffer);
        // MSG_TRUNC returns the datagram's real length, so one of 900 bytes reports 900 and is
        // dropped below instead of passing as 800.
        const ssize_t got = recvfrom(udp_.handle, buffer, sizeof buffer, MSG_TRUNC,
                                     reinterpret_cast<sockaddr*>(&from), &from_length);
        if (got <= 0 || got > kReceiveBuffer) continue;  // errors, shutdown and oversized datagrams
        deliver(buffer, static_cast<int>(got), from.sin_addr.s_addr);
    }
}

void rtp_transport::deliver(const uint8_t* data, int length, uint32_t source_ip)
{
    {
        // Checked before anything else, so that refused datagrams cannot sway the framing score.
        const std::lock_guard<std::mutex> lock(list_mutex_);
        if (!sender_expected(source_ip)) {
            ++refused_;
            return;
        }
    }
    const bool as_rtp = param_.detect_framing ? framing_.observe(length) : param_.rtp;
    if (too_short_for_codec(param_.cod.name, length)) return;

    {
        const std::lock_guard<std::mutex> lock(capture_mutex_);
        if (attached_ && capture_) {
            const char* raw = reinterpret_cast<const char*>(data);
            // Type and length must both match, as audio can begin with the same two bytes: 02 00
            // in a 32-byte datagram is a receiver report, while at another length it counts as
            // audio.
            const uint16_t type = static_cast<uint16_t>(data[0] | data[1] << 8);
            if (type == kProbeReceiverReport && length == kReceiverReportSize)
                capture_->on_rr_received(raw, length);
            else if (type == kProbeSenderSummary && length == kSenderSummarySize)
                capture_->on_ssr_received(raw, length);
            else if (!(type == kProbeIgnored && length == kProbeIgnoredSize))
                capture_->on_rtp_received(raw, length);
        }
    }

    if (!network_) return;
    if (as_rtp) {
        network_->ReceivedRTPPacket(channel_, data, static_cast<size_t>(length));
        return;
    }
    uint8_t converted[kMaxConvertedSize];
    const int converted_length = counter_to_rtp(param_.cod.name, data, length, converted);
    // A datagram whose length does not match the codec's counter size is dropped here.
    if (converted_length > 0) network_->ReceivedRTPPacket(channel_, converted, static_cast<size_t>(converted_length));
}

}  // namespace quorvex
