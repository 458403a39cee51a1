#pragma once
// The UDP transport of a video channel: the engine's RTP and RTCP go out to the far end, and what
// comes in is handed back by kind. Datagrams are taken only from the far end's address; before it is
// known, none.

#include "service/foundation/udp_socket.h"
#include "standins/video_engine/video_engine.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

namespace quorvex {

class VideoTransport : public webrtc::Transport {
public:
    VideoTransport(webrtc::VideoEngine* network, int channel);
    ~VideoTransport() override;
    VideoTransport(const VideoTransport&) = delete;
    VideoTransport& operator=(const VideoTransport&) = delete;

    // -1 already started, -2 no socket; else the registration's result.
    int StartTrans();
    // -1 not started, -2 no socket; else the deregistration's result.
    int StopTrans();

    void set_remote(uint32_t ip, uint16_t port);  // network order
    int SendPacket(int channel, const void* data, size_t length) override;
    int SendRTCPPacket(int channel, const void* data, size_t length) override;

    uint16_t local_port() const { return udp_.local_port; }  // network order
    uint64_t refused_datagrams() const { return refused_.load(); }

private:
    void receive_loop();
    int send(const void* data, size_t length);

    webrtc::VideoEngine* network_;
    const int channel_;
    udp_socket udp_;
    std::mutex remote_mutex_;
    uint32_t remote_ip_ = 0;
    uint16_t remote_port_ = 0;
    bool started_ = false;
    bool registered_ = false;
    std::atomic<bool> running_{false};
    std::thread receiver_;
    std::atomic<uint64_t> refused_{0};
};

}  // namespace quorvex
