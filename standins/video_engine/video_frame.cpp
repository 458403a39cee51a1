/*
 * Generates, converts and compares pictures in memory. The generator fills a YUYV buffer, the
 * converter turns such rows into an I420 frame, and the comparison measures how far two frames'
 * luma differs. Nothing is kept between calls, so equal arguments give equal results. The
 * generator does not return its row stride, so a caller has to work it out the same way before
 * converting.
 */
#include "standins/video_engine/video_frame.h"

#include <cmath>

namespace webrtc {
namespace {

constexpr int kBlock = 32;   // the moving block's side
constexpr double kEqualPsnr = 99.0;

// Colour bars in the top half, a luma ramp below.
void pattern_pixel(int x, int y, int width, int height, uint8_t& luma, uint8_t& cb, uint8_t& cr)
{
  static const uint8_t bars[8][3] = {{235, 128, 128}, {210, 16, 146}, {170, 166, 16}, {145, 54, 34},
                                     {106, 202, 222}, {81, 90, 240}, {41, 240, 110}, {16, 128, 128}};
  if (y < height / 2) {
    // With x below width the index stays within the table: at width 640, x 639 gives 5112 / 640 =
    // 7.
    const uint8_t* bar = bars[x * 8 / width];
    luma = bar[0], cb = bar[1], cr = bar[2];
    return;
  }
  luma = static_cast<uint8_t>(16 + 219 * x / width);
  cb = static_cast<uint8_t>(128 + 40 * (y - height / 2) / height);
  cr = 128;
}

}  // namespace

size_t i420_frame::size_for(int width, int height)
{
  // Odd sizes round the chroma planes up: 3x3 needs 9 + 2 * 2 * 2 = 17 bytes.
  const size_t cw = static_cast<size_t>((width + 1) / 2), ch = static_cast<size_t>((height + 1) / 2);
  return static_cast<size_t>(width) * height + 2 * cw * ch;
}

void i420_frame::resize(int w, int h)
{
  width = w;
  height = h;
  data.resize(size_for(w, h));
}

void yuyv_to_i420(const uint8_t* yuyv, int stride, int width, int height, i420_frame& out)
{
  out.resize(width, height);
  for (int row = 0; row < height; ++row) {
    const uint8_t* line = yuyv + static_cast<size_t>(row) * stride;
    uint8_t* y = out.y() + static_cast<size_t>(row) * width;
    for (int x = 0; x < width; ++x) y[x] = line[2 * x];
  }
  const int cw = out.chroma_width();
  for (int row = 0; row < out.chroma_height(); ++row) {
    const uint8_t* a = yuyv + static_cast<size_t>(2 * row) * stride;
    // At an odd height the last row has no partner and is averaged with itself, which avoids
    // reading past the buffer.
    const uint8_t* b = 2 * row + 1 < height ? a + stride : a;
    uint8_t* u = out.u() + static_cast<size_t>(row) * cw;
    uint8_t* v = out.v() + static_cast<size_t>(row) * cw;
    for (int x = 0; x < cw; ++x) {
      const int at = 4 * x;
      u[x] = static_cast<uint8_t>((a[at + 1] + b[at + 1] + 1) / 2);
      v[x] = static_cast<uint8_t>((a[at + 3] + b[at + 3] + 1) / 2);
    }
  }
}

void test_pattern_yuyv(int width, int height, uint32_t frame_number, std::vector<uint8_t>& out)
{
  // Two pixels share four bytes, so an odd width is padded to a whole pair: width 5 gives 12
  // bytes.
  const int stride = 2 * ((width + 1) / 2) * 2;
  out.assign(static_cast<size_t>(stride) * height, 0);
  // The block moves four pixels a frame and wraps before leaving the picture: at width 640, frame
  // 151 puts it at 604 and frame 152 at 0. Widths up to 32 use modulo 1, which holds it at 0.
  const int block_x = static_cast<int>(frame_number * 4 % static_cast<uint32_t>(width > kBlock ? width - kBlock : 1));
  for (int y = 0; y < height; ++y) {
    uint8_t* line = out.data() + static_cast<size_t>(y) * stride;
    for (int x = 0; x < width; x += 2) {
      uint8_t l0, l1, cb, cr, unused_b, unused_r;
      pattern_pixel(x, y, width, height, l0, cb, cr);
      pattern_pixel(x + 1 < width ? x + 1 : x, y, width, height, l1, unused_b, unused_r);
      const bool in_block = y >= height / 2 - kBlock / 2 && y < height / 2 + kBlock / 2 && x >= block_x && x < block_x + kBlock;
      if (in_block) l0 = l1 = 235, cb = cr = 128;
      line[2 * x] = l0;
      line[2 * x + 1] = cb;
      line[2 * x + 2] = l1;
      line[2 * x + 3] = cr;
    }
  }
}

double luma_psnr(const i420_frame& a, const i420_frame& b)
{
  if (a.width != b.width || a.height != b.height || a.width == 0) return 0;
  const size_t n = static_cast<size_t>(a.width) * a.height;
  double error = 0;
  for (size_t i = 0; i < n; ++i) {
    const double d = double(a.data[i]) - double(b.data[i]);
    error += d * d;
  }
  // Equal planes would divide by zero below. A difference of 1 in every pixel gives about 48.1 dB.
  if (error == 0) return kEqualPsnr;
  return 10 * std::log10(255.0 * 255.0 * double(n) / error);
}

}  // namespace webrtc
