/*
 * Runs two video engines against each other in one process and judges the pictures that come out.
 * The sender captures a generated test pattern, encodes it and sends RTP through one wire object
 * straight into the receiver, which decodes into a picture_sink; RTCP returns through a second
 * wire. The fixture's start() must connect transports, codecs and renderers before capture begins.
 * Tests then wait on the sink's frame count and compare the last picture with the pattern, and
 * read the engines' statistics.
 */
#include "standins/video_engine/video_engine.h"

#include "platform/test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>

using namespace webrtc;
using namespace std::chrono_literals;

namespace {

// 300 is not a multiple of H.264's 16-pixel macroblock, so the coded picture is wider than the
// visible one and has to be cropped.
constexpr int kWidth = 300;
constexpr int kHeight = 400;

// The best PSNR of a decoded picture against the pattern of any recent frame number (the block moves).
double pattern_psnr(const i420_frame& decoded)
{
  std::vector<uint8_t> yuyv;
  i420_frame pattern;
  double best = 0;
  // The receiver does not know which frame it got, so numbers 0 to 199 are tried, ten seconds at
  // 20 frames a second.
  for (uint32_t n = 0; n < 200; ++n) {
    test_pattern_yuyv(kWidth, kHeight, n, yuyv);
    // YUYV takes two bytes per pixel, so a row is 600 bytes.
    yuyv_to_i420(yuyv.data(), kWidth * 2, kWidth, kHeight, pattern);
    best = std::max(best, luma_psnr(decoded, pattern));
  }
  return best;
}

// Keeps the latest picture and a running count, both guarded by m because the test reads them
// while frames arrive. FrameSizeChange must come before DeliverFrame, which sizes its copy from
// width and height.
struct picture_sink : ExternalRenderer {
  std::mutex m;
  std::condition_variable arrived;
  int frames = 0;
  unsigned width = 0, height = 0;
  i420_frame last;

  int FrameSizeChange(unsigned w, unsigned h, unsigned) override
  {
    const std::lock_guard<std::mutex> hold(m);
    width = w, height = h;
    return 0;
  }
  int DeliverFrame(unsigned char* buffer, size_t size, uint32_t, int64_t, int64_t, void*) override
  {
    const std::lock_guard<std::mutex> hold(m);
    last.resize(static_cast<int>(width), static_cast<int>(height));
    // A buffer of another size is not copied but still counts as a frame.
    if (size == last.data.size()) std::copy(buffer, buffer + size, last.data.begin());
    ++frames;
    arrived.notify_all();
    return 0;
  }
  bool IsTextureSupported() override { return false; }

  // n is the total since the sink was created, not a number of new frames. Returns false after 20
  // seconds.
  bool wait_for_frames(int n)
  {
    std::unique_lock<std::mutex> lock(m);
    return arrived.wait_for(lock, 20s, [&] { return frames >= n; });
  }
};

// The wire between the two engines, which can lose what the sender sends.
struct wire : Transport {
  // Must be set before anything is sent, as both send methods use it unchecked.
  VideoEngine* to = nullptr;
  int channel = 0;
  std::atomic<int> drop{0};
  std::atomic<int> sent{0};
  int SendPacket(int, const void* data, size_t length) override
  {
    ++sent;
    if (drop > 0) {
      // A dropped packet is still reported as sent, so the sender notices nothing and the receiver
      // sees a gap in the sequence numbers. RTCP is not dropped.
      --drop;
      return static_cast<int>(length);
    }
    to->ReceivedRTPPacket(channel, data, length);
    return static_cast<int>(length);
  }
  int SendRTCPPacket(int, const void* data, size_t length) override
  {
    to->ReceivedRTCPPacket(channel, data, length);
    return static_cast<int>(length);
  }
};

VideoCodec h264_codec(int key_frame_interval)
{
  // A short-lived engine supplies the codec's default fields; the ones that matter here are then
  // overwritten. Payload type 125 has to match the one the encoder and decoder are registered
  // under.
  VideoEngine* e = VideoEngine::Create();
  VideoCodec codec;
  e->GetCodec(0, codec);
  VideoEngine::Delete(e);
  codec.plType = 125;
  codec.width = kWidth;
  codec.height = kHeight;
  codec.startBitrate = 400;
  codec.maxBitrate = 500;
  codec.minBitrate = 200;
  codec.maxFramerate = 20;
  codec.keyFrameInterval = key_frame_interval;
  return codec;
}

struct engine_pair : ::testing::Test {
  // Declared first so that the variable is set before the engines are created.
  test_support::scoped_env test_device{"ORVANTEL_VIDEO_TEST_DEVICE", "1"};
  VideoEngine* sender = VideoEngine::Create();
  VideoEngine* receiver = VideoEngine::Create();
  VideoEncoder* encoder = CreateH264VideoEncoder();
  VideoDecoder* decoder = CreateH264VideoDecoder();
  wire forward, back;
  picture_sink local, remote;
  int send_channel = -1, receive_channel = -1, capture_id = -1;

