#pragma once
// A call's video: the agent's camera as H.264 over RTP to the far end, and both pictures (camera and
// far end) handed to the desktop's video window through shared-memory rings.

#include "service/media/video/RenderExternalRenderer.h"
#include "service/media/video/VideoTransport.h"
#include "service/media/video/video_stream.h"
#include "standins/video_engine/video_engine.h"

#include <cstdint>
#include <memory>

namespace quorvex {

class video_stream_rtp : public video_stream {
public:
    static constexpr unsigned char kPayloadType = 125;
    static constexpr uint32_t kLocalSsrc = 0x123456;

    video_stream_rtp() = default;
    ~video_stream_rtp() override;
    video_stream_rtp(const video_stream_rtp&) = delete;
    video_stream_rtp& operator=(const video_stream_rtp&) = delete;

    // 0 when the engine is ready; -1 when it already was, or a step failed (everything made is released).
    int32_t init_video_engine();
    // Remote address and port in network order; 0, or -1 when a step failed (nothing is undone).
    int32_t open_stream(uint32_t ip, uint16_t port);
    // -1 when not initialised, else 0.
    int32_t close_stream();
    void release_video_engine();

    bool initialised() const { return initialised_; }
    uint16_t local_port() const { return transport_ ? transport_->local_port() : 0; }  // network order
    uint64_t refused_datagrams() const { return transport_ ? transport_->refused_datagrams() : 0; }
    webrtc::channel_statistics statistics() const;

private:
    int32_t fail_init(const char* text);
    void release_parts();

    webrtc::VideoEngine* engine_ = nullptr;
    webrtc::VideoEncoder* encoder_ = nullptr;
    webrtc::VideoDecoder* decoder_ = nullptr;
    std::unique_ptr<RenderExternalRenderer> local_renderer_;
    std::unique_ptr<RenderExternalRenderer> remote_renderer_;
    std::unique_ptr<VideoTransport> transport_;
    int capture_id_ = -1;
    int channel_ = -1;
    bool connected_ = false;
    bool initialised_ = false;
};

}  // namespace quorvex
