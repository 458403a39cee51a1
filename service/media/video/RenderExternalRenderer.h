#pragma once
// Hands one picture of a video stream (the local camera or the far end) to the desktop's video
// window: each frame goes into a shared-memory ring of its own, and the window is told about the
// ring, the picture's size and every frame.

#include "platform/share_memory_ring.h"
#include "platform/video_window_messages.h"
#include "standins/video_engine/video_engine.h"

#include <atomic>
#include <mutex>
#include <string>

namespace quorvex {

class RenderExternalRenderer : public webrtc::ExternalRenderer {
public:
    // Makes the ring and announces it to the window when the window is there.
    explicit RenderExternalRenderer(bool local);
    ~RenderExternalRenderer() override;

    int FrameSizeChange(unsigned width, unsigned height, unsigned number_of_streams) override;
    int DeliverFrame(unsigned char* buffer, size_t size, uint32_t time_stamp, int64_t ntp_time_ms,
                     int64_t render_time_ms, void* handle) override;
    bool IsTextureSupported() override { return false; }
    virtual void set_enabled(bool enabled);

    bool ring_open() const { return ring_.is_open(); }
    const std::string& ring_name() const { return ring_name_; }

private:
    void post(uint32_t message, uint64_t wparam, int64_t lparam, const std::string& text = {});

    std::mutex lock_;
    const bool local_;
    const platform::video_window_messages& messages_;
    bool enabled_ = false;
    bool window_ = false;
    unsigned width_ = 0, height_ = 0;
    std::string ring_name_;
    platform::CShareMemoryRing ring_;
};

}  // namespace quorvex
