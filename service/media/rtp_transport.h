#pragma once
// The UDP transport of one voice-engine channel: it sends each packet the engine makes to every
// destination of the channel, in the call's framing, and hands received datagrams back to the engine.
// Only datagrams from an address the call set up (the far end, or a listed recording server or
// supervisor) are taken; the rest are dropped and counted.

#include "service/foundation/udp_socket.h"
#include "service/media/capture_info_adapter.h"
#include "service/media/rtp_framing.h"
#include "service/media/stream_param.h"
#include "standins/voice_engine/voe_network.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvex {

// Destination kinds; DelSendDestination takes kind + 3 to remove every entry of a kind.
enum destination_kinds : int32_t {
    kDestCall = 0,
    kDestRecorder = 1,
    kDestSupervisor = 2,
    kDestAllCall = 3,
    kDestAllRecorders = 4,
    kDestAllSupervisors = 5,
};

struct send_destination {
    uint32_t ip;    // network order
    uint16_t port;  // network order
    int32_t kind;
    bool operator==(const send_destination& o) const { return ip == o.ip && port == o.port && kind == o.kind; }
};

class rtp_transport : public webrtc::Transport {
public:
    static constexpr int kCallChannel = 0;
    static constexpr int kHeartBeatAfter = 50;  // packets sent on the call channel

    rtp_transport(webrtc::VoENetwork* network, int channel, const stream_param& param, std::vector<char> heart_beat);
    ~rtp_transport() override;
    rtp_transport(const rtp_transport&) = delete;
    rtp_transport& operator=(const rtp_transport&) = delete;

    // -1 already started, -2 no socket; else the engine's registration result.
    int start();
    // -1 not started, -2 no socket; else the engine's deregistration result.
    int stop();

    int AddSendDestination(uint32_t ip, uint16_t port, int32_t kind);
    int DelSendDestination(uint32_t ip, uint16_t port, int32_t kind);
    std::vector<send_destination> destinations() const;

    // One datagram to ip:port, or with 0:0 to the call's remote address; -1 when there is none or
    // the socket is closed.
    int send_data(const char* data, int length, uint32_t ip, uint16_t port);

    // The far end the call set up; it is also where the heart beat goes.
    void set_remote_address(uint32_t ip, uint16_t port);

    void attach_capture(std::shared_ptr<capture_info_adapter> adapter);
    void detach_capture();

    int SendPacket(int channel, const void* data, size_t length) override;
    int SendRTCPPacket(int channel, const void* data, size_t length) override;  // nothing goes on the wire
    // False while no destination is listed: the engine then codes nothing for this channel.
    bool HasDestination() const override { return destination_count_.load(std::memory_order_relaxed) > 0; }

    uint16_t local_port() const { return udp_.local_port; }  // network order
    bool rtp() const;                                          // the framing now used (detected or set)
    uint64_t refused_datagrams() const { return refused_.load(); }

    // One received datagram, as the receive thread hands it on (public for fuzzing).
    void deliver(const uint8_t* data, int length, uint32_t source_ip);

private:
    void receive_loop();
    bool sender_expected(uint32_t ip) const;  // under list_mutex_
    int send_to(const void* data, size_t length, uint32_t ip, uint16_t port);

    std::atomic<bool> started_{false};
    std::thread receiver_;
    std::atomic<bool> receiving_{false};
    udp_socket udp_;
    stream_param param_;
    int channel_;
    webrtc::VoENetwork* network_;
    bool registered_ = false;

    mutable std::mutex list_mutex_;  // destinations and the remote address
    std::vector<send_destination> destinations_;
    std::atomic<size_t> destination_count_{0};  // destinations_.size(), read without the lock

    std::vector<char> heart_beat_;
    int sent_count_ = 0;  // sending thread only

    std::mutex capture_mutex_;
    bool attached_ = false;
    std::shared_ptr<capture_info_adapter> capture_;

    framing_detector framing_;
    std::atomic<uint64_t> refused_{0};
};

}  // namespace quorvex
