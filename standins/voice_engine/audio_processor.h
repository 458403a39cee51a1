#pragma once
// Echo cancelling, noise suppression and gain control (webrtc-audio-processing) on 8 kHz mono
// 10 ms frames. This header stays free of the engine's public types: the library declares
// types of the same names.

#include <cstdint>
#include <memory>

namespace webrtc::voe {

enum class noise_level { low, moderate, high, very_high };
enum class echo_mode { full, mobile };
enum class gain_mode { adaptive_digital, fixed_digital };

class audio_processor {
 public:
  audio_processor();
  ~audio_processor();
  audio_processor(const audio_processor&) = delete;
  audio_processor& operator=(const audio_processor&) = delete;

  // Each returns false when the library refused the setting.
  bool set_noise_suppression(bool enable, noise_level level);
  bool set_echo_cancelling(bool enable, echo_mode mode);
  bool set_gain_control(bool enable, gain_mode mode);
  bool enabled() const { return noise || echo || gain; }

  // The audio about to be played: the echo the canceller must remove.
  void analyze_far_end(const int16_t* frame);
  // delay_ms: time from a far-end frame's analysis to its echo reaching the microphone.
  void process(int16_t* frame, int delay_ms);

 private:
  struct library;
  std::unique_ptr<library> apm;
  bool noise = false, echo = false, gain = false;
};

}  // namespace webrtc::voe
