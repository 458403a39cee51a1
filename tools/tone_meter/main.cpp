// tone_meter FILE.wav: prints the strongest tone of a 16-bit PCM recording and its share of the
// sound, or that the file holds no tone.

#include "service/foundation/file_version.h"
#include "standins/voice_engine/wav_file.h"
#include "support/goertzel.h"

#include <cstdio>
#include <string>
#include <vector>

ORVANTEL_FILE_VERSION_MARKER;

namespace {

constexpr double kRate = 8000;
constexpr int kLowestHz = 100;
constexpr int kHighestHz = 3900;
constexpr int kStepHz = 5;
// A tone that carries less of the sound than this is not called a tone.
constexpr double kToneShare = 0.5;

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2 || std::string(argv[1]) == "--help") {
        std::fputs("usage: tone_meter FILE.wav   (prints the recording's strongest tone)\n", argc == 2 ? stdout : stderr);
        return argc == 2 ? 0 : 2;
    }
    if (std::string(argv[1]) == "--version") {
        std::printf("tone_meter %s\n", ORVANTEL_FILE_VERSION);
        return 0;
    }
    std::string error;
    const std::vector<int16_t> samples = webrtc::voe::read_wav_8k_mono(argv[1], error);
    if (samples.empty()) {
        std::fprintf(stderr, "tone_meter: %s\n", error.empty() ? "the recording is empty" : error.c_str());
        return 1;
    }
    int best_hz = 0;
    double best_power = 0;
    for (int hz = kLowestHz; hz <= kHighestHz; hz += kStepHz) {
        const double power = goertzel_power(samples.data(), samples.size(), hz, kRate);
        if (power > best_power) best_power = power, best_hz = hz;
    }
    const double share = tone_share(samples.data(), samples.size(), best_hz, kRate);
    if (share < kToneShare) {
        std::printf("no tone (%.1f s of sound)\n", static_cast<double>(samples.size()) / kRate);
        return 0;
    }
    std::printf("%d Hz (%.0f%% of %.1f s of sound)\n", best_hz, share * 100, static_cast<double>(samples.size()) / kRate);
    return 0;
}
