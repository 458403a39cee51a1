#pragma once
// What the service tells the desktop's video window, and the window's name: one set of messages for
// the local camera picture and one for the far end's. A ring announcement carries the ring's name as
// its text.

#include <cstdint>

namespace platform {

constexpr const char* kVideoWindowName = "orvantel_video_gui";

struct video_window_messages {
    uint32_t open;   // ring made: wparam the renderer's tick count, lparam 1 local / 0 far end, text the ring
    uint32_t size;   // wparam width, lparam height
    uint32_t stop;   // stream opened: reset the picture
    uint32_t close;  // stream closed
    uint32_t frame;  // a frame was written: wparam the frame counter
};

constexpr video_window_messages kLocalVideoMessages{6024, 6025, 6026, 6027, 6028};
constexpr video_window_messages kRemoteVideoMessages{6029, 6030, 6031, 6032, 6033};

constexpr int32_t kVideoRingSlots = 5;
constexpr int32_t kVideoRingSlotSize = 0x240000;  // 2,359,296 bytes: an I420 picture of up to 1,572,864 pixels

}  // namespace platform
