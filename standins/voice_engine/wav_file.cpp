#include "standins/voice_engine/wav_file.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "standins/voice_engine/audio_device.h"
#include "standins/voice_engine/resampler.h"

namespace webrtc::voe {

namespace {

constexpr uint32_t kStreamingSize = 0xFFFFFFFF;  // sizes not known yet

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t le32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
void put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

struct pcm_format {
  int channels = 0;
  int rate = 0;
  int bits = 0;
};

std::vector<int16_t> to_8k_mono(const uint8_t* data, size_t bytes, const pcm_format& format) {
  size_t frames = bytes / (2 * size_t(format.channels));
  std::vector<int16_t> mono(frames);
  for (size_t i = 0; i < frames; ++i) {
    int sum = 0;
    for (int c = 0; c < format.channels; ++c)
      sum += static_cast<int16_t>(le16(data + 2 * (i * format.channels + c)));
    mono[i] = static_cast<int16_t>(sum / format.channels);
  }
  if (format.rate == kSampleRate) return mono;

  resampler convert(format.rate, kSampleRate);
  std::vector<int16_t> out(frames * kSampleRate / format.rate + kFrameSamples);
  uint32_t in_count = static_cast<uint32_t>(mono.size());
  uint32_t out_count = static_cast<uint32_t>(out.size());
  convert.process(mono.data(), in_count, out.data(), out_count);
  out.resize(out_count);
  return out;
}

}  // namespace

std::vector<int16_t> read_wav_8k_mono(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open " + path;
    return {};
  }
  in.seekg(0, std::ios::end);
  auto size = static_cast<size_t>(in.tellg());
  if (size > kMaxWavFileBytes) {
    error = "file too large: " + path;
    return {};
  }
  in.seekg(0);
  std::vector<uint8_t> bytes(size);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));

  if (size < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
    error = "not a WAV file: " + path;
    return {};
  }
  pcm_format format;
  for (size_t at = 12; at + 8 <= size;) {
    uint32_t chunk = le32(bytes.data() + at + 4);
    size_t body = at + 8;
    size_t available = size - body;
    if (std::memcmp(bytes.data() + at, "fmt ", 4) == 0 && chunk >= 16 && available >= 16) {
      if (le16(bytes.data() + body) != 1) break;  // not PCM
      format.channels = le16(bytes.data() + body + 2);
      format.rate = static_cast<int>(le32(bytes.data() + body + 4));
      format.bits = le16(bytes.data() + body + 14);
    } else if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
      if (format.bits != 16 || format.channels < 1 || format.channels > 8 || format.rate < 1000 ||
          format.rate > 192000)
        break;
      size_t length = chunk > available ? available : chunk;  // a recording cut short keeps its audio
      return to_8k_mono(bytes.data() + body, length, format);
    }
    if (chunk > available) break;
    at = body + chunk + (chunk & 1);
  }
  error = "not a 16-bit PCM WAV file: " + path;
  return {};
}

bool wav_writer::open(const std::string& path, long max_bytes) {
  close();
  // Recordings hold calls with customers: readable by their owner only, whatever the umask.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::fchmod(fd, 0600);  // a file that was there keeps its mode through O_CREAT
  file = ::fdopen(fd, "wb");
  if (!file) {
    ::close(fd);
    return false;
  }
  data_bytes = 0;
  limit = max_bytes;
  write_header(kStreamingSize);
  return true;
}

void wav_writer::write(const int16_t* samples, int count) {
  if (!file) return;
  uint32_t bytes = 2 * static_cast<uint32_t>(count);
  if (limit >= 0 && data_bytes + bytes > static_cast<unsigned long>(limit)) return;
  uint8_t buffer[2 * kFrameSamples];
  for (int done = 0; done < count;) {
    int n = std::min(count - done, kFrameSamples);
    for (int i = 0; i < n; ++i) put16(buffer + 2 * i, static_cast<uint16_t>(samples[done + i]));
    std::fwrite(buffer, 2, static_cast<size_t>(n), file);
    done += n;
  }
  data_bytes += bytes;
}

void wav_writer::close() {
  if (!file) return;
  std::fflush(file);
  std::rewind(file);
  write_header(data_bytes);
  std::fclose(file);
  file = nullptr;
}

void wav_writer::write_header(uint32_t data_size) {
  uint8_t h[44];
  std::memcpy(h, "RIFF", 4);
  put32(h + 4, data_size == kStreamingSize ? kStreamingSize : 36 + data_size);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  put32(h + 16, 16);
  put16(h + 20, 1);
  put16(h + 22, 1);
  put32(h + 24, kSampleRate);
  put32(h + 28, 2 * kSampleRate);
  put16(h + 32, 2);
  put16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  put32(h + 40, data_size);
  std::fwrite(h, 1, sizeof h, file);
}

}  // namespace webrtc::voe
