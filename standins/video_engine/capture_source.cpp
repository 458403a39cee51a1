/*
 * Lists video capture devices and delivers their pictures as I420 frames through a callback.
 * capture_devices gives the ids that open_capture_source accepts, and the source it returns is
 * idle until start. Both kinds of source then run a thread of their own that obtains a YUYV
 * picture, converts it and calls the callback with the milliseconds since that thread began. stop
 * joins the thread, so no callback runs after it returns, and it must not be called from within
 * the callback.
 */
#include "standins/video_engine/capture_source.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace webrtc {
namespace {

constexpr int kMaxVideoDevices = 64;
constexpr unsigned kBuffers = 4;
constexpr int kPollMs = 100;

bool test_device_wanted()
{
  const char* v = std::getenv("ORVANTEL_VIDEO_TEST_DEVICE");
  return v && std::strcmp(v, "1") == 0;
}

int64_t elapsed_ms(std::chrono::steady_clock::time_point since)
{
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
}

// The synthetic camera: the test pattern at the asked size and rate, through the same YUYV
// conversion a camera's pictures take.
class test_pattern_source : public capture_source {
 public:
  ~test_pattern_source() override { stop(); }

  bool start(int width, int height, int max_fps, frame_callback deliver) override
  {
    // A thread still joinable means that stop has not been called since the last start, so a
    // second start is refused. Sizes below 2 would round down to 0 in the next step.
    if (thread_.joinable() || width < 2 || height < 2 || max_fps < 1) return false;
    running_ = true;
    // Sizes are rounded down to even, 641 to 640, because a YUYV pair of pixels shares its colour
    // samples. The callback is copied into the thread, so the caller's own may go away.
    thread_ = std::thread([=] { run(width & ~1, height & ~1, max_fps, deliver); });
    return true;
  }

