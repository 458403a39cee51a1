#pragma once
// One I420 picture (a full-size luma plane, then the blue- and red-difference planes at half size, each
// (width + 1) / 2 by (height + 1) / 2) to 24-bit pixels in blue, green, red byte order, rows of
// width * 3 bytes, with the studio-range BT.601 matrix that cameras and H.264 decoders deliver.

#include <cstddef>
#include <cstdint>

// Bytes of the I420 picture and of its 24-bit form.
size_t I420Bytes(int width, int height);
size_t Bgr24Bytes(int width, int height);

void I420ToBgr24(const uint8_t* i420, int width, int height, uint8_t* bgr);
