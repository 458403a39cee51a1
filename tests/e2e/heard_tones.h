#pragma once
// Tones in and out of a service's virtual sound device: a WAV file of a tone for its microphone, and
// the tones found in the WAV file its speaker writes as it plays.

#include "e2e/e2e_support.h"
#include "standins/voice_engine/audio_device.h"
#include "standins/voice_engine/wav_file.h"
#include "support/goertzel.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace e2e {

constexpr int kMicrophoneSeconds = 60;
// Blocks of 100 ms, as tone_meter reads a recording.
constexpr size_t kToneBlock = 800;
// A block quieter than this (mean square) holds no sound.
constexpr double kToneSilence = 1000;
// A tone is heard in a block where it carries this share of the sound: two voices mixed at even
// levels each carry about half.
constexpr double kHeardShare = 0.2;
// Half a second of the tone counts as hearing it.
constexpr int kHeardBlocks = 5;

// A one-minute tone for ORVANTEL_VIRTUAL_MICROPHONE.
inline std::string microphone_tone(const std::filesystem::path& folder, int hz)
{
    const std::string path = (folder / ("microphone_" + std::to_string(hz) + ".wav")).string();
    webrtc::voe::wav_writer out;
    if (!out.open(path, -1)) return path;
    std::vector<int16_t> second(webrtc::voe::kSampleRate);
    for (size_t i = 0; i < second.size(); ++i)
        second[i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * hz * static_cast<double>(i) / webrtc::voe::kSampleRate));
    for (int s = 0; s < kMicrophoneSeconds; ++s) out.write(second.data(), static_cast<int>(second.size()));
    out.close();
    return path;
}

// The 100 ms blocks of the recording (at `rate`) in which the tone is heard.
inline int blocks_with_tone(const std::vector<int16_t>& samples, int hz, int rate = webrtc::voe::kSampleRate)
{
    const size_t block = kToneBlock * static_cast<size_t>(rate) / webrtc::voe::kSampleRate;
    int blocks = 0;
    for (size_t at = 0; at + block <= samples.size(); at += block) {
        double energy = 0;
        for (size_t i = at; i < at + block; ++i) energy += double(samples[i]) * samples[i];
        if (energy / double(block) >= kToneSilence && tone_share(samples.data() + at, block, hz, rate) >= kHeardShare)
            ++blocks;
    }
    return blocks;
}

// Waits until the speaker file of ORVANTEL_VIRTUAL_SPEAKER holds half a second of the tone.
inline bool wait_for_tone(const std::string& speaker, int hz, std::chrono::milliseconds limit = kProcessWait)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        std::string error;
        if (blocks_with_tone(webrtc::voe::read_wav_8k_mono(speaker, error), hz) >= kHeardBlocks) return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

}  // namespace e2e
