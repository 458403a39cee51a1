#include "service/media/video/RenderExternalRenderer.h"

#include "platform/tick_count.h"
#include "platform/window_channel.h"
#include "service/foundation/Logging.h"

#include <cstdio>

namespace quorvex {
namespace {

std::atomic<uint32_t> g_frame_counter{0};  // local frames of every renderer of the process
constexpr int kAnnouncementWaitMs = 200;

}  // namespace

RenderExternalRenderer::RenderExternalRenderer(bool local)
    : local_(local), messages_(local ? platform::kLocalVideoMessages : platform::kRemoteVideoMessages)
{
    window_ = platform::window_channel::exists(platform::kVideoWindowName);
    const uint64_t tick = platform::tick_count();
    // The ring's name is not guessable from the tick: the announcement carries it.
    ring_name_ = platform::CShareMemoryRing::unpredictable_name() + (local ? "1" : "0");
    if (ring_.Open(false, platform::kVideoRingSlots, platform::kVideoRingSlotSize, ring_name_) != 0) {
        LOG_INFO << "mem_share_buf create error";
        std::puts("mem_share_buf create error");
        return;
    }
    if (!window_) {
        std::puts("m_guiWindows == 0");
        return;
    }
    post(messages_.open, tick, local ? 1 : 0, ring_name_);
}

RenderExternalRenderer::~RenderExternalRenderer()
{
    const std::lock_guard<std::mutex> hold(lock_);
    ring_.Close();
}

void RenderExternalRenderer::post(uint32_t message, uint64_t wparam, int64_t lparam, const std::string& text)
{
    // Frames may be dropped by a busy window; the ring and size announcements wait a little for room.
    const int wait_ms = message == messages_.frame ? 0 : kAnnouncementWaitMs;
    platform::window_channel::post(platform::kVideoWindowName, {message, wparam, lparam, text}, wait_ms);
}

int RenderExternalRenderer::FrameSizeChange(unsigned width, unsigned height, unsigned)
{
    const std::lock_guard<std::mutex> hold(lock_);
    if ((width != width_ || height != height_) && window_) {
        post(messages_.size, width, height);
        width_ = width;
        height_ = height;
    }
    return 0;
}

int RenderExternalRenderer::DeliverFrame(unsigned char* buffer, size_t size, uint32_t, int64_t, int64_t, void*)
{
    const std::lock_guard<std::mutex> hold(lock_);
    if (!enabled_) return 0;
    // A full ring, or a frame larger than a slot, loses the frame; the window still hears of it.
    if (size <= static_cast<size_t>(platform::kVideoRingSlotSize))
        ring_.Write(buffer, static_cast<int32_t>(size));
    const uint32_t counter = local_ ? ++g_frame_counter : g_frame_counter.load();
    if (window_) post(messages_.frame, counter, 0);
    return 0;
}

void RenderExternalRenderer::set_enabled(bool enabled)
{
    const std::lock_guard<std::mutex> hold(lock_);
    enabled_ = enabled;
}

}  // namespace quorvex
