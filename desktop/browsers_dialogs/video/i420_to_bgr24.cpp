/*
 * Converts a planar I420 picture to packed 24-bit pixels in integer arithmetic, with factors
 * scaled by 256 and shifted back at the end.
 */
#include "desktop/browsers_dialogs/video/i420_to_bgr24.h"

#include <algorithm>

namespace {

uint8_t clamp_byte(int value) { return static_cast<uint8_t>(std::clamp(value >> 8, 0, 255)); }

}  // namespace

size_t I420Bytes(int width, int height)
{
    const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
    // Odd sizes round the half planes up: 5x3 takes 15 + 2 * 3 * 2 = 27 bytes.
    return w * h + 2 * ((w + 1) / 2) * ((h + 1) / 2);
}

size_t Bgr24Bytes(int width, int height) { return static_cast<size_t>(width) * static_cast<size_t>(height) * 3; }

void I420ToBgr24(const uint8_t* i420, int width, int height, uint8_t* bgr)
{
    const int chroma_width = (width + 1) / 2, chroma_height = (height + 1) / 2;
    const uint8_t* luma = i420;
    const uint8_t* blue_diff = luma + static_cast<size_t>(width) * height;
    const uint8_t* red_diff = blue_diff + static_cast<size_t>(chroma_width) * chroma_height;
    for (int y = 0; y < height; ++y) {
        // Two rows, and below two columns, share one chroma sample.
        const uint8_t* u_row = blue_diff + static_cast<size_t>(y / 2) * chroma_width;
        const uint8_t* v_row = red_diff + static_cast<size_t>(y / 2) * chroma_width;
        for (int x = 0; x < width; ++x) {
            // 128 is half of 256 and rounds the later shift. With neutral chroma, luma 16 gives 0
            // and luma 235 gives 65390 >> 8 = 255.
            const int c = 298 * (luma[static_cast<size_t>(y) * width + x] - 16) + 128;
            const int d = u_row[x / 2] - 128, e = v_row[x / 2] - 128;
            *bgr++ = clamp_byte(c + 516 * d);
            *bgr++ = clamp_byte(c - 100 * d - 208 * e);
            *bgr++ = clamp_byte(c + 409 * e);
        }
    }
}
