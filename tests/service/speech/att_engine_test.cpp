#include "service/speech/ATTEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

// Audio pushed from a media thread while the engine starts and stops again: what the media thread
// reads of the engine's settings is never written under it (the thread sanitizer build shows it).
TEST(AttEngine, AudioWhileTheEngineRestarts)
{
    quorvex::ATTEngine engine;
    std::atomic<bool> done{false};
    std::thread media([&] {
        const std::vector<int16_t> frame(80, 100);
        while (!done) {
            engine.push_audio(0, frame.data(), static_cast<int32_t>(frame.size()));
            engine.push_audio(1, nullptr, 0);  // an empty frame takes no lock of the engine's
        }
    });
    for (int round = 0; round < 5; ++round) {
        EXPECT_EQ(engine.start(), 1);
        engine.stop();
    }
    done = true;
    media.join();
}
