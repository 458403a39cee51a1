#pragma once
// The engine's codec table and the codecs behind its payload types.

#include <memory>

#include "standins/voice_engine/audio_codec.h"
#include "standins/voice_engine/common_types.h"

namespace webrtc::voe {

constexpr int kPayloadPcma = 8;
constexpr int kPayloadG729 = 18;
constexpr int kPayloadIlbc = 102;
constexpr int kPayloadIsac = 103;
constexpr int kPayloadL16 = -1;  // a file format, never on the wire

constexpr int kMaxPacketBytes = 512;  // RTP header and payload of one sent packet

// How a payload type's packets divide into frames.
struct frame_layout {
  int bytes;
  int samples;
};
// False for a payload type the engine does not know.
bool payload_layout(int payload_type, frame_layout& layout);

// False for an index the table does not hold.
bool codec_entry(int index, CodecInst& codec);

// Null, with the reason logged, when the payload type has no codec in this build.
std::unique_ptr<audio_encoder> make_encoder(const CodecInst& codec);
std::unique_ptr<audio_decoder> make_decoder(int payload_type);

}  // namespace webrtc::voe
