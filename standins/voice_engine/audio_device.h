#pragma once
// The one sound device that every engine instance in the process shares: capture is fanned out
// to each engine, the engines' playout is mixed. Inside, audio is 8 kHz mono 16-bit in 10 ms
// frames.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace webrtc::voe {

constexpr int kSampleRate = 8000;
constexpr int kFrameSamples = 80;  // 10 ms
// How much playout a speaker file takes before it stops growing.
constexpr int kSpeakerFileSeconds = 600;

enum class device_choice {
  automatic,     // the sound card through PortAudio, or the virtual device when there is none
  sound_card,
  virtual_device,
};

// Takes effect for engines initialised afterwards; an open device is reopened.
void choose_audio_device(device_choice choice);

// A device without hardware: capture from a generator or a WAV file, playout kept in memory.
// With the manual clock (the default when chosen) nothing moves until pump(); otherwise its own
// clock thread runs two 10 ms ticks every 20 ms, as it does when it stands in for a missing card.
class virtual_audio_device {
 public:
  using generator = std::function<void(int16_t* frame, int samples)>;

  static virtual_audio_device& instance();

  // Device names the engines list (UTF-8). Empty lists mean no devices at all.
  void set_device_names(std::vector<std::string> capture, std::vector<std::string> playout);
  // Capture source; none (the default) gives silence.
  void set_capture(generator source);
  // Plays a PCM WAV file as the microphone, resampled to 8 kHz, then silence. False when unreadable.
  bool set_capture_file(const std::string& path);

  // Writes the playout to a WAV file as it is played, readable while it grows, up to max_seconds;
  // an empty path stops writing. False when the file cannot be made.
  bool set_speaker_file(const std::string& path, int max_seconds = kSpeakerFileSeconds);

  void set_manual_clock(bool manual);
  // Runs frames 10 ms ticks on the caller's thread: one capture frame, then one playout frame.
  void pump(int frames);

  // The mixed playout since the last call; only the most recent minute is kept.
  std::vector<int16_t> take_playout();
  // Whether playout is kept for take_playout (the default); a stand-in for a missing card keeps
  // none, as nobody takes it.
  void keep_playout(bool keep);

  // Back to the defaults (manual clock, one device of each kind, silence, playout kept, no speaker file);
  // tests call it first.
  void reset();

  virtual_audio_device(const virtual_audio_device&) = delete;
  virtual_audio_device& operator=(const virtual_audio_device&) = delete;

 private:
  friend struct virtual_device_access;
  virtual_audio_device();
  ~virtual_audio_device();
  struct state;
  state* self;
};

}  // namespace webrtc::voe
