#include "service/media/wav_data.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace quorvex {
namespace {

constexpr size_t kRiffHeader = 12;
constexpr size_t kChunkHeader = 8;
constexpr size_t kFormatMinimum = 16;
constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kBitsPerSample = 16;
constexpr int32_t kMaxChannels = 8;
constexpr size_t kMaxFileBytes = 64u << 20;  // a ring or prompt, never more

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24; }

}  // namespace

bool parse_wav(const uint8_t* data, size_t length, pcm_sound& out)
{
    if (length < kRiffHeader || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) return false;
    bool have_format = false;
    size_t at = kRiffHeader;
    while (length - at >= kChunkHeader) {
        const uint8_t* chunk = data + at;
        const size_t size = le32(chunk + 4);
        const size_t body = at + kChunkHeader;
        if (size > length - body) return false;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size < kFormatMinimum) return false;
            const uint8_t* f = data + body;
            if (le16(f) != kFormatPcm || le16(f + 14) != kBitsPerSample) return false;
            out.channels = le16(f + 2);
            out.rate = static_cast<int32_t>(le32(f + 4));
            if (out.channels < 1 || out.channels > kMaxChannels || out.rate <= 0) return false;
            have_format = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!have_format) return false;
            out.samples.resize(size / 2);
            for (size_t i = 0; i < out.samples.size(); ++i) out.samples[i] = static_cast<int16_t>(le16(data + body + 2 * i));
            return true;
        }
        at = body + size + (size & 1);  // chunks are word aligned
    }
    return false;
}

bool read_wav_file(const std::string& path, pcm_sound& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::vector<uint8_t> bytes;
    char block[4096];
    while (in.read(block, sizeof block) || in.gcount() > 0) {
        bytes.insert(bytes.end(), block, block + in.gcount());
        if (bytes.size() > kMaxFileBytes) return false;
    }
    return parse_wav(bytes.data(), bytes.size(), out);
}

}  // namespace quorvex
