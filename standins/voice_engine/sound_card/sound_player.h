#pragma once
// A call sound played in the sound process on the default output, while the channel may stop it.

#include <cstddef>
#include <cstdint>

namespace webrtc::voe {

struct sound_to_play {
  const int16_t* samples;
  size_t count;  // samples of all channels
  int rate;
  int channels;
  bool loop;
};

// Plays the sound to its end, or until the service sends a stop on `channel`; the process ends at
// once when the channel ends. The library is started.
void play_sound(const sound_to_play& sound, int channel);

}  // namespace webrtc::voe
