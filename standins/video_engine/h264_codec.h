#pragma once
// H.264 through openh264: the encoder gives each picture's NAL units (without start codes), the
// decoder takes an access unit and gives the picture.

#include "standins/video_engine/video_frame.h"

#include <cstdint>
#include <vector>

class ISVCEncoder;
class ISVCDecoder;

namespace webrtc {

struct h264_settings {
  int width = 0;
  int height = 0;
  int max_fps = 20;
  int start_kbps = 400;
  int max_kbps = 500;
  int key_frame_interval = 20;
};

class h264_encoder {
 public:
  h264_encoder() = default;
  ~h264_encoder();
  h264_encoder(const h264_encoder&) = delete;
  h264_encoder& operator=(const h264_encoder&) = delete;

  // Sets the coder up, again when it was already: the next picture is a key frame.
  bool init(const h264_settings& settings);
  // False on an encoder error; nals stays empty for a skipped picture.
  bool encode(const i420_frame& frame, int64_t time_ms, std::vector<std::vector<uint8_t>>& nals, bool& key);
  void request_key_frame() { key_wanted_ = true; }
  int width() const { return settings_.width; }
  int height() const { return settings_.height; }

 private:
  void release();

  ISVCEncoder* encoder_ = nullptr;
  h264_settings settings_;
  bool key_wanted_ = false;
};

class h264_decoder {
 public:
  h264_decoder();
  ~h264_decoder();
  h264_decoder(const h264_decoder&) = delete;
  h264_decoder& operator=(const h264_decoder&) = delete;

  enum result { kPicture, kNoPicture, kError };
  // Annex B bytes of one access unit.
  result decode(const std::vector<uint8_t>& access_unit, i420_frame& out);

 private:
  ISVCDecoder* decoder_ = nullptr;
};

}  // namespace webrtc
