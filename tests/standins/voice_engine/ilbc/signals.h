#pragma once
// Test signals for the codec and the measures that judge what comes back.

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "standins/voice_engine/ilbc/ilbc.h"

namespace ilbc_test {

using pcm = std::vector<int16_t>;

constexpr double pi = 3.14159265358979323846;
constexpr int rate = 8000;

// Sum of sines, each {frequency, amplitude}, a whole number of frames long.
pcm tones(std::initializer_list<std::pair<double, double>> parts, int frames, int frame_samples);
// A harmonic-rich voiced sound at f0 (a pulse train through a resonance).
pcm voiced(double f0, int frames, int frame_samples);
// Speech spoken by espeak-ng, at 8 kHz, padded to whole frames; empty when a tool failed.
pcm speech(const std::string& folder, const std::string& text, int frame_samples);

std::vector<uint8_t> encode(ilbc::frame_mode mode, const pcm& in);
// Decodes every frame; frames listed in `lost` are concealed instead.
pcm decode(ilbc::frame_mode mode, const std::vector<uint8_t>& stream, bool enhancer,
           const std::vector<int>& lost = {});

// Signal-to-noise ratio of `test` against `reference` in dB over [from, to), `test` read
// `delay` samples later.
double snr_db(const pcm& reference, const pcm& test, size_t from, size_t to, int delay = 0);
double rms(const pcm& x, size_t from, size_t to);
// Share of the energy of x[from, to) at one frequency (Goertzel), 0..1.
double tone_share(const pcm& x, size_t from, size_t to, double frequency);

// The codec's fixed pre- and post-processing high-passes, for references that should match
// what a decoder can give back.
pcm highpassed(const pcm& x);

}  // namespace ilbc_test
