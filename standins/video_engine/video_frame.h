#pragma once
// Pictures as the video engine moves them: I420 (a full-size Y plane, then U and V at half size each
// way), and the conversion from the YUYV (YUY2) that cameras deliver.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace webrtc {

struct i420_frame {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> data;  // Y, then U, then V

  static size_t size_for(int width, int height);
  void resize(int w, int h);
  uint8_t* y() { return data.data(); }
  uint8_t* u() { return data.data() + static_cast<size_t>(width) * height; }
  uint8_t* v() { return u() + static_cast<size_t>(chroma_width()) * chroma_height(); }
  const uint8_t* y() const { return data.data(); }
  const uint8_t* u() const { return data.data() + static_cast<size_t>(width) * height; }
  const uint8_t* v() const { return u() + static_cast<size_t>(chroma_width()) * chroma_height(); }
  int chroma_width() const { return (width + 1) / 2; }
  int chroma_height() const { return (height + 1) / 2; }
};

// Packed YUYV rows (stride in bytes) to I420; chroma of each row pair is averaged.
void yuyv_to_i420(const uint8_t* yuyv, int stride, int width, int height, i420_frame& out);

// The synthetic camera's picture, YUYV, the same for every frame number but for a small moving block,
// so that the coder has both still and changing areas.
void test_pattern_yuyv(int width, int height, uint32_t frame_number, std::vector<uint8_t>& out);

// Peak signal-to-noise ratio of the Y planes of two pictures of one size (dB; 99 when equal).
double luma_psnr(const i420_frame& a, const i420_frame& b);

}  // namespace webrtc
