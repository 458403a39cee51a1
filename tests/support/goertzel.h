#pragma once
// Power of one frequency in a block of samples (Goertzel), for finding tones in audio; shared by the
// media, voice-engine and codec tests.

#include <cmath>
#include <cstddef>
#include <cstdint>

inline double goertzel_power(const int16_t* samples, size_t count, double frequency, double rate)
{
    const double coefficient = 2.0 * std::cos(2.0 * M_PI * frequency / rate);
    double previous = 0, before = 0;
    for (size_t i = 0; i < count; ++i) {
        const double current = samples[i] + coefficient * previous - before;
        before = previous;
        previous = current;
    }
    return (previous * previous + before * before - coefficient * previous * before) / (double(count) * count);
}

// The share of the block's energy at one frequency: a pure tone filling the block gives 1.
inline double tone_share(const int16_t* samples, size_t count, double frequency, double rate)
{
    double energy = 0;
    for (size_t i = 0; i < count; ++i) energy += double(samples[i]) * samples[i];
    return energy > 0 ? 2 * goertzel_power(samples, count, frequency, rate) * double(count) / energy : 0;
}

// The strongest row and column DTMF frequencies of the block, -1 each when no tone stands out.
struct dtmf_pair {
    int low, high;
};

inline dtmf_pair strongest_dtmf(const int16_t* samples, size_t count, double rate = 8000)
{
    const int lows[] = {697, 770, 852, 941};
    const int highs[] = {1209, 1336, 1477, 1633};
    auto pick = [&](const int* set, int n) {
        int best = -1;
        double best_power = 0, total = 0;
        for (int i = 0; i < n; ++i) {
            const double p = goertzel_power(samples, count, set[i], rate);
            total += p;
            if (p > best_power) best_power = p, best = set[i];
        }
        return best_power > 0.6 * total && best_power > 1000.0 ? best : -1;
    };
    return {pick(lows, 4), pick(highs, 4)};
}
