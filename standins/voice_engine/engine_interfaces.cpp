// The twelve public interfaces over the engine: each is a small object inside the engine that
// counts its own references and forwards to it.

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#include "standins/voice_engine/audio_hub.h"
#include "standins/voice_engine/engine.h"
#include "standins/voice_engine/trace.h"
#include "standins/voice_engine/voe_audio_processing.h"
#include "standins/voice_engine/voe_base.h"
#include "standins/voice_engine/voe_codec.h"
#include "standins/voice_engine/voe_dtmf.h"
#include "standins/voice_engine/voe_external_media.h"
#include "standins/voice_engine/voe_file.h"
#include "standins/voice_engine/voe_hardware.h"
#include "standins/voice_engine/voe_neteq_stats.h"
#include "standins/voice_engine/voe_network.h"
#include "standins/voice_engine/voe_rtp_rtcp.h"
#include "standins/voice_engine/voe_video_sync.h"
#include "standins/voice_engine/voe_volume_control.h"

namespace webrtc {

namespace voe {
namespace {

// Reference counting shared by every interface object.
template <class Interface>
class counted : public Interface {
 public:
  explicit counted(engine& e) : owner(e) {}
  // Every call hands out the same object and raises two counts: its own, which Release checks, and
  // the engine-wide one, which Delete checks. Two calls on one interface give the same pointer
  // with a count of 2, and need two calls to Release.
  counted* acquire() {
    ++count;
    ++owner.references;
    return this;
  }
  // Returns how many holds on this interface remain, or -1 when it is not held. Reaching 0
  // destroys nothing, because the object is a member of the engine and can be acquired again.
  int Release() override {
    if (count == 0) {
      trace(kTraceError, "Release of an interface not held");
      return -1;
    }
    --owner.references;
    return --count;
  }

 protected:
  engine& owner;