  // A failed ASSERT leaves only this function, and the test body goes on.
  void start(int key_frame_interval)
  {
    ASSERT_EQ(sender->Init(), 0);
    ASSERT_EQ(receiver->Init(), 0);
    ASSERT_EQ(sender->CreateChannel(send_channel), 0);
    ASSERT_EQ(receiver->CreateChannel(receive_channel), 0);
    for (auto [e, ch] : {std::pair{sender, send_channel}, std::pair{receiver, receive_channel}}) {
      ASSERT_EQ(e->SetRTCPStatus(ch, kRtcpCompound_RFC4585), 0);
      ASSERT_EQ(e->SetKeyFrameRequestMethod(ch, kViEKeyFrameRequestPliRtcp), 0);
    }
    forward.to = receiver, forward.channel = receive_channel;
    back.to = sender, back.channel = send_channel;
    ASSERT_EQ(sender->RegisterSendTransport(send_channel, forward), 0);
    ASSERT_EQ(receiver->RegisterSendTransport(receive_channel, back), 0);
    ASSERT_EQ(sender->RegisterExternalSendCodec(send_channel, 125, encoder), 0);
    ASSERT_EQ(receiver->RegisterExternalReceiveCodec(receive_channel, 125, decoder), 0);
    ASSERT_EQ(sender->SetSendCodec(send_channel, h264_codec(key_frame_interval)), 0);
    ASSERT_EQ(receiver->SetReceiveCodec(receive_channel, h264_codec(key_frame_interval)), 0);

    ASSERT_GE(sender->NumberOfCaptureDevices(), 1);
    char name[256], id[256];
    ASSERT_EQ(sender->GetCaptureDevice(0, name, sizeof name, id, sizeof id), 0);
    EXPECT_STREQ(id, kTestDeviceId);
    ASSERT_EQ(sender->AllocateCaptureDevice(id, sizeof id, capture_id), 0);
    ASSERT_EQ(sender->ConnectCaptureDevice(capture_id, send_channel), 0);
    ASSERT_EQ(sender->AddRenderer(capture_id, kVideoI420, &local), 0);
    ASSERT_EQ(sender->StartRender(capture_id), 0);
    ASSERT_EQ(receiver->AddRenderer(receive_channel, kVideoI420, &remote), 0);
    ASSERT_EQ(receiver->StartRender(receive_channel), 0);
    // Receiving starts before sending, and capture last, so the first key frame finds the whole
    // path ready.
    ASSERT_EQ(receiver->StartReceive(receive_channel), 0);
    ASSERT_EQ(sender->StartSend(send_channel), 0);
    CaptureCapability capability;
    capability.width = kWidth, capability.height = kHeight, capability.maxFPS = 20, capability.rawType = kVideoYUY2;
    ASSERT_EQ(sender->StartCapture(capture_id, capability), 0);
  }

  ~engine_pair() override
  {
    sender->StopCapture(capture_id);
    sender->ReleaseCaptureDevice(capture_id);
    VideoEngine::Delete(sender);
    VideoEngine::Delete(receiver);
    // The codecs belong to the fixture and are destroyed after the engines they were registered
    // with.
    DestroyH264VideoEncoder(encoder);
    DestroyH264VideoDecoder(decoder);
  }
};

}  // namespace

TEST_F(engine_pair, TheFarEndSeesThePattern)
{
  start(20);
  ASSERT_TRUE(remote.wait_for_frames(30));
  ASSERT_TRUE(local.wait_for_frames(30));
  i420_frame picture;
  {
    // Copied under the lock so that the slow comparison with 200 patterns does not hold up
    // delivery.
    const std::lock_guard<std::mutex> hold(remote.m);
    EXPECT_EQ(remote.width, unsigned(kWidth));
    EXPECT_EQ(remote.height, unsigned(kHeight));
    picture = remote.last;
  }
  EXPECT_GT(pattern_psnr(picture), 32.0);
  // The rate check below takes its time from the frame count: 30 frames are 1.5 seconds, so up to
  // 131250 bytes would pass.
  const channel_statistics sent = sender->statistics(send_channel);
  EXPECT_GE(sent.key_frames_sent, 2u);  // the first picture and one every 20
  // Within the 500 kbit/s ceiling, allowing for the key frames' burst.
  EXPECT_LT(double(sent.bytes_sent) * 8 / (sent.frames_sent / 20.0), 700000.0);
  EXPECT_GE(sent.receiver_reports_received, 1u);
}

// With no periodic key frame, a lost picture is only repaired by the receiver's picture-loss request.
TEST_F(engine_pair, ALostPictureIsRepairedThroughAPictureLossRequest)
{
  // At 20 frames a second the next periodic key frame would be 5000 seconds away.
  start(100000);
  ASSERT_TRUE(remote.wait_for_frames(10));
  forward.drop = 3;
  // Read after the drop is armed, so the 20 further pictures have to arrive despite the loss.
  const int before = [&] {
    const std::lock_guard<std::mutex> hold(remote.m);
    return remote.frames;
  }();
  ASSERT_TRUE(remote.wait_for_frames(before + 20));
  const channel_statistics received = receiver->statistics(receive_channel);
  const channel_statistics sent = sender->statistics(send_channel);
  EXPECT_GE(received.pictures_lost, 1u);
  EXPECT_GE(received.plis_sent, 1u);
  EXPECT_GE(sent.plis_received, 1u);
  // The first picture's key frame and at least one more, the answer to the request.
  EXPECT_GE(sent.key_frames_sent, 2u);
  const std::lock_guard<std::mutex> hold(remote.m);
  EXPECT_GT(pattern_psnr(remote.last), 32.0);
}
