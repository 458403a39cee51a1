/*
 * Builds short call sounds out of sine tones when they are first asked for and keeps them for
 * later calls. An id selects a list of segments, the list is rendered piece by piece into 16-bit
 * samples, and the result is shared through a pointer to const data.
 */
#include "service/media/builtin_sounds.h"

#include <cmath>
#include <map>
#include <mutex>
#include <vector>

namespace quorvex {
namespace {

constexpr int kRate = 8000;
constexpr double kAmplitude = 6000.0;
constexpr double kTwoPi = 6.283185307179586;

// One stretch of a sound: a tone of up to two frequencies (0 for silence) lasting ms.
struct segment {
    int f1, f2, ms;
};

pcm_sound render(const std::vector<segment>& segments)
{
    pcm_sound sound;
    sound.rate = kRate;
    sound.channels = 1;
    for (const segment& s : segments) {
        // At 8000 samples a second, 300 ms gives 300 * 8000 / 1000 = 2400 samples.
        const int count = s.ms * kRate / 1000;
        for (int i = 0; i < count; ++i) {
            const double t = static_cast<double>(i) / kRate;
            double v = 0;
            if (s.f1) v += std::sin(kTwoPi * s.f1 * t);
            if (s.f2) v += std::sin(kTwoPi * s.f2 * t);
            // Half the amplitude per tone keeps two tones within 6000 when their peaks meet; a
            // single tone reaches 3000.
            sound.samples.push_back(static_cast<int16_t>(kAmplitude / 2 * v));
        }
    }
    return sound;
}

std::vector<segment> segments_of(int id)
{
    switch (id) {
    case kBuiltinRing: return {{440, 480, 1000}, {0, 0, 2000}};
    case kBuiltinQueue: return {{523, 0, 300}, {659, 0, 300}, {784, 0, 300}, {0, 0, 1500}};
    case kBuiltinReleased: return {{480, 620, 250}, {0, 0, 250}, {480, 620, 250}};
    case kBuiltinRingBack: return {{425, 0, 1000}, {0, 0, 4000}};
    case kBuiltinNotice: return {{880, 0, 150}, {0, 0, 100}, {880, 0, 150}};
    case kBuiltinConnected: return {{660, 0, 120}, {990, 0, 180}};
    default: return {};
    }
}

}  // namespace

std::shared_ptr<const pcm_sound> builtin_sound(int id)
{
    static std::mutex mutex;
    static std::map<int, std::shared_ptr<const pcm_sound>> made;
    const std::lock_guard<std::mutex> lock(mutex);
    auto& sound = made[id];
    if (!sound) {
        const std::vector<segment> segments = segments_of(id);
        // The null entry stays in the map, so an unknown id is tried again on the next call.
        if (segments.empty()) return nullptr;
        sound = std::make_shared<const pcm_sound>(render(segments));
    }
    return sound;
}

}  // namespace quorvex
