/*
 * Turns one MP3 file into a WAV file through memory: the whole input is decoded to mono samples at
 * its own rate, resampled in a single call, then written behind a hand-built header. The decoder's
 * entry points are looked up once by name and must be known to be present before decoding starts,
 * since they are called through plain pointers. A failure at any stage gives false, and a WAV that
 * could not be finished is removed.
 */
#include "service/speech/mp3_to_wav.h"

#include "service/foundation/lame_library.h"
#include "platform/file_streams.h"

#include <lame/lame.h>
#include <speex/speex_resampler.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace quorvex {
namespace {

constexpr int kOutputRate = 8000;
constexpr int kResampleQuality = 5;
constexpr size_t kReadBlock = 4096;
constexpr size_t kFrameSamples = 1152 * 2;  // the longest MP3 frame, with room
// 52,428,800 samples, 100 MiB at two bytes each. The cap counts samples before resampling, so at
// 44100 Hz it is reached after about 19.8 minutes of sound.
constexpr size_t kMaxSamples = 100u * 1024 * 1024 / 2;  // what a player would load at most

using init_fn = hip_t (*)();
using exit_fn = int (*)(hip_t);
using decode_fn = int (*)(hip_t, unsigned char*, size_t, short*, short*, mp3data_struct*);

// The pointer types must match libmp3lame's C prototypes, because the casts remove the compiler's
// check. A symbol that was not found leaves a null pointer here, which ok() reports.
struct decoder_api {
    init_fn init = reinterpret_cast<init_fn>(lame_symbol("hip_decode_init"));
    exit_fn exit = reinterpret_cast<exit_fn>(lame_symbol("hip_decode_exit"));
    decode_fn decode = reinterpret_cast<decode_fn>(lame_symbol("hip_decode1_headers"));
    bool ok() const { return init != nullptr && exit != nullptr && decode != nullptr; }
};

const decoder_api& api()
{
    // A function-local static: the symbols are looked up on the first call, and that result, good
    // or bad, stands until the process ends.
    static const decoder_api loaded;
    return loaded;
}

void put(std::ostream& out, uint32_t value, int bytes)
{
    // Lowest byte first, as WAV wants, whatever the machine's own byte order: 8000 (0x1F40) in
    // four bytes goes out as 40 1F 00 00.
    for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((value >> (8 * i)) & 0xff));
}

bool write_wav(const std::string& path, const std::vector<int16_t>& samples)
{
    platform::output_file out(path);
    if (!out) return false;
    const uint32_t data_bytes = static_cast<uint32_t>(samples.size() * 2);
    out.write("RIFF", 4);
    // The RIFF size leaves out its own eight leading bytes, so it is the 44-byte header less 8,
    // plus the data. For 8000 samples data_bytes is 16000 and this field 16036.
    put(out, 36 + data_bytes, 4);
    out.write("WAVEfmt ", 8);
    put(out, 16, 4);
    put(out, 1, 2);  // PCM
    put(out, 1, 2);  // mono
    put(out, kOutputRate, 4);
    put(out, kOutputRate * 2, 4);
    put(out, 2, 2);
    put(out, 16, 2);
    out.write("data", 4);
    put(out, data_bytes, 4);
    for (int16_t s : samples) put(out, static_cast<uint16_t>(s), 2);
    // Buffered bytes may fail to reach the disk only now, so the result is read after the flush.
    return static_cast<bool>(out.flush());
}

// Mono samples of the whole file at its own rate.
bool decode(const std::string& mp3_path, std::vector<int16_t>& mono, int& rate)
{
    platform::input_file in(mp3_path);
    if (!in) return false;
    const decoder_api& lib = api();
    // The handle is released through exit on each return path below.
    const std::unique_ptr<hip_global_flags, exit_fn> hip(lib.init(), lib.exit);
    if (!hip) return false;
    std::vector<unsigned char> block(kReadBlock);
    std::vector<short> left(kFrameSamples), right(kFrameSamples);
    mp3data_struct header{};
    const auto take = [&](int n) {
        // The rate stays as it was until a frame header has been parsed; if frames differ, the
        // last rate seen is used for the whole file.
        if (header.samplerate > 0) rate = header.samplerate;
        // Samples beyond the cap are dropped while decoding goes on. The stereo sum is made in
        // int, so two samples of 32767 average to 32767 without overflow.
        for (int i = 0; i < n && mono.size() < kMaxSamples; ++i)
            mono.push_back(header.stereo == 2 ? static_cast<int16_t>((left[i] + right[i]) / 2) : left[i]);
    };
    while (in) {
        in.read(reinterpret_cast<char*>(block.data()), static_cast<std::streamsize>(block.size()));
        const size_t got = static_cast<size_t>(in.gcount());
        if (got == 0) break;
        // A positive result is a count of samples per channel, 0 asks for more input, and a
        // negative one is a decoding error that rejects the whole file.
        int n = lib.decode(hip.get(), block.data(), got, left.data(), right.data(), &header);
        // Feeding nothing more drains the frames already buffered.
        while (n > 0) {
            take(n);
            n = lib.decode(hip.get(), block.data(), 0, left.data(), right.data(), &header);
        }
        if (n < 0) return false;
    }
    return !mono.empty() && rate > 0;
}

}  // namespace

bool mp3_decoder_available() { return api().ok(); }

bool lame_Mp3_to_Wav(const std::string& mp3_path, const std::string& wav_path)
{
    if (!mp3_decoder_available()) return false;
    std::vector<int16_t> mono;
    int rate = 0;
    if (!decode(mp3_path, mono, rate)) return false;
    // Room for the converted length plus 16 spare: 441000 samples at 44100 Hz give 80000 + 16.
    // decode has already ruled out a rate of 0.
    std::vector<int16_t> out(mono.size() * kOutputRate / static_cast<size_t>(rate) + 16);
    int error = 0;
    SpeexResamplerState* resampler =
        speex_resampler_init(1, static_cast<spx_uint32_t>(rate), kOutputRate, kResampleQuality, &error);
    if (resampler == nullptr) return false;
    spx_uint32_t in_len = static_cast<spx_uint32_t>(mono.size());
    spx_uint32_t out_len = static_cast<spx_uint32_t>(out.size());
    // Both lengths are in-out: out_len comes back as the number of samples really written, and the
    // resize below cuts the buffer to it.
    speex_resampler_process_int(resampler, 0, mono.data(), &in_len, out.data(), &out_len);
    speex_resampler_destroy(resampler);
    out.resize(out_len);
    if (out.empty() || !write_wav(wav_path, out)) {
        std::remove(wav_path.c_str());
        return false;
    }
    return true;
}

}  // namespace quorvex
