/*
 * Reads 16-bit PCM WAV data into memory and writes 8 kHz mono recordings. A read loads the whole
 * file, walks its chunks to the sound data, and can then average the channels and resample the
 * result. A recording starts with a header whose sizes are unknown, grows block by block, and gets
 * its real sizes when it is closed. Both directions go through the same little-endian byte
 * helpers, so the host's byte order does not matter.
 */
#include "standins/voice_engine/wav_file.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "standins/voice_engine/audio_device.h"
#include "standins/voice_engine/resampler.h"
#include "platform/file_streams.h"

namespace webrtc::voe {

namespace {

constexpr uint32_t kStreamingSize = 0xFFFFFFFF;  // sizes not known yet

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t le32(const uint8_t* p) {
  // Each byte is widened before its shift: as a plain int, a top byte of 0x80 or more shifted by
  // 24 would run into the sign bit.
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
void put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

constexpr size_t kRiffHeader = 12;
constexpr size_t kChunkHeader = 8;
constexpr size_t kFormatSize = 16;
constexpr uint16_t kFormatPcm = 1;
constexpr int kBitsPerSample = 16;
constexpr int kMaxChannels = 8;
constexpr int kMinRate = 1000;
constexpr int kMaxRate = 192000;

std::vector<int16_t> to_8k_mono(const wav_sound& sound) {
  // An incomplete last frame is dropped: 7 stereo samples give 3 frames. The division relies on
  // parse_wav having let through only 1 to 8 channels.
  size_t frames = sound.samples.size() / size_t(sound.channels);
  std::vector<int16_t> mono(frames);
  for (size_t i = 0; i < frames; ++i) {
    int sum = 0;
    for (int c = 0; c < sound.channels; ++c) sum += sound.samples[i * size_t(sound.channels) + size_t(c)];
    mono[i] = static_cast<int16_t>(sum / sound.channels);
  }
  if (sound.rate == kSampleRate) return mono;

  resampler convert(sound.rate, kSampleRate);
  // The division rounds down, so one frame of spare room is added; 44100 frames at 44.1 kHz get
  // 8000 samples plus that frame. The surplus is cut off after the conversion.
  std::vector<int16_t> out(frames * kSampleRate / size_t(sound.rate) + kFrameSamples);
  uint32_t in_count = static_cast<uint32_t>(mono.size());
  uint32_t out_count = static_cast<uint32_t>(out.size());
  convert.process(mono.data(), in_count, out.data(), out_count);
  out.resize(out_count);
  return out;
}

}  // namespace

bool parse_wav(const uint8_t* image, size_t size, wav_sound& out) {
  if (size < kRiffHeader || std::memcmp(image, "RIFF", 4) != 0 || std::memcmp(image + 8, "WAVE", 4) != 0)
    return false;
  int channels = 0, rate = 0, bits = 0;
  // at never passes size: a chunk that claims more than is left ends the walk.
  for (size_t at = kRiffHeader; size - at >= kChunkHeader;) {
    const uint32_t chunk = le32(image + at + 4);
    const size_t body = at + kChunkHeader;
    // Cannot wrap below zero, because the loop goes on only while a whole chunk header is left.
    const size_t available = size - body;
    if (std::memcmp(image + at, "fmt ", 4) == 0 && chunk >= kFormatSize && available >= kFormatSize) {
      if (le16(image + body) != kFormatPcm) return false;
      channels = le16(image + body + 2);
      rate = static_cast<int>(le32(image + body + 4));
      bits = le16(image + body + 14);
    } else if (std::memcmp(image + at, "data", 4) == 0) {
      // The format chunk must come before the data: until it is seen bits is 0, and the file is
      // refused here.
      if (bits != kBitsPerSample || channels < 1 || channels > kMaxChannels || rate < kMinRate || rate > kMaxRate)
        return false;
      const size_t length = std::min<size_t>(chunk, available);  // a recording cut short keeps its audio
      out.channels = channels;
      out.rate = rate;
      // An odd last byte is half a sample and is left out: 5 bytes give 2 samples.
      out.samples.resize(length / 2);
      for (size_t i = 0; i < out.samples.size(); ++i) out.samples[i] = static_cast<int16_t>(le16(image + body + 2 * i));
      return true;
    }
    // Chunks are word aligned; a missing pad byte at the end leaves nothing more to read.
    const size_t padded = size_t(chunk) + (chunk & 1);
    // The size is compared with what is left before at moves, so a huge claim cannot carry at past
    // the end. A chunk of 5 bytes takes 6 with its pad: with 20 available the walk goes on, with 6
    // it ends.
    if (padded >= available) break;
    at = body + padded;
  }
  return false;
}

bool read_wav(const std::string& path, wav_sound& out, std::string& error) {
  platform::input_file in(path);
  if (!in) {
    error = "cannot open " + path;
    return false;
  }
  in.seekg(0, std::ios::end);
  const std::streamoff end = in.tellg();
  if (end < 0 || static_cast<size_t>(end) > kMaxWavFileBytes) {
    error = "file too large: " + path;
    return false;
  }
  in.seekg(0);
  std::vector<uint8_t> bytes(static_cast<size_t>(end));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Keeps only the bytes that were really read, should the file have become shorter since it was
  // measured.
  bytes.resize(static_cast<size_t>(in.gcount()));
  if (!parse_wav(bytes.data(), bytes.size(), out)) {
    error = "not a 16-bit PCM WAV file: " + path;
    return false;
  }
  return true;
}

std::vector<int16_t> read_wav_8k_mono(const std::string& path, std::string& error) {
  wav_sound sound;
  if (!read_wav(path, sound, error)) return {};
  return to_8k_mono(sound);
}

bool wav_writer::open(const std::string& path, long max_bytes) {
  // A recording still open is completed first, so one writer can be used for several files in
  // turn.
  close();
  // Recordings hold calls with customers: readable by their owner only, whatever the umask.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::fchmod(fd, 0600);  // a file that was there keeps its mode through O_CREAT
  file = ::fdopen(fd, "wb");
  // The stream owns the descriptor only once fdopen succeeds; on failure it must be closed here or
  // it leaks.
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
  // A block that would pass the limit is dropped whole, never split. With a limit of 1000 and 900
  // bytes written, a block of 160 is dropped, though a later one of 100 would still fit.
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

void wav_writer::flush() {
  if (file) std::fflush(file);
}

void wav_writer::close() {
  if (!file) return;
  std::fflush(file);
  // The new header has the same 44 bytes as the first, so it replaces that one exactly and leaves
  // the samples alone.
  std::rewind(file);
  write_header(data_bytes);
  std::fclose(file);
  file = nullptr;
}

void wav_writer::write_header(uint32_t data_size) {
  uint8_t h[44];
  std::memcpy(h, "RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes, so 16000 bytes of audio give 16036. The
  // unknown size is passed on as it is, since adding 36 would wrap it to 35.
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
