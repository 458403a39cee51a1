/*
 * Answers what codecs the engine lists and how their packets divide, and builds encoders and
 * decoders by payload type. Listing and building are separate: a codec can have an entry here and
 * still be refused by make_encoder.
 */
#include "standins/voice_engine/codec_table.h"

#include <array>

#include "standins/voice_engine/trace.h"

namespace webrtc::voe {

namespace {

struct entry {
  int index;
  CodecInst codec;
};

// The indices have gaps, so codec_entry searches for them instead of indexing. Packet sizes are in
// samples: G729's 480 is 60 ms, or six frames.
constexpr std::array<entry, 5> kTable{{
    {0, {kPayloadIsac, "ISAC", 16000, 480, 1, 32000}},
    {3, {kPayloadL16, "L16", 8000, 80, 1, 128000}},
    {10, {kPayloadPcma, "PCMA", 8000, 160, 1, 64000}},
    {13, {kPayloadIlbc, "iLBC", 8000, 240, 1, 13300}},
    {16, {kPayloadG729, "G729", 8000, 480, 1, 8000}},
}};

}  // namespace

// Lets a payload be measured without a decoder: 20 bytes of G.729 are two frames, or 160 samples.
// The figures must match the codec classes' frame_bytes and frame_samples. On false, layout is
// left as it was.
bool payload_layout(int payload_type, frame_layout& layout) {
  switch (payload_type) {
    case kPayloadPcma:
      layout = {80, 80};
      return true;
    case kPayloadG729:
      layout = {10, 80};
      return true;
    case kPayloadIlbc:
      layout = {50, 240};
      return true;
    default:
      return false;
  }
}

bool codec_entry(int index, CodecInst& codec) {
  for (const auto& e : kTable) {
    if (e.index == index) {
      codec = e.codec;
      return true;
    }
  }
  return false;
}

// Only pltype picks the encoder; the sampling rate, channels and packet size are for the caller to
// check, as channel::set_send_codec does.
std::unique_ptr<audio_encoder> make_encoder(const CodecInst& codec) {
  switch (codec.pltype) {
    case kPayloadPcma:
      return make_pcma_encoder();
    case kPayloadG729:
      return make_g729_encoder();
    case kPayloadIlbc:
      return make_ilbc_encoder();
    case kPayloadIsac:
      trace(kTraceError, "iSAC is not available in this engine: codec refused");
      return nullptr;
    default:
      trace(kTraceError, "no encoder for payload type %d (%s)", codec.pltype, codec.plname);
      return nullptr;
  }
}

std::unique_ptr<audio_decoder> make_decoder(int payload_type) {
  switch (payload_type) {
    case kPayloadPcma:
      return make_pcma_decoder();
    case kPayloadG729:
      return make_g729_decoder();
    case kPayloadIlbc:
      return make_ilbc_decoder();
    default:
      trace(kTraceWarning, "no decoder for payload type %d: packets dropped", payload_type);
      return nullptr;
  }
}

}  // namespace webrtc::voe
