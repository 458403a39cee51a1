/*
 * Runs 10 ms voice frames through the WebRTC audio processing library. The setters configure its
 * stages and record in flags which are on; those flags decide whether far-end and microphone
 * frames reach the library at all. Both paths load the same scratch frame, so their calls must not
 * overlap.
 */
#include "standins/voice_engine/audio_processor.h"

#include <webrtc/modules/audio_processing/include/audio_processing.h>
#include <webrtc/modules/interface/module_common_types.h>

#include <algorithm>

#include "standins/voice_engine/audio_device.h"

namespace webrtc::voe {

struct audio_processor::library {
  std::unique_ptr<AudioProcessing> processing{AudioProcessing::Create()};
  AudioFrame frame;

  void load(const int16_t* samples) {
    frame.UpdateFrame(0, 0, samples, kFrameSamples, kSampleRate, AudioFrame::kNormalSpeech, AudioFrame::kVadUnknown,
                      1);
  }
};

audio_processor::audio_processor() : apm(std::make_unique<library>()) {}
// Defined here because unique_ptr can delete `library` only where the type is complete.
audio_processor::~audio_processor() = default;

bool audio_processor::set_noise_suppression(bool enable, noise_level level) {
  // Indexed by noise_level, so both must keep the same order: high is 2 and picks kHigh.
  static constexpr NoiseSuppression::Level kLevels[] = {NoiseSuppression::kLow, NoiseSuppression::kModerate,
                                                        NoiseSuppression::kHigh, NoiseSuppression::kVeryHigh};
  auto* ns = apm->processing->noise_suppression();
  bool ok = ns->set_level(kLevels[static_cast<int>(level)]) == AudioProcessing::kNoError &&
            ns->Enable(enable) == AudioProcessing::kNoError;
  // A refused setting leaves the flag false, even when the caller asked for the stage to be on.
  noise = ok && enable;
  return ok;
}

bool audio_processor::set_echo_cancelling(bool enable, echo_mode mode) {
  auto* full = apm->processing->echo_cancellation();
  auto* mobile = apm->processing->echo_control_mobile();
  // The two cancellers exclude each other: switch the unused one off first.
  bool ok = mode == echo_mode::full
                ? mobile->Enable(false) == AudioProcessing::kNoError && full->Enable(enable) == AudioProcessing::kNoError
                : full->Enable(false) == AudioProcessing::kNoError && mobile->Enable(enable) == AudioProcessing::kNoError;
  echo = ok && enable;
  return ok;
}

bool audio_processor::set_gain_control(bool enable, gain_mode mode) {
  auto* agc = apm->processing->gain_control();
  bool ok = agc->set_mode(mode == gain_mode::fixed_digital ? GainControl::kFixedDigital
                                                           : GainControl::kAdaptiveDigital) ==
                AudioProcessing::kNoError &&
            agc->Enable(enable) == AudioProcessing::kNoError;
  gain = ok && enable;
  return ok;
}

void audio_processor::analyze_far_end(const int16_t* frame) {
  // With no canceller on, nothing needs the far end as a reference.
  if (!echo) return;
  apm->load(frame);
  apm->processing->AnalyzeReverseStream(&apm->frame);
}

void audio_processor::process(int16_t* frame, int delay_ms) {
  if (!enabled()) return;
  apm->load(frame);
  // Set anew for every frame, before ProcessStream, which uses it to line up the far end with its
  // echo.
  apm->processing->set_stream_delay_ms(delay_ms);
  // On an error the caller's frame keeps its unprocessed samples, so the voice goes on.
  if (apm->processing->ProcessStream(&apm->frame) == AudioProcessing::kNoError)
    std::copy_n(apm->frame.data_, kFrameSamples, frame);
}

}  // namespace webrtc::voe
