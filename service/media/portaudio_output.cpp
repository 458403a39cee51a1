#include "service/media/sound_output.h"

#include "service/foundation/Logging.h"
#include "standins/voice_engine/audio_hub.h"
#include "standins/voice_engine/sound_library.h"

#include <portaudio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace quorvex {
namespace {

// How often a player looks whether its sound was stopped or has ended.
constexpr std::chrono::milliseconds kStopCheck{20};

// The library is started for each sound and ended after it, so a listing of the voice engine's really
// starts it again (a server started after the login is found). Starting it and opening the device take
// tens of milliseconds (device probing): they run on the player thread, and neither a new sound nor a
// stop waits for them on the caller's thread (the loop, where an answer would wait). Each player first
// lets the one before it end, so one sound at a time uses the device.
class portaudio_output : public sound_output {
public:
    ~portaudio_output() override
    {
        stop();
        if (player_.joinable()) player_.join();
    }

    bool play(std::shared_ptr<const pcm_sound> sound, bool loop) override
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        *stopping_ = true;
        if (!sound || sound->samples.empty()) return false;
        stopping_ = std::make_shared<std::atomic<bool>>(false);
        player_ = std::thread([this, sound, loop, stopping = stopping_, previous = std::move(player_)]() mutable {
            if (previous.joinable()) previous.join();
            if (!*stopping) run(*sound, loop, *stopping);
        });
        return true;
    }

    void stop() override
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        *stopping_ = true;
    }

    // The voice engine's device thread starts and lists the library, for the first call.
    void prepare() override { webrtc::voe::audio_hub::instance().prepare(); }

private:

    // Where the device's callback is in a sound; read and moved only on the library's thread.
    struct playing {
        const pcm_sound& sound;
        bool loop;
        size_t at = 0;  // samples
    };

    // Copies the sound into the device's buffer (a callback: nothing allocated, no lock), silence after
    // its end; the stream completes then, unless it loops.
    static int on_playout(const void*, void* out, unsigned long frames, const PaStreamCallbackTimeInfo*,
                          PaStreamCallbackFlags, void* data)
    {
        auto& p = *static_cast<playing*>(data);
        auto* samples = static_cast<int16_t*>(out);
        const size_t wanted = frames * static_cast<size_t>(p.sound.channels);
        const size_t length = p.sound.samples.size();
        size_t given = 0;
        while (given < wanted && (p.at < length || p.loop)) {
            if (p.at == length) p.at = 0;
            const size_t count = std::min(wanted - given, length - p.at);
            std::copy_n(&p.sound.samples[p.at], count, samples + given);
            given += count;
            p.at += count;
        }
        std::fill(samples + given, samples + wanted, int16_t{0});
        return given < wanted ? paComplete : paContinue;
    }

    // PortAudio's JACK back-end names the ports of every stream of the process alike (out_0, ...): a
    // sound opened there beside the voice engine's playout fails to register its port, and PortAudio
    // then aborts the process. Sounds are not played on a JACK device.
    static bool default_output_is_jack()
    {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(Pa_GetDefaultOutputDevice());
        const PaHostApiInfo* api = info ? Pa_GetHostApiInfo(info->hostApi) : nullptr;
        return api && api->type == paJACK;
    }

    void run(const pcm_sound& sound, bool loop, const std::atomic<bool>& stopping)
    {
        if (!webrtc::voe::start_sound_library()) return;
        play_started(sound, loop, stopping);
        webrtc::voe::end_sound_library();
    }

    void play_started(const pcm_sound& sound, bool loop, const std::atomic<bool>& stopping)
    {
        if (default_output_is_jack()) {
            LOG_WARN << "sound output unavailable: the default output is a JACK device";
            return;
        }
        PaStream* stream = nullptr;
        playing position{sound, loop};
        const PaError opened = Pa_OpenDefaultStream(&stream, 0, sound.channels, paInt16, sound.rate,
                                                    paFramesPerBufferUnspecified, on_playout, &position);
        if (opened != paNoError || Pa_StartStream(stream) != paNoError) {
            LOG_WARN << "sound output unavailable: " << Pa_GetErrorText(opened);
            if (stream) Pa_CloseStream(stream);
            return;
        }
        while (!stopping && Pa_IsStreamActive(stream) == 1) std::this_thread::sleep_for(kStopCheck);
        if (stopping) Pa_AbortStream(stream);
        else Pa_StopStream(stream);
        Pa_CloseStream(stream);
    }

    std::mutex mutex_;
    std::shared_ptr<std::atomic<bool>> stopping_ = std::make_shared<std::atomic<bool>>(true);  // the newest sound's
    std::thread player_;                                                                      // the newest player
};

}  // namespace

std::unique_ptr<sound_output> make_portaudio_output() { return std::make_unique<portaudio_output>(); }

}  // namespace quorvex
