/*
 * Turns received RTP packets into 10 ms frames for playout. on_packet splits each payload into
 * codec frames and puts them in the jitter buffer. next_frame first plays what is left of the last
 * decoded frame, and only then has decode_next take another. Both sides can switch the decoder, so
 * they share one lock.
 */
#include "standins/voice_engine/receive_path.h"

#include <speex/speex_jitter.h>

#include <algorithm>

#include "standins/voice_engine/codec_table.h"
#include "standins/voice_engine/rtp_packet.h"

namespace webrtc::voe {

namespace {
constexpr int kMaxFrameBytes = 80;
}

receive_path::receive_path() : buffer(jitter_buffer_init(kFrameSamples)) {}

receive_path::~receive_path() { jitter_buffer_destroy(buffer); }

// The type is remembered even when no decoder could be made, so more packets of it fail without
// another try. A change of type drops the old decoder's state. Callers hold the lock.
bool receive_path::use_decoder(int payload_type) {
  if (payload_type == decoder_type) return decoder != nullptr;
  decoder = make_decoder(payload_type);
  decoder_type = payload_type;
  return decoder != nullptr;
}

int receive_path::on_packet(const uint8_t* data, size_t length) {
  rtp_header header;
  const uint8_t* payload = nullptr;
  size_t payload_length = 0;
  frame_layout layout{};
  if (!parse_rtp(data, length, header, payload, payload_length) || !payload_layout(header.payload_type, layout))
    return -1;

  std::lock_guard<std::mutex> hold(lock);
  stats.on_packet(header.ssrc, header.sequence, payload_length);
  if (!use_decoder(header.payload_type)) return -1;

  // Each codec frame is a jitter-buffer packet of its own, so a lost packet costs only its frames.
  uint32_t timestamp = header.timestamp;
  for (size_t at = 0; at < payload_length; at += static_cast<size_t>(layout.bytes)) {
    size_t bytes = std::min(payload_length - at, static_cast<size_t>(layout.bytes));
    JitterBufferPacket packet{};
    packet.data = const_cast<char*>(reinterpret_cast<const char*>(payload + at));
    packet.len = static_cast<spx_uint32_t>(bytes);
    packet.timestamp = timestamp;
    packet.span = static_cast<spx_uint32_t>(layout.samples);
    // All frames of one packet carry its sequence number; the advancing timestamp sets their
    // order.
    packet.sequence = header.sequence;
    packet.user_data = static_cast<spx_uint32_t>(header.payload_type);
    jitter_buffer_put(buffer, &packet);
    timestamp += static_cast<uint32_t>(layout.samples);
  }
  has_audio = true;
  return 0;
}

void receive_path::next_frame(int16_t* frame) {
  std::lock_guard<std::mutex> hold(lock);
  if (pending_count > 0) {
    std::copy_n(pending.begin() + pending_at, kFrameSamples, frame);
    pending_at += kFrameSamples;
    pending_count -= kFrameSamples;
    // The jitter buffer gave out the whole codec frame at once, so it is told how much is still
    // unplayed to keep its timing right.
    jitter_buffer_remaining_span(buffer, static_cast<spx_uint32_t>(pending_count));
  } else if (has_audio) {
    decode_next(frame);
  } else {
    std::fill_n(frame, kFrameSamples, 0);
  }
  jitter_buffer_tick(buffer);
}

// Runs under the lock and only once pending is used up, because it decodes straight into pending.
// A frame of 3 * kFrameSamples plays its first third now and leaves pending_count at 2 *
// kFrameSamples for the next two calls.
void receive_path::decode_next(int16_t* frame) {
  char bytes[kMaxFrameBytes];
  JitterBufferPacket packet{};
  packet.data = bytes;
  packet.len = sizeof bytes;
  int result = jitter_buffer_get(buffer, &packet, kFrameSamples, nullptr);

  int16_t* out = pending.data();
  int produced = kFrameSamples;
  if (result == JITTER_BUFFER_OK && use_decoder(static_cast<int>(packet.user_data))) {
    missing = 0;
    decoder->decode(reinterpret_cast<const uint8_t*>(bytes), packet.len, out);
    produced = decoder->frame_samples();
  } else if (decoder && ++missing <= kConcealedFrames) {
    decoder->conceal(out);  // the buffer skipped 10 ms only, so a longer concealed frame is cut
  } else {
    std::fill_n(out, kFrameSamples, 0);
  }
  std::copy_n(out, kFrameSamples, frame);
  pending_at = kFrameSamples;
  pending_count = produced - kFrameSamples;
}

CallStatistics receive_path::statistics() {
  std::lock_guard<std::mutex> hold(lock);
  return stats.read();
}

// The decoder and the counters stay; next_frame gives silence until another packet is buffered.
void receive_path::reset() {
  std::lock_guard<std::mutex> hold(lock);
  jitter_buffer_reset(buffer);
  has_audio = false;
  missing = 0;
  pending_count = 0;
}

}  // namespace webrtc::voe
