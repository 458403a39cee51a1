/*
 * Moves a video channel's packets between the engine and one UDP socket. StartTrans opens the
 * socket, registers this object as the channel's sender and starts a receive thread; from then on
 * the engine's packets leave through send, and the thread sorts arriving datagrams into RTP and
 * RTCP for the engine. Both directions share the remote address under remote_mutex_, and until
 * set_remote gives it nothing is sent or accepted.
 */
#include "service/media/video/VideoTransport.h"

#include "service/foundation/Logging.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace quorvex {
namespace {

constexpr size_t kReceiveBuffer = 2000;
constexpr int kPollMs = 100;  // how soon the receive thread sees a stop

}  // namespace

VideoTransport::VideoTransport(webrtc::VideoEngine* network, int channel) : network_(network), channel_(channel) {}

VideoTransport::~VideoTransport() { StopTrans(); }

int VideoTransport::StartTrans()
{
    if (started_) return -1;
    if (udp_.open(true) != udp_socket::kOpened) return -2;
    // A failed registration does not stop the start: the thread still runs and started_ is set, so
    // StopTrans is needed after this failure too.
    const int result = network_ ? network_->RegisterSendTransport(channel_, *this) : -1;
    registered_ = result == 0;
    running_ = true;
    receiver_ = std::thread([this] { receive_loop(); });
    started_ = true;
    return result;
}

int VideoTransport::StopTrans()
{
    if (!started_) return -1;
    if (!udp_.opened) return -2;
    ::shutdown(udp_.handle, SHUT_RDWR);
    // Deregistered while the socket is still open, so the engine has let go of this transport
    // before the descriptor is closed.
    const int result = registered_ && network_ ? network_->DeregisterSendTransport(channel_) : 0;
    registered_ = false;
    running_ = false;
    if (receiver_.joinable()) receiver_.join();
    ::close(udp_.handle);  // after the receive thread, so it never reads a reused descriptor
    udp_.handle = -1;
    udp_.opened = false;
    started_ = false;
    return result;
}

void VideoTransport::set_remote(uint32_t ip, uint16_t port)
{
    const std::lock_guard<std::mutex> hold(remote_mutex_);
    remote_ip_ = ip;
    remote_port_ = port;
}

int VideoTransport::send(const void* data, size_t length)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    {
        const std::lock_guard<std::mutex> hold(remote_mutex_);
        to.sin_addr.s_addr = remote_ip_;
        to.sin_port = remote_port_;
    }
    if (!udp_.opened || to.sin_addr.s_addr == 0 || to.sin_port == 0) return -1;
    return static_cast<int>(::sendto(udp_.handle, data, length, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to), sizeof to));
}

int VideoTransport::SendPacket(int, const void* data, size_t length) { return send(data, length); }
int VideoTransport::SendRTCPPacket(int, const void* data, size_t length) { return send(data, length); }

void VideoTransport::receive_loop()
{
    unsigned char buffer[kReceiveBuffer];
    while (running_) {
        pollfd ready{udp_.handle, POLLIN, 0};
        if (::poll(&ready, 1, kPollMs) <= 0) continue;
        // Clears what a longer, earlier datagram left behind the new one.
        std::memset(buffer, 0, sizeof buffer);
        sockaddr_in from{};
        socklen_t from_length = sizeof from;
        // MSG_TRUNC makes recvfrom return the datagram's real length: one of 2400 bytes gives
        // 2400, not 2000, and is dropped below instead of being passed on cut short.
        const ssize_t got = ::recvfrom(udp_.handle, buffer, sizeof buffer, MSG_TRUNC, reinterpret_cast<sockaddr*>(&from),
                                       &from_length);
        if (got < 0 || got > static_cast<ssize_t>(kReceiveBuffer)) continue;
        {
            const std::lock_guard<std::mutex> hold(remote_mutex_);
            // Only the address is compared, so the far end may send from another port than the one
            // it receives on.
            if (remote_ip_ == 0 || from.sin_addr.s_addr != remote_ip_) {
                ++refused_;
                continue;
            }
        }
        const size_t length = static_cast<size_t>(got);
        switch (webrtc::JugePacketType(buffer, length)) {
        case webrtc::kRtpPacket: network_->ReceivedRTPPacket(channel_, buffer, length); break;
        case webrtc::kRtcpPacket: network_->ReceivedRTCPPacket(channel_, buffer, length); break;
        case 0: LOG_INFO << "不是rtp或者rtcp!"; break;
        default: LOG_INFO << "未知视频包类型!"; break;
        }
    }
}

}  // namespace quorvex