 private:
  std::atomic<int> count{0};
};

// kNsUnchanged does not look up an earlier setting: like kNsDefault it becomes moderate
// suppression.
NsModes resolve(NsModes mode) { return mode == kNsUnchanged || mode == kNsDefault ? kNsModerateSuppression : mode; }

// Conference mode shares the high level. Moderate has no case of its own and is reached through
// default, as is any value the switch does not list.
noise_level level_of(NsModes mode) {
  switch (resolve(mode)) {
    case kNsLowSuppression:
      return noise_level::low;
    case kNsHighSuppression:
    case kNsConference:
      return noise_level::high;
    case kNsVeryHighSuppression:
      return noise_level::very_high;
    default:
      return noise_level::moderate;
  }
}

class base_api final : public counted<VoEBase> {
 public:
  using counted::counted;
  int Init(AudioDeviceModule* adm, AudioProcessing* apm) override {
    // Either module being non-null is enough to refuse, and the engine is then left uninitialised
    // by this call.
    if (adm || apm) {
      trace(kTraceError, "Init: external device or processing modules are not taken");
      return -1;
    }
    return owner.init();
  }
  int Terminate() override { return owner.terminate(); }
  int CreateChannel() override { return owner.create_channel(); }
  int DeleteChannel(int ch) override { return owner.delete_channel(ch); }
  int StartReceive(int ch) override {
    // with_channel holds the engine lock while the lambda runs and returns the lambda's result, or
    // -1 when the channel does not exist. The lambdas in these classes must therefore not call
    // back into with_channel or with_engine: the lock is not recursive.
    return owner.with_channel(ch, "StartReceive", [](channel& c) {
      c.receiving = true;
      return 0;
    });
  }
  int StopReceive(int ch) override {
    return owner.with_channel(ch, "StopReceive", [](channel& c) {
      c.receiving = false;
      // Stopping reception also resets the receiver, whereas StopPlayout only clears its flag.
      c.receiver->reset();
      return 0;
    });
  }
  int StartPlayout(int ch) override {
    return owner.with_channel(ch, "StartPlayout", [](channel& c) {
      c.playing = true;
      return 0;
    });
  }
  int StopPlayout(int ch) override {
    return owner.with_channel(ch, "StopPlayout", [](channel& c) {
      c.playing = false;
      return 0;
    });
  }
  int StartSend(int ch) override {
    // Carries the change from not sending to sending out of the lambda, so that the hub can be
    // told after the lock is released. It stays false when the channel is missing or has no usable
    // codec.
    bool started = false;
    const int result = owner.with_channel(ch, "StartSend", [&started](channel& c) {
      if (!c.can_send()) {
        trace(kTraceError, "StartSend: channel %d has no usable send codec", c.number);
        return -1;
      }
      // A repeated StartSend on a sending channel returns 0 but neither restarts it nor notifies
      // the hub again.
      started = !c.sending;
      if (started) c.start_sending();
      return 0;
    });
    // Outside the engine lock: the device lock is taken before it when the device stops.
    if (started) audio_hub::instance().sending_started();
    return result;
  }
  int StopSend(int ch) override {
    return owner.with_channel(ch, "StopSend", [](channel& c) {
      c.sending = false;
      return 0;
    });
  }
};

class codec_api final : public counted<VoECodec> {
 public:
  using counted::counted;
  int GetCodec(int index, CodecInst& codec) override {
    if (codec_entry(index, codec)) return 0;
    trace(kTraceError, "GetCodec: no codec entry %d", index);
    return -1;
  }
  int SetSendCodec(int ch, const CodecInst& codec) override {
    return owner.with_channel(ch, "SetSendCodec", [&](channel& c) { return c.set_send_codec(codec); });
  }
  int SetVADStatus(int ch, bool enable) override {
    // Switching off succeeds because there is nothing to switch off; switching on is refused. Both
    // go through the channel lookup, so an unknown channel gives -1 even for a switch-off.
    return owner.with_channel(ch, "SetVADStatus", [&](channel&) {
      if (!enable) return 0;
      trace(kTraceError, "SetVADStatus: silence suppression is not offered");
      return -1;
    });
  }
};

class processing_api final : public counted<VoEAudioProcessing> {
 public:
  using counted::counted;
  int SetNsStatus(bool enable, NsModes mode) override {
    // near_end is the one microphone processor shared by all channels, so this takes the engine
    // lock without a channel number. The level is worked out and passed on even when enable is
    // false.
    return owner.with_engine([&](engine& e) { return e.near_end.set_noise_suppression(enable, level_of(mode)) ? 0 : -1; });
  }
  int SetRxNsStatus(int ch, bool enable, NsModes mode) override {
    return owner.with_channel(ch, "SetRxNsStatus", [&](channel& c) {
      if (!enable) {
        // Switching off drops the whole processor; a later switch-on builds a new one.
        c.receive_noise.reset();
        return 0;
      }
      // The new processor is set up completely before it is installed, so a refused level leaves
      // the channel with the processor it had.
      auto processor = std::make_unique<audio_processor>();
      if (!processor->set_noise_suppression(true, level_of(mode))) return -1;
      c.receive_noise = std::move(processor);
      return 0;
    });
  }
  int SetEcStatus(bool enable, EcModes mode) override {
    return owner.with_engine([&](engine& e) {
      // kEcAecm selects the mobile canceller; every other mode selects the full one.
      return e.near_end.set_echo_cancelling(enable, mode == kEcAecm ? echo_mode::mobile : echo_mode::full) ? 0 : -1;
    });
  }
  int SetAgcStatus(bool enable, AgcModes mode) override {
    return owner.with_engine([&](engine& e) {
      // Only kAgcFixedDigital selects fixed gain. All other modes, including any that name an
      // analogue control, end up as adaptive digital.
      return e.near_end.set_gain_control(
                 enable, mode == kAgcFixedDigital ? gain_mode::fixed_digital : gain_mode::adaptive_digital)
                 ? 0
                 : -1;
    });
  }
};

class volume_api final : public counted<VoEVolumeControl> {
 public:
  using counted::counted;
  int SetInputMute(int ch, bool enable) override {
    return owner.with_channel(ch, "SetInputMute", [&](channel& c) {
      c.muted = enable;
      return 0;
    });
  }
};

class dtmf_api final : public counted<VoEDtmf> {
 public:
  using counted::counted;
  // RTP payload types have 7 bits, so 0 to 127 are accepted and 128 to 255 give -1, as does an
  // unknown channel.
  int SetSendTelephoneEventPayloadType(int ch, unsigned char type) override {
    // Checked and otherwise unused: tones go in band, inside the audio payload.
    return owner.with_channel(ch, "SetSendTelephoneEventPayloadType", [&](channel&) { return type > 127 ? -1 : 0; });
  }
  int SendTelephoneEvent(int ch, int event, bool out_of_band, int length_ms, int attenuation_db) override {
    return owner.with_channel(ch, "SendTelephoneEvent", [&](channel& c) {
      if (out_of_band) {
        trace(kTraceError, "SendTelephoneEvent: only in-band tones are generated");
        return -1;
      }
      // The tone is carried in the channel's sent audio, so it is refused while the channel is not
      // sending instead of being kept for later.
      if (!c.sending) {
        trace(kTraceWarning, "SendTelephoneEvent: channel %d is not sending", c.number);
        return -1;
      }
      return c.dtmf.start(event, length_ms, attenuation_db) ? 0 : -1;
    });
  }
};

class rtp_rtcp_api final : public counted<VoERTP_RTCP> {
 public:
  using counted::counted;
  int SetRTCPStatus(int ch, bool) override {
    // The flag is ignored: the call only reports whether the channel exists.
    return owner.with_channel(ch, "SetRTCPStatus", [](channel&) { return 0; });
  }
  int GetRTCPStatistics(int ch, CallStatistics& stats) override { return owner.statistics(ch, stats); }
};

class network_api final : public counted<VoENetwork> {
 public:
  using counted::counted;
  int RegisterExternalTransport(int ch, Transport& transport) override {
    return owner.with_channel(ch, "RegisterExternalTransport", [&](channel& c) {
      // A second transport is refused, not swapped in; the first has to be deregistered before
      // another is accepted.
      if (c.transport) {
        trace(kTraceError, "RegisterExternalTransport: channel %d already has a transport", c.number);
        return -1;
      }
      // Only the address is stored, so the caller keeps ownership and the transport must outlive
      // its registration.
      c.transport = &transport;
      return 0;
    });
  }
  int DeRegisterExternalTransport(int ch) override {
    return owner.with_channel(ch, "DeRegisterExternalTransport", [](channel& c) {
      // Succeeds on a channel without a transport too, so it can be called repeatedly.
      c.transport = nullptr;
      return 0;
    });
  }
  int ReceivedRTPPacket(int ch, const void* data, size_t length) override {
    // Does not go through with_channel: packets are looked up under the table lock alone, so
    // delivery is not held up by work done under the engine lock.
    return owner.received_packet(ch, data, length);
  }
};

// Called before the engine lock is taken, so a wrong format or a null path is turned away without
// looking up the channel.
int check_wav(FileFormats format, const char* path) {
  if (format != kFileFormatWavFile || !path) {
    trace(kTraceError, "only WAV files are played and recorded");
    return -1;
  }
  return 0;
}

// Recordings are 16-bit PCM: the only compression taken is linear PCM.
int open_recording(wav_writer& writer, const char* path, const CodecInst* compression, int max_bytes) {
  if (!path) return -1;
  CodecInst linear{};
  // Fetches the table's own linear PCM entry so that its name can be compared with the caller's.
  codec_entry(kCodecEntryL16, linear);
  // A null compression means linear PCM. Only the codec name is compared; the rate, packet size
  // and other fields of the caller's entry have no effect on the recording.
  if (compression && std::strcmp(compression->plname, linear.plname) != 0) {
    trace(kTraceError, "recording as %s is not offered: files are linear PCM", compression->plname);
    return -1;
  }
  if (!writer.open(path, max_bytes)) {
    trace(kTraceError, "cannot create the recording %s", path);
    return -1;
  }
  return 0;
}

class file_api final : public counted<VoEFile> {
 public:
  using counted::counted;
  int StartPlayingFileLocally(int ch, const char* path, bool loop, FileFormats format, float volume, int start_ms,
                              int stop_ms) override {
    if (check_wav(format, path) != 0) return -1;
    return owner.with_channel(ch, "StartPlayingFileLocally", [&](channel& c) {
      return play(c.local_file, path, loop, volume, start_ms, stop_ms);
    });
  }
  int StopPlayingFileLocally(int ch) override {
    return owner.with_channel(ch, "StopPlayingFileLocally", [](channel& c) {
      c.local_file.close();
      return 0;
    });
  }
  int StartPlayingFileAsMicrophone(int ch, const char* path, bool loop, bool mix, FileFormats format,
                                   float volume) override {
    if (check_wav(format, path) != 0) return -1;
    return owner.with_channel(ch, "StartPlayingFileAsMicrophone", [&](channel& c) {
      // Set before the file is opened; it tells whether the file is added to the microphone signal
      // or replaces it.
      c.microphone_file_mixes = mix;
      // A start and stop of 0 select the whole file, since file_player treats a stop of 0 as the
      // end.
      return play(c.microphone_file, path, loop, volume, 0, 0);
    });
  }
  int StopPlayingFileAsMicrophone(int ch) override {
    return owner.with_channel(ch, "StopPlayingFileAsMicrophone", [](channel& c) {
      // close empties the samples, which makes active() false; the mixing flag keeps its value
      // until the next start.
      c.microphone_file.close();
      return 0;
    });
  }
  int StartRecordingPlayout(int ch, const char* path, CodecInst* compression, int max_bytes) override {
    return owner.with_channel(ch, "StartRecordingPlayout", [&](channel& c) {
      // There is no format argument here, so the path and the compression are checked inside
      // open_recording, after the channel has been found.
      return open_recording(c.playout_recording, path, compression, max_bytes);
    });
  }
  int StopRecordingPlayout(int ch) override {
    return owner.with_channel(ch, "StopRecordingPlayout", [](channel& c) {
      c.playout_recording.close();
      return 0;
    });
  }
  int StartRecordingSentAudio(int ch, const char* path, CodecInst* compression, int max_bytes) override {
    return owner.with_channel(ch, "StartRecordingSentAudio", [&](channel& c) {
      return open_recording(c.sent_recording, path, compression, max_bytes);
    });
  }
  int StopRecordingSentAudio(int ch) override {
    return owner.with_channel(ch, "StopRecordingSentAudio", [](channel& c) {
      c.sent_recording.close();
      return 0;
    });
  }

