/*
 * Loads a whole WAV excerpt into memory, then hands it out frame by frame, scaled and clipped to
 * 16 bits; open must succeed before play_into has anything to play.
 */
#include "standins/voice_engine/file_player.h"

#include <algorithm>

#include "standins/voice_engine/audio_device.h"
#include "standins/voice_engine/wav_file.h"

namespace webrtc::voe {

int16_t saturate(int32_t value) { return static_cast<int16_t>(std::clamp<int32_t>(value, -32768, 32767)); }

bool file_player::open(const std::string& path, bool loop, float volume, int start_ms, int stop_ms,
                       std::string& error) {
  auto audio = read_wav_8k_mono(path, error);
  if (audio.empty()) {
    if (error.empty()) error = "no audio in " + path;
    return false;
  }
  size_t begin = static_cast<size_t>(std::max(start_ms, 0)) * kSampleRate / 1000;
  // A stop of 0 or less means the end of the file, and a later stop is cut back to it.
  size_t end = stop_ms > 0 ? static_cast<size_t>(stop_ms) * kSampleRate / 1000 : audio.size();
  end = std::min(end, audio.size());
  if (begin >= end) {
    error = "start point beyond the end of " + path;
    return false;
  }
  samples.assign(audio.begin() + static_cast<long>(begin), audio.begin() + static_cast<long>(end));
  position = 0;
  looping = loop;
  scale = volume;
  return true;
}

void file_player::play_into(int16_t* frame, bool mix) {
  for (int i = 0; i < kFrameSamples; ++i) {
    if (position >= samples.size()) {
      if (!looping) {
        // When replacing, the rest of the frame is silenced; when mixing, it keeps its own
        // content.
        if (!mix) std::fill(frame + i, frame + kFrameSamples, 0);
        return;
      }
      position = 0;
    }
    int32_t value = static_cast<int32_t>(samples[position++] * scale);
    frame[i] = saturate(mix ? frame[i] + value : value);
  }
}

}  // namespace webrtc::voe
