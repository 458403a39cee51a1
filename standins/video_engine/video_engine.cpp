/*
 * Carries video both ways between cameras, the network and renderers. A captured picture is shown
 * to the capture's own renderer, then encoded, packetized and handed to the transport of the
 * connected channel. Received packets are joined into access units, decoded and rendered, and
 * losses lead to key frame requests over RTCP. mutex_ guards the tables of channels and captures
 * and is released before a channel's own locks are taken, so sending and receiving do not block
 * each other on it. Codecs, transports and renderers are borrowed and must be deregistered before
 * they are destroyed.
 */
#include "standins/video_engine/video_engine.h"

#include <atomic>
#include <chrono>
#include <cstring>

namespace webrtc {
namespace {

// Used in both directions: packets and codec registrations with another payload type are refused.
constexpr unsigned char kH264PayloadType = 125;
constexpr uint32_t kRtpClockPerMs = 90;  // 90 kHz
constexpr int64_t kReportIntervalMs = 1000;
constexpr int64_t kPictureLossSpacingMs = 200;  // least time between two picture-loss requests
constexpr uint32_t kDefaultSsrc = 0x123456;

// A steady clock, so a change of the system time cannot upset the report and request intervals.
int64_t now_ms()
{
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void copy_text(const std::string& text, char* out, unsigned length)
{
  if (!out || length == 0) return;
  // Keeps room for the terminator: "camera" into 4 bytes gives "cam".
  const size_t n = std::min<size_t>(text.size(), length - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

}  // namespace

// Guarded by render_mutex_. The size is the one last announced to the renderer; 0 x 0 makes the
// first picture announce its own.
struct VideoEngine::renderer_slot {
  ExternalRenderer* renderer = nullptr;
  bool started = false;
  unsigned width = 0, height = 0;
};

// One channel's state, split by lock so that the capture thread and the network can work at once.
// send_mutex covers the encoder, its settings and the packetizer; receive_mutex covers the
// decoder, the depacketizer and the RTCP settings. Both paths take transport_mutex and
// statistics_mutex briefly while holding their own lock, so code holding either of those two must
// not ask for the send or receive lock. The atomics are read without a lock.
struct VideoEngine::channel_state {
  std::atomic<bool> sending{false};
  std::atomic<bool> receiving{false};
  std::atomic<bool> key_wanted{false};

  std::mutex transport_mutex;
  Transport* transport = nullptr;

  std::mutex send_mutex;
  VideoEncoder* encoder = nullptr;
  VideoCodec send_codec;
  bool send_codec_set = false;
  bool encoder_ready = false;
  h264_packetizer packetizer{kH264PayloadType, kDefaultSsrc};
  // Atomic because send_rtcp reads it under receive_mutex, while SetLocalSSRC writes it under
  // send_mutex.
  std::atomic<uint32_t> local_ssrc{kDefaultSsrc};

  std::mutex receive_mutex;
  VideoDecoder* decoder = nullptr;
  bool rtcp = false;
  bool picture_loss_requests = false;
  h264_depacketizer depacketizer;
  // Starts true: nothing can be decoded before the first key picture.
  bool waiting_for_key = true;
  uint32_t remote_ssrc = 0;
  int64_t last_report = 0;
  // Set one spacing back so that the first request is not held up.
  int64_t last_picture_loss = -kPictureLossSpacingMs;
  // Totals at the last report; the next report's loss fraction covers only what came after them.
  uint32_t reported_expected = 0, reported_received = 0;
  i420_frame decoded;

  std::mutex statistics_mutex;
  channel_statistics statistics;
};

// Guarded by mutex_. The source is shared so that a caller can start or stop it after letting go
// of the lock, even if the entry is erased meanwhile. Channel -1 means not connected.
struct VideoEngine::capture_state {
  std::string unique_id;
  std::shared_ptr<capture_source> source;
  int channel = -1;
};

VideoEncoder* CreateH264VideoEncoder() { return new VideoEncoder; }
VideoDecoder* CreateH264VideoDecoder() { return new VideoDecoder; }
void DestroyH264VideoEncoder(VideoEncoder* encoder) { delete encoder; }
void DestroyH264VideoDecoder(VideoDecoder* decoder) { delete decoder; }

VideoEngine* VideoEngine::Create() { return new VideoEngine; }

bool VideoEngine::Delete(VideoEngine*& engine)
{
  delete engine;
  engine = nullptr;
  return true;
}

// The callback given to each source holds a bare pointer to this engine, so every source is
// stopped before the members go away. The list is gathered under the lock and stopped outside it,
// since a capture thread inside on_captured needs mutex_ to finish.
VideoEngine::~VideoEngine()
{
  std::vector<std::shared_ptr<capture_source>> sources;
  {
    const std::lock_guard<std::mutex> hold(mutex_);
    for (auto& [id, c] : captures_)
      if (c->source) sources.push_back(c->source);
  }
  for (auto& s : sources) s->stop();
}

int VideoEngine::Init()
{
  const std::lock_guard<std::mutex> hold(mutex_);
  initialised_ = true;
  return 0;
}

// Returns a shared pointer, so a channel deleted during a call lives on until that call is done.
std::shared_ptr<VideoEngine::channel_state> VideoEngine::find_channel(int channel)
{
  const std::lock_guard<std::mutex> hold(mutex_);
  const auto found = channels_.find(channel);
  return found == channels_.end() ? nullptr : found->second;
}

int VideoEngine::CreateChannel(int& channel)
{
  const std::lock_guard<std::mutex> hold(mutex_);
  // Renderers are looked up by channel id and capture id in one map, so channel ids must stay
  // below the capture range.
  if (!initialised_ || next_channel_ >= kFirstCaptureId) return -1;
  channel = next_channel_++;
  channels_[channel] = std::make_shared<channel_state>();
  return 0;
}

int VideoEngine::DeleteChannel(int channel)
{
  const std::lock_guard<std::mutex> hold(mutex_);
  // Detaches captures from the channel; they keep running and can be connected to another one.
  for (auto& [id, c] : captures_)
    if (c->channel == channel) c->channel = -1;
  return channels_.erase(channel) ? 0 : -1;
}

int VideoEngine::StartReceive(int channel)
{
  const auto c = find_channel(channel);
  if (!c) return -1;
  c->receiving = true;
  return 0;
}

int VideoEngine::StopReceive(int channel)
{
  const auto c = find_channel(channel);
  if (!c) return -1;
  c->receiving = false;
  return 0;
}

int VideoEngine::StartSend(int channel)
{
  const auto c = find_channel(channel);
  if (!c) return -1;
  const std::lock_guard<std::mutex> hold(c->send_mutex);
  // Sending needs an encoder and a send codec first; their order does not matter.
  if (!c->encoder || !c->send_codec_set) return -1;
  c->key_wanted = true;  // the far end starts from a picture of its own
  c->sending = true;
  return 0;
}

int VideoEngine::StopSend(int channel)
{
  const auto c = find_channel(channel);
  if (!c) return -1;
  // Does not wait for send_mutex, so a picture already being encoded may still go out.
  c->sending = false;
  return 0;
}

// Only checks that the channel exists; the packets of a picture are handed over one after another
// without pacing.
int VideoEngine::SetTransmissionSmoothingStatus(int channel, bool) { return find_channel(channel) ? 0 : -1; }

int VideoEngine::SetRTCPStatus(int channel, ViERTCPMode mode)
{
  const auto c = find_channel(channel);
  if (!c) return -1;
  const std::lock_guard<std::mutex> hold(c->receive_mutex);
  // Any other mode turns RTCP off, which also stops key frame requests, whatever
  // SetKeyFrameRequestMethod chose.
  c->rtcp = mode == kRtcpCompound_RFC4585;
  return 0;
}

int VideoEngine::SetLocalSSRC(int channel, uint32_t ssrc)
{
  const auto c = find_channel(channel);
  if (!c) return -1;
  const std::lock_guard<std::mutex> hold(c->send_mutex);
  c->local_ssrc = ssrc;
  c->packetizer.set_ssrc(ssrc);
  return 0;
}

int VideoEngine::SetKeyFrameRequestMethod(int channel, ViEKeyFrameRequestMethod method)
{
  const auto c = find_channel(channel);
  if (!c) return -1;
  const std::lock_guard<std::mutex> hold(c->receive_mutex);
  c->picture_loss_requests = method == kViEKeyFrameRequestPliRtcp;
  return 0;
}

// The rate stays within the codec's limits; no estimate is sent or taken.
int VideoEngine::SetRembStatus(int channel, bool, bool) { return find_channel(channel) ? 0 : -1; }

int VideoEngine::NumberOfCaptureDevices() { return static_cast<int>(capture_devices().size()); }

int VideoEngine::GetCaptureDevice(unsigned index, char* name, unsigned name_length, char* unique_id,
                                  unsigned unique_id_length)
{
  // The devices are listed afresh on each call, so an index may name another device once a camera
  // is plugged in or removed.
  const std::vector<capture_device_info> devices = capture_devices();
  if (index >= devices.size()) return -1;
  copy_text(devices[index].name, name, name_length);
  copy_text(devices[index].unique_id, unique_id, unique_id_length);
  return 0;
}

int VideoEngine::AllocateCaptureDevice(const char* unique_id, unsigned unique_id_length, int& capture_id)
{
  if (!unique_id) return -1;
  // Reads at most unique_id_length bytes, so the text need not be terminated.
  const std::string id(unique_id, strnlen(unique_id, unique_id_length));
  std::unique_ptr<capture_source> source = open_capture_source(id);
  if (!source) return -1;
  const std::lock_guard<std::mutex> hold(mutex_);
  // Checked under the same lock as the insertion, so two callers cannot both take a device. The
  // loser's source is destroyed on return.
  for (const auto& [existing, c] : captures_)
    if (c->unique_id == id) return -1;  // one user per device
  capture_id = next_capture_++;
  auto state = std::make_unique<capture_state>();
  state->unique_id = id;
  state->source = std::move(source);
  captures_[capture_id] = std::move(state);
  return 0;
}

int VideoEngine::ConnectCaptureDevice(int capture_id, int channel)
{
  const std::lock_guard<std::mutex> hold(mutex_);
  const auto found = captures_.find(capture_id);
  if (found == captures_.end() || !channels_.count(channel)) return -1;
  // A capture feeds one channel at a time, so connecting again moves it.
  found->second->channel = channel;
  return 0;
}

int VideoEngine::StartCapture(int capture_id, const CaptureCapability& capability)
{
  std::shared_ptr<capture_source> source;
  {
    const std::lock_guard<std::mutex> hold(mutex_);
    const auto found = captures_.find(capture_id);
    if (found == captures_.end()) return -1;
    source = found->second->source;
  }
  // Started without the lock, because the callback takes mutex_ through on_captured. The callback
  // carries the id rather than the entry, so each picture looks up the current channel.
  const bool started = source->start(static_cast<int>(capability.width), static_cast<int>(capability.height),
                                     static_cast<int>(capability.maxFPS),
                                     [this, capture_id](const i420_frame& frame, int64_t time_ms) {
                                       on_captured(capture_id, frame, time_ms);
                                     });
  return started ? 0 : -1;
}

int VideoEngine::StopCapture(int capture_id)
{
  std::shared_ptr<capture_source> source;
  {
    const std::lock_guard<std::mutex> hold(mutex_);
    const auto found = captures_.find(capture_id);
    if (found == captures_.end()) return -1;
    source = found->second->source;
  }
  source->stop();  // outside the lock: the capture thread takes it for each picture
  return 0;
}

int VideoEngine::DisconnectCaptureDevice(int channel)
{
  const std::lock_guard<std::mutex> hold(mutex_);
  int result = -1;
  for (auto& [id, c] : captures_) {
    // Goes on after a match, as several captures may feed one channel.
    if (c->channel != channel) continue;
    c->channel = -1;
    result = 0;
  }
  return result;
}

int VideoEngine::ReleaseCaptureDevice(int capture_id)
{
  // Stopping first means no picture is being delivered when the entry goes. An unknown id fails
  // here unnoticed and is reported by the erase below.
  StopCapture(capture_id);
  const std::lock_guard<std::mutex> hold(mutex_);
  return captures_.erase(capture_id) ? 0 : -1;
}

int VideoEngine::AddRenderer(int id, RawVideoType type, ExternalRenderer* renderer)
{
  if (!renderer || type != kVideoI420) return -1;
  {
    // The two locks are taken in turn, not nested, so neither waits on the other.
    const std::lock_guard<std::mutex> hold(mutex_);
    if (!channels_.count(id) && !captures_.count(id)) return -1;
  }
  const std::lock_guard<std::mutex> hold(render_mutex_);
  // One renderer for each id; the old one must be removed before another is added.
  if (renderers_.count(id)) return -1;
  auto slot = std::make_unique<renderer_slot>();
  slot->renderer = renderer;
  renderers_[id] = std::move(slot);
  return 0;
}

int VideoEngine::StartRender(int id)
{
  const std::lock_guard<std::mutex> hold(render_mutex_);
  const auto found = renderers_.find(id);
  if (found == renderers_.end()) return -1;
  found->second->started = true;
  return 0;
}

int VideoEngine::StopRender(int id)
{
  const std::lock_guard<std::mutex> hold(render_mutex_);
  const auto found = renderers_.find(id);
  if (found == renderers_.end()) return -1;
  found->second->started = false;
  return 0;
}

int VideoEngine::RemoveRenderer(int id)
{
  // render holds this lock while it calls the renderer, so once this returns the renderer is no
  // longer in use and may be destroyed.
  const std::lock_guard<std::mutex> hold(render_mutex_);
  return renderers_.erase(id) ? 0 : -1;
}

int VideoEngine::NumberOfCodecs() const { return 1; }

int VideoEngine::GetCodec(unsigned index, VideoCodec& codec) const
{
  if (index != 0) return -1;
  codec = VideoCodec();
  codec.codecType = kVideoCodecH264;
  std::strcpy(codec.plName, "H264");
  codec.plType = kH264PayloadType;
  codec.width = 352;
  codec.height = 288;
  // Bit rates are in kbit/s, as send_picture passes them on unchanged to h264_settings.
  codec.startBitrate = 300;
  codec.maxBitrate = 500;
  codec.minBitrate = 100;
  codec.maxFramerate = 30;
  codec.keyFrameInterval = 30;
  return 0;
}

int VideoEngine::SetSendCodec(int channel, const VideoCodec& codec)
{
  const auto c = find_channel(channel);
  // Requires minBitrate <= startBitrate <= maxBitrate and a frame rate above zero: 100, 300 and
  // 500 pass, while a start of 600 would not.
  if (!c || codec.codecType != kVideoCodecH264 || codec.maxFramerate == 0 || codec.minBitrate > codec.maxBitrate ||
      codec.startBitrate < codec.minBitrate || codec.startBitrate > codec.maxBitrate)
    return -1;
  const std::lock_guard<std::mutex> hold(c->send_mutex);
  c->send_codec = codec;
  c->send_codec_set = true;
  c->encoder_ready = false;  // set up again with the next picture
  return 0;
}

int VideoEngine::SetReceiveCodec(int channel, const VideoCodec& codec)
{
  const auto c = find_channel(channel);
  // Checks the codec type and stores nothing, since the decoder learns the picture size from the
  // stream.
  return c && codec.codecType == kVideoCodecH264 ? 0 : -1;
}

int VideoEngine::RegisterExternalSendCodec(int channel, unsigned char payload_type, VideoEncoder* encoder)
{
  const auto c = find_channel(channel);
  if (!c || !encoder || payload_type != kH264PayloadType) return -1;
  const std::lock_guard<std::mutex> hold(c->send_mutex);
  c->encoder = encoder;
  // Another encoder object has not been set up with this channel's settings, so the next picture
  // must run init.
  c->encoder_ready = false;
  return 0;
}

int VideoEngine::DeRegisterExternalSendCodec(int channel, unsigned char)
{
  const auto c = find_channel(channel);
  if (!c) return -1;
  // Waits for a picture being encoded, so the caller may destroy the encoder once this returns.
  const std::lock_guard<std::mutex> hold(c->send_mutex);
  c->sending = false;
  c->encoder = nullptr;
  return 0;
}

int VideoEngine::RegisterExternalReceiveCodec(int channel, unsigned char payload_type, VideoDecoder* decoder)
{
  const auto c = find_channel(channel);
  if (!c || !decoder || payload_type != kH264PayloadType) return -1;
  const std::lock_guard<std::mutex> hold(c->receive_mutex);
  c->decoder = decoder;
  // A new decoder has no earlier pictures to build on, so pictures are dropped until a key picture
  // comes.
  c->waiting_for_key = true;
  return 0;
}

int VideoEngine::DeRegisterExternalReceiveCodec(int channel, unsigned char)
{
  const auto c = find_channel(channel);
  if (!c) return -1;
  const std::lock_guard<std::mutex> hold(c->receive_mutex);
  c->decoder = nullptr;
  return 0;
}

int VideoEngine::RegisterSendTransport(int channel, Transport& transport)
{
  const auto c = find_channel(channel);
  if (!c) return -1;
  const std::lock_guard<std::mutex> hold(c->transport_mutex);
  // A second transport is refused until the first is deregistered.
  if (c->transport) return -1;
  c->transport = &transport;
  return 0;
}

int VideoEngine::DeregisterSendTransport(int channel)
{
  const auto c = find_channel(channel);
  if (!c) return -1;
  // Packets are handed over under this lock, so the old transport is no longer called after this
  // returns. For the same reason a transport must not register or deregister from within its send
  // call.
  const std::lock_guard<std::mutex> hold(c->transport_mutex);
  c->transport = nullptr;
  return 0;
}

void VideoEngine::on_captured(int capture_id, const i420_frame& frame, int64_t time_ms)
{
  // The preview comes first and does not depend on a channel or on sending. The multiplication
  // wraps at 32 bits, after about 13 hours, as RTP timestamps do.
  render(capture_id, frame, static_cast<uint32_t>(time_ms) * kRtpClockPerMs);
  int channel = -1;
  {
    const std::lock_guard<std::mutex> hold(mutex_);
    const auto found = captures_.find(capture_id);
    if (found != captures_.end()) channel = found->second->channel;
  }
  const auto c = channel >= 0 ? find_channel(channel) : nullptr;
  // A cheap test that avoids waiting for send_mutex; send_picture checks the encoder again once
  // the lock is held.
  if (!c || !c->sending) return;
  const std::lock_guard<std::mutex> hold(c->send_mutex);
  send_picture(*c, frame, time_ms);
}

// Encodes one picture and sends its packets. The caller holds send_mutex, which keeps the encoder
// registered and the sequence numbers in order.
void VideoEngine::send_picture(channel_state& c, const i420_frame& frame, int64_t time_ms)
{
  if (!c.encoder || !c.send_codec_set) return;
  h264_encoder& encoder = c.encoder->coder;
  // Runs for the first picture, after a new codec or encoder, and when the camera's size changes.
  // If init fails, encoder_ready stays false and the next picture tries again.
  if (!c.encoder_ready || encoder.width() != frame.width || encoder.height() != frame.height) {
    // The coder follows the pictures the camera gives, at the codec's rates.
    h264_settings s;
    s.width = frame.width;
    s.height = frame.height;
    s.max_fps = c.send_codec.maxFramerate;
    s.start_kbps = static_cast<int>(c.send_codec.startBitrate);
    s.max_kbps = static_cast<int>(c.send_codec.maxBitrate);
    s.key_frame_interval = c.send_codec.keyFrameInterval;
    c.encoder_ready = encoder.init(s);
    if (!c.encoder_ready) return;
  }
  // Takes and clears the request in one step, so one arriving meanwhile is kept for the next
  // picture. Several requests between two pictures cost one key frame.
  if (c.key_wanted.exchange(false)) encoder.request_key_frame();
  std::vector<std::vector<uint8_t>> nals;
  bool key = false;
  // A picture skipped by rate control gives no units, so it is neither sent nor counted.
  if (!encoder.encode(frame, time_ms, nals, key) || nals.empty()) return;
  std::vector<std::vector<uint8_t>> packets;
  // The same formula as for the preview, so both carry one timestamp for a picture.
  c.packetizer.packetize(nals, static_cast<uint32_t>(time_ms) * kRtpClockPerMs, packets);
  uint64_t bytes = 0;
  {
    const std::lock_guard<std::mutex> hold(c.transport_mutex);
    for (const auto& p : packets) {
      if (c.transport) c.transport->SendPacket(0, p.data(), p.size());
      bytes += p.size();
    }
  }
  const std::lock_guard<std::mutex> hold(c.statistics_mutex);
  ++c.statistics.frames_sent;
  if (key) ++c.statistics.key_frames_sent;
  c.statistics.packets_sent += static_cast<uint32_t>(packets.size());
  c.statistics.bytes_sent += bytes;
}

// Sends a report, with a key frame request if picture_loss is set. The caller holds receive_mutex,
// which guards the counters read and updated here.
void VideoEngine::send_rtcp(channel_state& c, bool picture_loss)
{
  if (!c.rtcp) return;
  const int64_t now = now_ms();
  if (picture_loss) {
    // A request is wanted for each undecodable picture; at 25 pictures a second, 40 ms apart,
    // about one in five passes. One held back sends no report either.
    if (!c.picture_loss_requests || now - c.last_picture_loss < kPictureLossSpacingMs) return;
    c.last_picture_loss = now;
  }
  report_block block;
  const bool have_source = c.depacketizer.received() > 0;
  if (have_source) {
    const uint32_t expected = c.depacketizer.expected(), received = c.depacketizer.received();
    // Unsigned differences, so they stay right when the totals wrap.
    const uint32_t expected_now = expected - c.reported_expected, received_now = received - c.reported_received;
    block.source_ssrc = c.remote_ssrc;
    // With 10 expected and 8 received since the last report, 2 * 256 / 10 gives 51. The
    // depacketizer raises expected only along with received, so the result stays below 256 and
    // fits the byte.
    block.fraction_lost = expected_now > received_now && expected_now > 0
                              ? static_cast<uint8_t>((expected_now - received_now) * 256 / expected_now)
                              : 0;
    block.cumulative_lost = expected > received ? expected - received : 0;
    block.highest_sequence = c.depacketizer.highest_sequence();
    c.reported_expected = expected;
    c.reported_received = received;
  }
  // A request carries a full report too, so it also puts off the next periodic one.
  c.last_report = now;
  const std::vector<uint8_t> packet = build_compound_rtcp(c.local_ssrc, have_source ? &block : nullptr, picture_loss);
  {
    const std::lock_guard<std::mutex> hold(c.transport_mutex);
    if (c.transport) c.transport->SendRTCPPacket(0, packet.data(), packet.size());
  }
  if (picture_loss) {
    const std::lock_guard<std::mutex> hold(c.statistics_mutex);
    ++c.statistics.plis_sent;
  }
}

// Takes one packet from the network to the screen on the caller's thread; decoding and rendering
// are done before it returns. A result of 0 means the packet was taken, not that a picture came
// out.
int VideoEngine::ReceivedRTPPacket(int channel, const void* data, size_t length)
{
  const auto c = find_channel(channel);
  if (!c || !c->receiving || !data) return -1;
  const auto* bytes = static_cast<const uint8_t*>(data);
  rtp_header h;
  if (!parse_rtp_header(bytes, length, h) || h.payload_type != kH264PayloadType) return -1;
  const std::lock_guard<std::mutex> hold(c->receive_mutex);
  if (!c->decoder) return -1;
  // Kept for the reports and requests, which must name the stream they are about.
  c->remote_ssrc = h.ssrc;
  std::vector<uint8_t> access_unit;
  const h264_depacketizer::result r =
      c->depacketizer.push(h, bytes + h.payload_offset, length - h.payload_offset, access_unit);
  bool want_key = false;
  if (r == h264_depacketizer::kBroken) {
    // Later pictures build on the lost one, so they are held back until a key picture arrives.
    c->waiting_for_key = true;
    want_key = true;
    const std::lock_guard<std::mutex> stats(c->statistics_mutex);
    ++c->statistics.pictures_lost;
  } else if (r == h264_depacketizer::kAccessUnit) {
    // Until then each complete picture asks again, in case the earlier request was lost on the
    // way.
    if (c->waiting_for_key && !is_key_access_unit(access_unit)) {
      want_key = true;  // a picture that leans on what was lost
    } else {
      const h264_decoder::result decoded = c->decoder->coder.decode(access_unit, c->decoded);
      if (decoded == h264_decoder::kError) {
        c->waiting_for_key = true;
        want_key = true;
      } else if (decoded == h264_decoder::kPicture) {
        // Only a decoded picture ends the wait. Input that yields no picture leaves it unchanged
        // and asks for nothing.
        c->waiting_for_key = false;
        {
          const std::lock_guard<std::mutex> stats(c->statistics_mutex);
          ++c->statistics.frames_decoded;
        }
        render(channel, c->decoded, h.timestamp);
      }
    }
  }
  if (want_key) send_rtcp(*c, true);
  // Reports have no timer of their own: they go out only as packets arrive, so a silent far end
  // gets none. A request just sent has reset last_report, so no second report follows it.
  if (now_ms() - c->last_report >= kReportIntervalMs) send_rtcp(*c, false);
  return 0;
}

int VideoEngine::ReceivedRTCPPacket(int channel, const void* data, size_t length)
{
  const auto c = find_channel(channel);
  if (!c || !data) return -1;
  rtcp_summary summary;
  if (!parse_rtcp(static_cast<const uint8_t*>(data), length, summary)) return -1;
  // Acted on only after the whole packet parsed. The flag is atomic, so this thread need not wait
  // for an encode in progress; the next picture sent picks it up.
  if (summary.picture_loss) c->key_wanted = true;
  const std::lock_guard<std::mutex> stats(c->statistics_mutex);
  if (summary.picture_loss) ++c->statistics.plis_received;
  if (summary.receiver_report) ++c->statistics.receiver_reports_received;
  return 0;
}

// Shows a picture to the renderer of a channel or capture, if it has been started. The lock is
// held during the callbacks, so a renderer must not call the engine's renderer methods from them,
// and a slow one delays every other renderer.
void VideoEngine::render(int id, const i420_frame& frame, uint32_t time_stamp)
{
  const std::lock_guard<std::mutex> hold(render_mutex_);
  const auto found = renderers_.find(id);
  if (found == renderers_.end() || !found->second->started) return;
  renderer_slot& slot = *found->second;
  // The size is announced before the first picture and again at each change, always ahead of the
  // picture that has it.
  if (slot.width != static_cast<unsigned>(frame.width) || slot.height != static_cast<unsigned>(frame.height)) {
    slot.width = static_cast<unsigned>(frame.width);
    slot.height = static_cast<unsigned>(frame.height);
    slot.renderer->FrameSizeChange(slot.width, slot.height, 1);
  }
  slot.renderer->DeliverFrame(const_cast<unsigned char*>(frame.data.data()), frame.data.size(), time_stamp, 0,
                              now_ms(), nullptr);
}

channel_statistics VideoEngine::statistics(int channel)
{
  const auto c = find_channel(channel);
  // An unknown channel gives empty statistics, which look the same as those of a new channel.
  if (!c) return {};
  const std::lock_guard<std::mutex> hold(c->statistics_mutex);
  // Returns a copy made under the lock, so the counters belong together.
  return c->statistics;
}

}  // namespace webrtc
