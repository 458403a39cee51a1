// Call sounds through PortAudio, on ALSA's null device so that no hardware is needed.

#include "service/media/builtin_sounds.h"
#include "service/media/dtmf_tone_buffers.h"
#include "service/media/sound_output.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

// ALSA reads the user's configuration from $HOME when it first starts.
const bool null_device_configured = [] {
    const auto home = std::filesystem::temp_directory_path() / "quorvex_media_sound_card_home";
    std::filesystem::create_directories(home);
    std::ofstream(home / ".asoundrc") << "pcm.!default { type null }\n";
    return setenv("HOME", home.c_str(), 1) == 0;
}();

}  // namespace

// A looped sound plays until stopped, and a new sound replaces the one playing without waiting for it.
TEST(PortAudioOutput, LoopsStopsAndReplaces)
{
    ASSERT_TRUE(null_device_configured);
    const auto output = quorvex::make_portaudio_output();
    ASSERT_TRUE(output->play(quorvex::builtin_sound(quorvex::kBuiltinRing), true));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(output->play(quorvex::builtin_sound(quorvex::kBuiltinConnected), false));
    output->stop();
    output->stop();  // nothing playing: returns at once

    auto tone = std::make_shared<quorvex::pcm_sound>();
    const quorvex::dtmf_tone& image = quorvex::dtmf_tone_buffers()[0];
    ASSERT_TRUE(quorvex::parse_wav(image.data(), image.size(), *tone));
    EXPECT_TRUE(output->play(tone, false));
    EXPECT_FALSE(output->play(std::make_shared<quorvex::pcm_sound>(), false));  // nothing to play
}

// Prepared ahead (the voice engine lists its devices meanwhile), the output plays the sounds that
// follow; an output prepared and dropped at once ends without waiting for a sound.
TEST(PortAudioOutput, PreparedAhead)
{
    ASSERT_TRUE(null_device_configured);
    {
        const auto output = quorvex::make_portaudio_output();
        output->prepare();
    }
    const auto output = quorvex::make_portaudio_output();
    output->prepare();
    output->prepare();
    EXPECT_TRUE(output->play(quorvex::builtin_sound(quorvex::kBuiltinConnected), false));
}