 private:
  // Reads the file on the caller's thread, before taking it into the audio path.
  static int play(file_player& player, const char* path, bool loop, float volume, int start_ms, int stop_ms) {
    std::string error;
    // open changes the player only once all its checks have passed, so after a failure a file that
    // was already playing goes on.
    if (!player.open(path, loop, volume, start_ms, stop_ms, error)) {
      trace(kTraceError, "cannot play %s", error.c_str());
      return -1;
    }
    return 0;
  }
};

// Adds no operations of its own: it exists so that callers can acquire and release this interface
// like the others.
class video_sync_api final : public counted<VoEVideoSync> {
 public:
  using counted::counted;
};

class neteq_stats_api final : public counted<VoENetEqStats> {
 public:
  using counted::counted;
};

int copy_name(const std::vector<std::string>& names, int index, char* name, char* guid) {
  // name is required and guid is optional. A bad index leaves both buffers untouched.
  if (index < 0 || static_cast<size_t>(index) >= names.size() || !name) return -1;
  const std::string& n = names[static_cast<size_t>(index)];
  // Cut on a character boundary so the name stays valid UTF-8.
  size_t length = std::min<size_t>(n.size(), 127);
  while (length > 0 && length < n.size() && (static_cast<unsigned char>(n[length]) & 0xC0) == 0x80) --length;
  // length is at most 127, which leaves room for the terminator in a 128-byte buffer. If a
  // three-byte character fills bytes 126 to 128 of a long name, byte 127 is a continuation byte,
  // so the cut moves back to 126 and the character is dropped whole.
  std::memcpy(name, n.data(), length);
  name[length] = '\0';
  if (guid) {
    // The name doubles as the identifier, so guid needs the same 128 bytes; the extra byte copied
    // is the terminator.
    std::memcpy(guid, name, length + 1);
  }
  return 0;
}

class hardware_api final : public counted<VoEHardware> {
 public:
  using counted::counted;
  int GetNumOfRecordingDevices(int& devices) override {
    // Device queries and choices go straight to the shared hub: they need neither a channel nor
    // the engine lock, and do not depend on which engine the interface came from.
    devices = static_cast<int>(audio_hub::instance().capture_names().size());
    return 0;
  }
  int GetNumOfPlayoutDevices(int& devices) override {
    devices = static_cast<int>(audio_hub::instance().playout_names().size());
    return 0;
  }
  int GetRecordingDeviceName(int index, char name[128], char guid[128]) override {
    return copy_name(audio_hub::instance().capture_names(), index, name, guid);
  }
  int GetPlayoutDeviceName(int index, char name[128], char guid[128]) override {
    return copy_name(audio_hub::instance().playout_names(), index, name, guid);
  }
  int SetRecordingDevice(int index, StereoChannel) override {
    // The index refers to the list that GetRecordingDeviceName reads. The stereo channel argument
    // is ignored.
    if (audio_hub::instance().select_capture(index)) return 0;
    trace(kTraceError, "SetRecordingDevice: no device %d", index);
    return -1;
  }
  int SetPlayoutDevice(int index) override {
    if (audio_hub::instance().select_playout(index)) return 0;
    trace(kTraceError, "SetPlayoutDevice: no device %d", index);
    return -1;
  }
  int GetSoundDeviceFailures(int& failures) override {
    failures = audio_hub::instance().device_failures();
    return 0;
  }
  int GetSoundDeviceEvents(int& stops, int& returns, int& missing) override {
    const auto& hub = audio_hub::instance();
    stops = hub.device_stops();
    returns = hub.device_returns();
    missing = hub.device_missing();
    return 0;
  }
};

class external_media_api final : public counted<VoEExternalMedia> {
 public:
  using counted::counted;
  int RegisterExternalMediaProcessing(int ch, ProcessingTypes type, VoEMediaProcess& process) override {
    return owner.with_channel(ch, "RegisterExternalMediaProcessing", [&](channel& c) {
      int slot = processing_slot(type);
      // The slot is checked before it is used as an array index, because a type without a slot
      // gives a negative number. An occupied slot is refused, so each slot holds one processor at
      // a time.
      if (slot < 0 || c.processors[slot]) return -1;
      // Stored as a bare pointer: the caller owns the processor and must keep it alive until it
      // has been deregistered.
      c.processors[slot] = &process;
      return 0;
    });
  }
  int DeRegisterExternalMediaProcessing(int ch, ProcessingTypes type) override {
    return owner.with_channel(ch, "DeRegisterExternalMediaProcessing", [&](channel& c) {
      int slot = processing_slot(type);
      // Unlike deregistering a transport, removing a processor that is not there is an error.
      if (slot < 0 || !c.processors[slot]) return -1;
      c.processors[slot] = nullptr;
      return 0;
    });
  }
};

// The engine as the interfaces see it.
class full_engine final : public engine {
 public:
  // The interface objects are built after the engine base and destroyed before it, so their
  // reference to the engine holds for their whole life. Their constructors only bind that
  // reference.
  base_api base{*this};
  codec_api codec{*this};
  processing_api processing{*this};
  volume_api volume{*this};
  dtmf_api dtmf{*this};
  rtp_rtcp_api rtp_rtcp{*this};
  network_api network{*this};
  file_api file{*this};
  video_sync_api video_sync{*this};
  hardware_api hardware{*this};
  external_media_api external_media{*this};
  neteq_stats_api neteq_stats{*this};
};

// The unchecked cast relies on Create being the source of the pointer, as it builds a full_engine;
// any other VoiceEngine passed here would be undefined behaviour.
full_engine* of(VoiceEngine* e) { return static_cast<full_engine*>(e); }

}  // namespace
}  // namespace voe

VoiceEngine* VoiceEngine::Create() { return new voe::full_engine; }

// Succeeds only when no interface is held, because the interface objects are destroyed with the
// engine. On success the caller's pointer is set to null; on failure engine and pointer stay as
// they were, so the call can be repeated after the missing releases.
bool VoiceEngine::Delete(VoiceEngine*& voiceEngine) {
  if (!voiceEngine) return false;
  auto* e = voe::of(voiceEngine);
  if (e->references > 0) {
    voe::trace(kTraceError, "Delete: %d interfaces are still held", e->references.load());
    return false;
  }
  delete e;
  voiceEngine = nullptr;
  return true;
}

int VoiceEngine::SetTraceFilter(unsigned int filter) {
  // Trace settings take no engine, so they can be made before Create and apply to all engines.
  voe::set_trace_filter(filter);
  return 0;
}

// The second argument is ignored.
int VoiceEngine::SetTraceFile(const char* fileNameUTF8, bool) { return voe::set_trace_file(fileNameUTF8) ? 0 : -1; }

int VoiceEngine::SetTraceCallback(TraceCallback* callback) {
  voe::set_trace_callback(callback);
  return 0;
}

// Defines the static GetInterface of one interface class. A null engine gives null; otherwise the
// embedded object is acquired, and each successful call must be matched by one Release before
// Delete can succeed.
#define VOE_GET_INTERFACE(Interface, member) \
  Interface* Interface::GetInterface(VoiceEngine* e) { return e ? voe::of(e)->member.acquire() : nullptr; }

VOE_GET_INTERFACE(VoEBase, base)
VOE_GET_INTERFACE(VoECodec, codec)
VOE_GET_INTERFACE(VoEAudioProcessing, processing)
VOE_GET_INTERFACE(VoEVolumeControl, volume)
VOE_GET_INTERFACE(VoEDtmf, dtmf)
VOE_GET_INTERFACE(VoERTP_RTCP, rtp_rtcp)
VOE_GET_INTERFACE(VoENetwork, network)
VOE_GET_INTERFACE(VoEFile, file)
VOE_GET_INTERFACE(VoEVideoSync, video_sync)
VOE_GET_INTERFACE(VoEHardware, hardware)
VOE_GET_INTERFACE(VoEExternalMedia, external_media)
VOE_GET_INTERFACE(VoENetEqStats, neteq_stats)

#undef VOE_GET_INTERFACE

}  // namespace webrtc
