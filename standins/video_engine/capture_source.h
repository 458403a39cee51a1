#pragma once
// Where the engine's pictures come from: a V4L2 camera (YUYV), or the synthetic test device that
// tests and camera-less machines register as device 0 by setting ORVANTEL_VIDEO_TEST_DEVICE=1.
// A source runs its own thread and hands each picture, converted to I420, to its callback.

#include "standins/video_engine/video_frame.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace webrtc {

struct capture_device_info {
  std::string name;
  std::string unique_id;  // the test device's name, or the device file
};

constexpr const char* kTestDeviceId = "orvantel-test-pattern";

// (picture, capture time in ms since the start)
using frame_callback = std::function<void(const i420_frame&, int64_t)>;

class capture_source {
 public:
  virtual ~capture_source() = default;
  // Starts delivering at most max_fps pictures a second of about width x height; false when it cannot.
  virtual bool start(int width, int height, int max_fps, frame_callback deliver) = 0;
  virtual void stop() = 0;
};

std::vector<capture_device_info> capture_devices();
std::unique_ptr<capture_source> open_capture_source(const std::string& unique_id);

}  // namespace webrtc