  void stop() override
  {
    {
      // Changed under the mutex so that the change cannot fall between the thread's test of
      // running_ and its going to sleep, where the wake-up would be lost.
      const std::lock_guard<std::mutex> hold(mutex_);
      running_ = false;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

 private:
  void run(int width, int height, int fps, const frame_callback& deliver)
  {
    const auto start = std::chrono::steady_clock::now();
    const auto period = std::chrono::microseconds(1000000 / fps);
    std::vector<uint8_t> yuyv;
    i420_frame frame;
    for (uint32_t n = 0;; ++n) {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        // Each deadline is counted from the start, not from the last frame, so delays do not add
        // up: at 30 fps the period is 33333 µs and frame 3 is due at 99999 µs. Frames that are
        // overdue follow without a wait. The lock ends with this block, so stop need not wait for
        // the mutex while a picture is made.
        if (wake_.wait_until(lock, start + n * period, [this] { return !running_; })) return;
      }
      test_pattern_yuyv(width, height, n, yuyv);
      yuyv_to_i420(yuyv.data(), width * 2, width, height, frame);
      deliver(frame, elapsed_ms(start));
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  bool running_ = false;
  std::thread thread_;
};

// A V4L2 camera giving YUYV through memory-mapped buffers.
class v4l2_source : public capture_source {
 public:
  explicit v4l2_source(std::string path) : path_(std::move(path)) {}
  ~v4l2_source() override { stop(); }

  bool start(int width, int height, int max_fps, frame_callback deliver) override
  {
    if (thread_.joinable() || !open_device(width, height, max_fps)) return false;
    running_ = true;
    thread_ = std::thread([this, max_fps, deliver] { run(max_fps, deliver); });
    return true;
  }

  void stop() override
  {
    // The thread sees the flag after its current poll, which lasts at most kPollMs, and any frame
    // in hand. It has to be joined before close_device, because it uses the descriptor and the
    // mapped buffers.
    running_ = false;
    if (thread_.joinable()) thread_.join();
    close_device();
  }

 private:
  struct mapping {
    void* start = MAP_FAILED;
    size_t length = 0;
  };

  bool open_device(int width, int height, int fps)
  {
    // With O_NONBLOCK, taking a buffer when none is ready returns an error instead of blocking the
    // thread beyond the reach of stop.
    fd_ = ::open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return false;
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    format.fmt.pix.width = static_cast<unsigned>(width);
    format.fmt.pix.height = static_cast<unsigned>(height);
    format.fmt.pix.pixelformat = V4L2_PIX_FMT_YUYV;
    format.fmt.pix.field = V4L2_FIELD_NONE;
    // The driver may change the request and writes back what it chose. Another size is accepted
    // and read back below; another pixel format is refused, since the conversion reads YUYV.
    if (ioctl(fd_, VIDIOC_S_FMT, &format) != 0 || format.fmt.pix.pixelformat != V4L2_PIX_FMT_YUYV) return fail();
    width_ = static_cast<int>(format.fmt.pix.width);
    height_ = static_cast<int>(format.fmt.pix.height);
    // Rows can be padded, so the driver's own row length is preferred. If it gives 0, two bytes
    // per pixel are assumed: 640 pixels make 1280 bytes.
    stride_ = static_cast<int>(format.fmt.pix.bytesperline ? format.fmt.pix.bytesperline : format.fmt.pix.width * 2);
    v4l2_streamparm rate{};
    rate.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    rate.parm.capture.timeperframe = {1, static_cast<unsigned>(fps)};
    ioctl(fd_, VIDIOC_S_PARM, &rate);  // a camera that cannot is paced below
    v4l2_requestbuffers request{};
    request.count = kBuffers;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    if (ioctl(fd_, VIDIOC_REQBUFS, &request) != 0 || request.count == 0) return fail();
    // The driver may grant a different number than kBuffers. New entries start as MAP_FAILED, so
    // close_device can tell which were mapped if a later step fails.
    buffers_.resize(request.count);
    for (unsigned i = 0; i < request.count; ++i) {
      v4l2_buffer b{};
      b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      b.memory = V4L2_MEMORY_MMAP;
      b.index = i;
      if (ioctl(fd_, VIDIOC_QUERYBUF, &b) != 0) return fail();
      buffers_[i].length = b.length;
      buffers_[i].start = mmap(nullptr, b.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, b.m.offset);
      // Each buffer is handed to the driver before streaming starts, as it can fill only queued
      // ones.
      if (buffers_[i].start == MAP_FAILED || ioctl(fd_, VIDIOC_QBUF, &b) != 0) return fail();
    }
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    return ioctl(fd_, VIDIOC_STREAMON, &type) == 0 || fail();
  }

  bool fail()
  {
    close_device();
    return false;
  }

  // Does nothing when the device is already closed, so a failed start, stop and the destructor may
  // all come here. Streaming ends before the buffers are unmapped.
  void close_device()
  {
    if (fd_ < 0) return;
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    ioctl(fd_, VIDIOC_STREAMOFF, &type);
    for (mapping& m : buffers_)
      if (m.start != MAP_FAILED) munmap(m.start, m.length);
    buffers_.clear();
    ::close(fd_);
    fd_ = -1;
  }

  void run(int max_fps, const frame_callback& deliver)
  {
    const auto start = std::chrono::steady_clock::now();
    const int64_t spacing = 1000 / max_fps;
    // Starts one spacing in the past so that the first picture passes: at 30 fps the spacing is
    // 33, and 0 - (-33) >= 33 holds.
    int64_t last = -spacing;
    i420_frame frame;
    while (running_) {
      pollfd ready{fd_, POLLIN, 0};
      if (poll(&ready, 1, kPollMs) <= 0) continue;
      v4l2_buffer b{};
      b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      b.memory = V4L2_MEMORY_MMAP;
      if (ioctl(fd_, VIDIOC_DQBUF, &b) != 0) continue;
      const int64_t now = elapsed_ms(start);
      const size_t needed = static_cast<size_t>(stride_) * height_;
      // A picture that is too short for the conversion, or too soon after the last delivered one,
      // is dropped.
      if (b.index < buffers_.size() && b.bytesused >= needed && now - last >= spacing) {
        last = now;
        yuyv_to_i420(static_cast<const uint8_t*>(buffers_[b.index].start), stride_, width_, height_, frame);
        deliver(frame, now);
      }
      // Done for dropped pictures too; otherwise the driver would run out of buffers and the
      // stream would stall. It comes after the conversion because the driver may overwrite the
      // buffer from here on.
      ioctl(fd_, VIDIOC_QBUF, &b);
    }
  }

  std::string path_;
  int fd_ = -1;
  int width_ = 0, height_ = 0, stride_ = 0;
  std::vector<mapping> buffers_;
  std::atomic<bool> running_{false};
  std::thread thread_;
};

// One camera can have several device nodes, and `capabilities` describes them together.
// device_caps, where the driver fills it, describes just this node, so one without capture is left
// out. Streaming is required as well, because the pictures come through mapped buffers.
bool is_camera(const std::string& path, std::string& name)
{
  const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  v4l2_capability caps{};
  const bool ok = ioctl(fd, VIDIOC_QUERYCAP, &caps) == 0 &&
                  ((caps.capabilities & V4L2_CAP_DEVICE_CAPS ? caps.device_caps : caps.capabilities) &
                   (V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING)) == (V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING);
  ::close(fd);
  if (ok) name = reinterpret_cast<const char*>(caps.card);
  return ok;
}

}  // namespace

std::vector<capture_device_info> capture_devices()
{
  std::vector<capture_device_info> devices;
  if (test_device_wanted()) devices.push_back({"Orvantel test pattern", kTestDeviceId});
  // Numbers can have gaps after a camera is unplugged, so a missing node is skipped and does not
  // end the search.
  for (int i = 0; i < kMaxVideoDevices; ++i) {
    const std::string path = "/dev/video" + std::to_string(i);
    std::string name;
    if (::access(path.c_str(), F_OK) == 0 && is_camera(path, name)) devices.push_back({name, path});
  }
  return devices;
}

// The id must be in a fresh listing, so a path that is not a capture device, or a camera that has
// gone, gives nullptr. The device is opened for capture later, in start, which can still fail.
std::unique_ptr<capture_source> open_capture_source(const std::string& unique_id)
{
  if (unique_id == kTestDeviceId) {
    if (!test_device_wanted()) return nullptr;
    return std::make_unique<test_pattern_source>();
  }
  for (const capture_device_info& d : capture_devices())
    if (d.unique_id == unique_id) return std::make_unique<v4l2_source>(unique_id);
  return nullptr;
}

}  // namespace webrtc
