// tone_meter FILE.wav: prints the tone most blocks of a 16-bit PCM recording carry, and in how many of
// the blocks with sound, or that the file holds no tone.

#include "service/foundation/file_version.h"
#include "service/foundation/program_arguments.h"
#include "standins/voice_engine/wav_file.h"
#include "support/goertzel.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

ORVANTEL_FILE_VERSION_MARKER;

namespace {

constexpr double kRate = 8000;
constexpr int kLowestHz = 100;
constexpr int kHighestHz = 3900;
constexpr int kStepHz = 5;
// Blocks of 100 ms: short enough that the jitter between packets does not smear the tone.
constexpr size_t kBlock = 800;
// A block quieter than this (mean square) holds no sound.
constexpr double kSilence = 1000;
// A block's strongest frequency must carry this share of its sound to count as a tone.
constexpr double kToneShare = 0.5;

constexpr const char* kUsage =
    "usage: tone_meter FILE.wav\n"
    "Prints the tone that most blocks of an 8 kHz 16-bit PCM recording carry, or that it holds none.\n"
    "  -h, --help  this text\n"
    "  --version   the program's version\n";

bool has_sound(const int16_t* samples)
{
    double energy = 0;
    for (size_t i = 0; i < kBlock; ++i) energy += double(samples[i]) * samples[i];
    return energy / kBlock >= kSilence;
}

// The strongest frequency of a block with a tone in it; 0 for silence or noise.
int block_tone(const int16_t* samples)
{
    if (!has_sound(samples)) return 0;
    int best_hz = 0;
    double best_power = 0;
    for (int hz = kLowestHz; hz <= kHighestHz; hz += kStepHz) {
        const double power = goertzel_power(samples, kBlock, hz, kRate);
        if (power > best_power) best_power = power, best_hz = hz;
    }
    return tone_share(samples, kBlock, best_hz, kRate) >= kToneShare ? best_hz : 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string argument = argc == 2 ? argv[1] : "";
    if (quorvex::AnswerHelpOrVersion(argument, "tone_meter", kUsage)) return 0;
    if (argc != 2 || argument.empty()) {
        std::fputs("tone_meter: takes one argument, the recording (see --help)\n", stderr);
        return quorvex::kBadArguments;
    }
    if (argument[0] == '-') {
        std::fprintf(stderr, "tone_meter: unknown option %s (see --help)\n", argument.c_str());
        return quorvex::kBadArguments;
    }
    std::string error;
    const std::vector<int16_t> samples = webrtc::voe::read_wav_8k_mono(argv[1], error);
    if (samples.empty()) {
        std::fprintf(stderr, "tone_meter: %s\n", error.empty() ? "the recording is empty" : error.c_str());
        return 1;
    }
    std::map<int, int> tones;  // frequency -> blocks
    int sounding = 0;
    for (size_t at = 0; at + kBlock <= samples.size(); at += kBlock) {
        const int hz = block_tone(samples.data() + at);
        if (hz != 0) ++tones[hz];
        if (has_sound(samples.data() + at)) ++sounding;
    }
    const auto most = std::max_element(tones.begin(), tones.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    if (most == tones.end()) {
        std::printf("no tone (%d of %zu blocks of 100 ms hold sound)\n", sounding, samples.size() / kBlock);
        return 0;
    }
    std::printf("%d Hz (in %d of %d blocks of 100 ms with sound)\n", most->first, most->second, sounding);
    return 0;
}
