/*
 * Carries audio both ways for one channel, 10 ms at a time. On the way out a frame is muted or
 * copied, combined with a file or a tone, processed and recorded, then gathered into codec frames
 * and those into an RTP packet. On the way in the receiver's frame is processed, mixed with a
 * local file and recorded. A codec must be set before frames are sent to a destination, since
 * send_frame uses the encoder directly.
 */
#include "standins/voice_engine/channel.h"

#include <algorithm>
#include <random>

#include "standins/voice_engine/rtp_packet.h"
#include "standins/voice_engine/trace.h"

namespace webrtc::voe {

// The enum's values 0, 2 and 4 leave gaps, so they are mapped to 0, 1 and 2 to index the
// processors array; -1 is no index.
int processing_slot(ProcessingTypes type) {
  switch (type) {
    case kPlaybackPerChannel:
      return 0;
    case kRecordingPerChannel:
      return 1;
    case kRecordingPreprocessing:
      return 2;
  }
  return -1;
}

namespace {
uint32_t random_word() {
  static std::random_device device;
  return device();
}
}  // namespace

// Random starting points make packets of a restarted engine distinct from the previous call's.
channel::channel(int number_)
    : number(number_),
      sequence(static_cast<uint16_t>(random_word())),
      timestamp(random_word()),
      ssrc(random_word()) {}

// The new encoder replaces the old one only after every check has passed, so a refused codec
// leaves the current one in use.
int channel::set_send_codec(const CodecInst& codec) {
  auto candidate = make_encoder(codec);
  if (!candidate) return -1;
  int frame = candidate->frame_samples();
  // Payload size of a full packet: G.729 with 480 samples gives 480 / 80 * 10 = 60 bytes.
  size_t bytes = codec.pacsize > 0 ? static_cast<size_t>(codec.pacsize / frame * candidate->frame_bytes()) : 0;
  // A packet must be a whole number of codec frames, so that the sample count in send_frame lands
  // exactly on packet_samples and the coded bytes stay inside the packet array.
  if (codec.pacsize <= 0 || codec.pacsize % frame != 0 || kRtpHeaderBytes + bytes > kMaxPacketBytes ||
      codec.plfreq != kSampleRate || codec.channels != 1) {
    trace(kTraceError, "channel %d: %s with %d samples per packet is not supported", number, codec.plname,
          codec.pacsize);
    return -1;
  }
  encoder = std::move(candidate);
  packet_samples = codec.pacsize;
  payload_type = codec.pltype;
  // PCM and coded bytes gathered so far belong to the previous codec and must not go out under the
  // new payload type.
  pcm_count = 0;
  payload_bytes = 0;
  packet_count_samples = 0;
  return 0;
}

void channel::start_sending() {
  pcm_count = 0;
  payload_bytes = 0;
  packet_count_samples = 0;
  sending = true;
}

void channel::send_frame(const int16_t* microphone) {
  int16_t frame[kFrameSamples];
  if (muted)
    std::fill_n(frame, kFrameSamples, 0);
  else
    std::copy_n(microphone, kFrameSamples, frame);
  // Both come after the mute, so a file or tone still goes out on a muted channel. The tone is
  // last and overwrites the file.
  if (microphone_file.active()) microphone_file.play_into(frame, microphone_file_mixes);
  if (dtmf.active()) dtmf.fill(frame);
  if (auto* p = processors[processing_slot(kRecordingPerChannel)])
    p->Process(number, kRecordingPerChannel, frame, kFrameSamples, kSampleRate, false);
  sent_recording.write(frame, kFrameSamples);

  // Nobody to send to: no coding. The clock runs on, so a destination named later gets a
  // timestamp that matches the time gone by.
  if (!transport || !transport->HasDestination()) {
    // With 240 samples coded and none waiting, this frame moves the timestamp on by 240 + 0 + 80 =
    // 320.
    timestamp += static_cast<uint32_t>(packet_count_samples + pcm_count + kFrameSamples);  // a part-made packet too
    pcm_count = 0;
    payload_bytes = 0;
    packet_count_samples = 0;
    return;
  }
  std::copy_n(frame, kFrameSamples, pcm.begin() + pcm_count);
  pcm_count += kFrameSamples;
  // iLBC waits here for three 10 ms frames; G.729 and PCMA code on each call.
  if (pcm_count < encoder->frame_samples()) return;
  encoder->encode(pcm.data(), packet.data() + kRtpHeaderBytes + payload_bytes);
  payload_bytes += static_cast<size_t>(encoder->frame_bytes());
  packet_count_samples += pcm_count;
  pcm_count = 0;
  if (packet_count_samples >= packet_samples) send_packet();
}

// The timestamp sent is that of the packet's first sample, so it advances only after the header is
// written. The 16-bit sequence number wraps to 0 after 65535.
void channel::send_packet() {
  rtp_header header;
  header.payload_type = payload_type;
  header.sequence = sequence++;
  header.timestamp = timestamp;
  header.ssrc = ssrc;
  write_rtp_header(header, packet.data());
  timestamp += static_cast<uint32_t>(packet_count_samples);
  if (transport) transport->SendPacket(number, packet.data(), kRtpHeaderBytes + payload_bytes);
  payload_bytes = 0;
  packet_count_samples = 0;
}

// The local file is mixed in after noise suppression and the external processor, so neither alters
// it, while the recording holds all that is played.
void channel::playout_frame(int16_t* frame) {
  if (receiving)
    receiver->next_frame(frame);
  else
    std::fill_n(frame, kFrameSamples, 0);
  if (receive_noise) receive_noise->process(frame, 0);
  if (auto* p = processors[processing_slot(kPlaybackPerChannel)])
    p->Process(number, kPlaybackPerChannel, frame, kFrameSamples, kSampleRate, false);
  if (local_file.active()) local_file.play_into(frame, true);
  playout_recording.write(frame, kFrameSamples);
}

}  // namespace webrtc::voe
