/*
 * Wraps openh264 so that callers deal in I420 pictures and separate NAL units. On the way out a
 * picture goes to the library by pointer, and the Annex B bytes that come back are cut at their
 * start codes. On the way in one access unit is decoded and its planes are copied into the
 * caller's picture. Both classes own one library object, and a null pointer stands for a coder
 * that is not set up, which encode and decode report as failure. The encoder needs init before its
 * first picture and again when the picture size changes.
 */
#include "standins/video_engine/h264_codec.h"

#include <wels/codec_api.h>

#include <cstring>

namespace webrtc {
namespace {

constexpr int kBitsPerKbit = 1000;

// Splits Annex B bytes at their start codes.
void split_nals(const uint8_t* p, size_t n, std::vector<std::vector<uint8_t>>& out)
{
  size_t i = 0;
  // Gives the length of the start code at an offset, or 0. The bounds are tested first so that
  // nothing past n is read. 00 00 00 01 fails the first test on its third byte and matches the
  // second.
  auto start_code = [&](size_t at) -> size_t {
    if (at + 3 <= n && p[at] == 0 && p[at + 1] == 0 && p[at + 2] == 1) return 3;
    if (at + 4 <= n && p[at] == 0 && p[at + 1] == 0 && p[at + 2] == 0 && p[at + 3] == 1) return 4;
    return 0;
  };
  while (i < n && !start_code(i)) ++i;
  while (i < n) {
    // With 00 00 00 01 67 42 00 00 01 68 the units are 67 42 and 68. Two start codes in a row give
    // no empty unit.
    i += start_code(i);
    size_t end = i;
    while (end < n && !start_code(end)) ++end;
    if (end > i) out.emplace_back(p + i, p + end);
    i = end;
  }
}

void copy_plane(const uint8_t* from, int stride, int width, int height, uint8_t* to)
{
  // The copy drops the padding at the end of rows: with width 352 and stride 384, row 1 is read at
  // byte 384 and written at byte 352.
  for (int row = 0; row < height; ++row)
    std::memcpy(to + static_cast<size_t>(row) * width, from + static_cast<size_t>(row) * stride, static_cast<size_t>(width));
}

}  // namespace

h264_encoder::~h264_encoder() { release(); }

void h264_encoder::release()
{
  // Makes a second call harmless, as when init failed and the destructor runs later.
  if (!encoder_) return;
  encoder_->Uninitialize();
  WelsDestroySVCEncoder(encoder_);
  encoder_ = nullptr;
}

bool h264_encoder::init(const h264_settings& s)
{
  release();
  if (WelsCreateSVCEncoder(&encoder_) != 0 || !encoder_) return false;
  settings_ = s;
  SEncParamExt p;
  encoder_->GetDefaultParams(&p);
  p.iUsageType = CAMERA_VIDEO_REAL_TIME;
  p.iPicWidth = s.width;
  p.iPicHeight = s.height;
  p.fMaxFrameRate = static_cast<float>(s.max_fps);
  p.iTargetBitrate = s.start_kbps * kBitsPerKbit;
  p.iMaxBitrate = s.max_kbps * kBitsPerKbit;
  p.iRCMode = RC_BITRATE_MODE;
  p.uiIntraPeriod = static_cast<unsigned>(s.key_frame_interval);
  p.bEnableFrameSkip = true;
  p.iMultipleThreadIdc = 1;
  p.iSpatialLayerNum = 1;
  p.iTemporalLayerNum = 1;
  // The one spatial layer is the whole picture, so it repeats the size, frame rate and bit rates
  // set above.
  SSpatialLayerConfig& layer = p.sSpatialLayers[0];
  layer.iVideoWidth = s.width;
  layer.iVideoHeight = s.height;
  layer.fFrameRate = p.fMaxFrameRate;
  layer.iSpatialBitrate = p.iTargetBitrate;
  layer.iMaxSpatialBitrate = p.iMaxBitrate;
  layer.sSliceArgument.uiSliceMode = SM_SINGLE_SLICE;
  if (encoder_->InitializeExt(&p) != cmResultSuccess) {
    // The encoder exists but was not initialised, so it is destroyed without Uninitialize. The
    // null pointer then makes encode return false.
    WelsDestroySVCEncoder(encoder_);
    encoder_ = nullptr;
    return false;
  }
  int format = videoFormatI420;
  encoder_->SetOption(ENCODER_OPTION_DATAFORMAT, &format);
  return true;
}

bool h264_encoder::encode(const i420_frame& frame, int64_t time_ms, std::vector<std::vector<uint8_t>>& nals, bool& key)
{
  nals.clear();
  key = false;
  // A picture of another size is refused, not scaled; the caller must run init with the new size
  // first.
  if (!encoder_ || frame.width != settings_.width || frame.height != settings_.height) return false;
  if (key_wanted_) {
    encoder_->ForceIntraFrame(true);
    key_wanted_ = false;
  }
  SSourcePicture picture{};
  picture.iColorFormat = videoFormatI420;
  picture.iPicWidth = frame.width;
  picture.iPicHeight = frame.height;
  picture.iStride[0] = frame.width;
  picture.iStride[1] = picture.iStride[2] = frame.chroma_width();
  picture.pData[0] = const_cast<uint8_t*>(frame.y());
  picture.pData[1] = const_cast<uint8_t*>(frame.u());
  picture.pData[2] = const_cast<uint8_t*>(frame.v());
  picture.uiTimeStamp = time_ms;
  SFrameBSInfo info{};
  if (encoder_->EncodeFrame(&picture, &info) != cmResultSuccess) return false;
  // Frame skipping is on, so rate control may drop a picture. That counts as success with nals
  // empty.
  if (info.eFrameType == videoFrameTypeSkip || info.eFrameType == videoFrameTypeInvalid) return true;
  key = info.eFrameType == videoFrameTypeIDR;
  for (int l = 0; l < info.iLayerNum; ++l) {
    const SLayerBSInfo& layer = info.sLayerInfo[l];
    size_t bytes = 0;
    // The layer's NAL units lie back to back in pBsBuf, so their summed lengths give its size.
    // split_nals only adds to the list, which keeps the layers in order.
    for (int n = 0; n < layer.iNalCount; ++n) bytes += static_cast<size_t>(layer.pNalLengthInByte[n]);
    split_nals(layer.pBsBuf, bytes, nals);
  }
  return true;
}

h264_decoder::h264_decoder()
{
  if (WelsCreateDecoder(&decoder_) != 0 || !decoder_) {
    decoder_ = nullptr;
    return;
  }
  SDecodingParam p{};
  p.sVideoProperty.eVideoBsType = VIDEO_BITSTREAM_AVC;
  if (decoder_->Initialize(&p) != 0) {
    WelsDestroyDecoder(decoder_);
    decoder_ = nullptr;
  }
}

h264_decoder::~h264_decoder()
{
  if (!decoder_) return;
  decoder_->Uninitialize();
  WelsDestroyDecoder(decoder_);
}

h264_decoder::result h264_decoder::decode(const std::vector<uint8_t>& access_unit, i420_frame& out)
{
  if (!decoder_ || access_unit.empty()) return kError;
  uint8_t* planes[3] = {};
  SBufferInfo info{};
  const DECODING_STATE state =
      decoder_->DecodeFrameNoDelay(access_unit.data(), static_cast<int>(access_unit.size()), planes, &info);
  if (state != dsErrorFree) return kError;
  // The bytes were taken without error but no picture came out; out keeps its old contents.
  if (info.iBufferStatus != 1) return kNoPicture;
  const int width = info.UsrData.sSystemBuffer.iWidth;
  const int height = info.UsrData.sSystemBuffer.iHeight;
  const int luma_stride = info.UsrData.sSystemBuffer.iStride[0];
  const int chroma_stride = info.UsrData.sSystemBuffer.iStride[1];
  out.resize(width, height);
  // The planes are the decoder's own memory, so they are copied out before another decode can
  // reuse them.
  copy_plane(planes[0], luma_stride, width, height, out.y());
  copy_plane(planes[1], chroma_stride, out.chroma_width(), out.chroma_height(), out.u());
  copy_plane(planes[2], chroma_stride, out.chroma_width(), out.chroma_height(), out.v());
  return kPicture;
}

}  // namespace webrtc
