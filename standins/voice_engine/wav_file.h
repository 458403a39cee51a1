#pragma once
// WAV files: PCM 16-bit files read whole into 8 kHz mono; recordings written as 8 kHz mono PCM.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace webrtc::voe {

constexpr size_t kMaxWavFileBytes = 64 * 1024 * 1024;

// The sound of a 16-bit PCM WAV image, as it is stored.
struct wav_sound {
  int channels = 0;
  int rate = 0;
  std::vector<int16_t> samples;  // interleaved
};

// The one reader of WAV data: every read stays inside the image, and a data chunk cut short keeps
// the audio that is there. False for anything but 16-bit PCM.
bool parse_wav(const uint8_t* image, size_t size, wav_sound& out);
// A whole file of at most kMaxWavFileBytes; false with a reason in error.
bool read_wav(const std::string& path, wav_sound& out, std::string& error);
// Empty with a reason in error when the file is missing, too large or not 16-bit PCM.
std::vector<int16_t> read_wav_8k_mono(const std::string& path, std::string& error);

class wav_writer {
 public:
  // max_bytes < 0: no limit on the audio data.
  bool open(const std::string& path, long max_bytes);
  void write(const int16_t* samples, int count);
  // Hands what was written to the file, for a reader while it grows.
  void flush();
  // Completes the header; the file stays readable even when close is never reached.
  void close();
  bool is_open() const { return file != nullptr; }
  ~wav_writer() { close(); }

 private:
  void write_header(uint32_t data_size);

  std::FILE* file = nullptr;
  uint32_t data_bytes = 0;
  long limit = -1;
};

}  // namespace webrtc::voe
