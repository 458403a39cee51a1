#pragma once
// Our video engine, with the operations the service's video stream calls, in one object: channels
// that send a capture device's pictures as H.264 over RTP through an outside transport and decode what
// comes back, compound RTCP with receiver reports and picture-loss requests, and renderers that get
// every captured and decoded picture as I420.

#include "standins/video_engine/capture_source.h"
#include "standins/video_engine/h264_codec.h"
#include "standins/video_engine/rtcp_packets.h"
#include "standins/video_engine/rtp_h264.h"
#include "standins/voice_engine/common_types.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace webrtc {

enum RawVideoType { kVideoI420 = 0, kVideoYUY2 = 2 };
enum VideoCodecType { kVideoCodecVP8 = 0, kVideoCodecI420 = 1, kVideoCodecH264 = 2 };
enum ViERTCPMode { kRtcpNone = 0, kRtcpCompound_RFC4585 = 1 };
enum ViEKeyFrameRequestMethod { kViEKeyFrameRequestNone = 0, kViEKeyFrameRequestPliRtcp = 1 };

struct CaptureCapability {
  unsigned width = 0;
  unsigned height = 0;
  unsigned maxFPS = 0;
  unsigned expectedCaptureDelay = 0;
  RawVideoType rawType = kVideoI420;
  VideoCodecType codecType = kVideoCodecVP8;
  bool interlaced = false;
};

struct VideoCodec {
  VideoCodecType codecType = kVideoCodecH264;
  char plName[32] = {};
  unsigned char plType = 0;
  unsigned short width = 0;
  unsigned short height = 0;
  unsigned startBitrate = 0;  // kbit/s
  unsigned maxBitrate = 0;
  unsigned minBitrate = 0;
  unsigned char maxFramerate = 0;
  int keyFrameInterval = 0;  // pictures
};

// Where pictures go; called on the engine's capture and receive threads.
class ExternalRenderer {
 public:
  virtual int FrameSizeChange(unsigned width, unsigned height, unsigned number_of_streams) = 0;
  virtual int DeliverFrame(unsigned char* buffer, size_t size, uint32_t time_stamp, int64_t ntp_time_ms,
                           int64_t render_time_ms, void* handle) = 0;
  virtual bool IsTextureSupported() = 0;
  virtual ~ExternalRenderer() = default;
};

// The external H.264 coder pair a channel is given (created and destroyed by the functions below).
class VideoEncoder {
 public:
  h264_encoder coder;
};
class VideoDecoder {
 public:
  h264_decoder coder;
};
VideoEncoder* CreateH264VideoEncoder();
VideoDecoder* CreateH264VideoDecoder();
void DestroyH264VideoEncoder(VideoEncoder* encoder);
void DestroyH264VideoDecoder(VideoDecoder* decoder);

struct channel_statistics {
  uint32_t frames_sent = 0;
  uint32_t key_frames_sent = 0;
  uint32_t packets_sent = 0;
  uint64_t bytes_sent = 0;
  uint32_t frames_decoded = 0;
  uint32_t pictures_lost = 0;
  uint32_t plis_sent = 0;
  uint32_t plis_received = 0;
  uint32_t receiver_reports_received = 0;
};

class VideoEngine {
 public:
  static constexpr int kFirstCaptureId = 1000;  // renderer ids: channels below, capture devices from here

  static VideoEngine* Create();
  static bool Delete(VideoEngine*& engine);
  ~VideoEngine();

  // Base.
  int Init();
  int CreateChannel(int& channel);
  int DeleteChannel(int channel);
  int StartReceive(int channel);
  int StopReceive(int channel);
  int StartSend(int channel);
  int StopSend(int channel);

  // RTP/RTCP.
  int SetTransmissionSmoothingStatus(int channel, bool enable);
  int SetRTCPStatus(int channel, ViERTCPMode mode);
  int SetLocalSSRC(int channel, uint32_t ssrc);
  int SetKeyFrameRequestMethod(int channel, ViEKeyFrameRequestMethod method);
  int SetRembStatus(int channel, bool sender, bool receiver);

  // Capture.
  int NumberOfCaptureDevices();
  int GetCaptureDevice(unsigned index, char* name, unsigned name_length, char* unique_id, unsigned unique_id_length);
  int AllocateCaptureDevice(const char* unique_id, unsigned unique_id_length, int& capture_id);
  int ConnectCaptureDevice(int capture_id, int channel);
  int StartCapture(int capture_id, const CaptureCapability& capability);
  int StopCapture(int capture_id);
  int DisconnectCaptureDevice(int channel);
  int ReleaseCaptureDevice(int capture_id);

  // Render: id is a capture id (the local picture) or a channel (the decoded far end).
  int AddRenderer(int id, RawVideoType type, ExternalRenderer* renderer);
  int StartRender(int id);
  int StopRender(int id);
  int RemoveRenderer(int id);

  // Codec.
  int NumberOfCodecs() const;
  int GetCodec(unsigned index, VideoCodec& codec) const;
  int SetSendCodec(int channel, const VideoCodec& codec);
  int SetReceiveCodec(int channel, const VideoCodec& codec);
  int RegisterExternalSendCodec(int channel, unsigned char payload_type, VideoEncoder* encoder);
  int DeRegisterExternalSendCodec(int channel, unsigned char payload_type);
  int RegisterExternalReceiveCodec(int channel, unsigned char payload_type, VideoDecoder* decoder);
  int DeRegisterExternalReceiveCodec(int channel, unsigned char payload_type);

  // Network.
  int RegisterSendTransport(int channel, Transport& transport);
  int DeregisterSendTransport(int channel);
  int ReceivedRTPPacket(int channel, const void* data, size_t length);
  int ReceivedRTCPPacket(int channel, const void* data, size_t length);

  channel_statistics statistics(int channel);

 private:
  struct renderer_slot;
  struct channel_state;
  struct capture_state;

  VideoEngine() = default;
  void on_captured(int capture_id, const i420_frame& frame, int64_t time_ms);
  void send_picture(channel_state& c, const i420_frame& frame, int64_t time_ms);  // under c.send_mutex
  void send_rtcp(channel_state& c, bool picture_loss);                              // under c.receive_mutex
  void render(int id, const i420_frame& frame, uint32_t time_stamp);
  std::shared_ptr<channel_state> find_channel(int channel);

  std::mutex mutex_;  // the maps and the settings of channels and captures
  bool initialised_ = false;
  int next_channel_ = 0;
  int next_capture_ = kFirstCaptureId;
  std::map<int, std::shared_ptr<channel_state>> channels_;
  std::map<int, std::unique_ptr<capture_state>> captures_;
  std::mutex render_mutex_;  // renderers: taken on every delivery, so removal waits for one under way
  std::map<int, std::unique_ptr<renderer_slot>> renderers_;
};

}  // namespace webrtc
