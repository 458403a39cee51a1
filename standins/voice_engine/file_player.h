#pragma once
// A WAV file played into the audio path, 10 ms at a time.

#include <cstdint>
#include <string>
#include <vector>

namespace webrtc::voe {

class file_player {
 public:
  // False, with the reason in error, when the file cannot be read or the points make no sense.
  bool open(const std::string& path, bool loop, float volume, int start_ms, int stop_ms, std::string& error);
  void close() { samples.clear(); }
  bool active() const { return position < samples.size(); }
  // Adds the next 10 ms to the frame, or puts it in place of the frame's content.
  void play_into(int16_t* frame, bool mix);

 private:
  std::vector<int16_t> samples;
  size_t position = 0;
  bool looping = false;
  float scale = 1.0f;
};

int16_t saturate(int32_t value);

}  // namespace webrtc::voe
