#include "service/media/sound_output.h"

#include "service/foundation/Logging.h"
#include "standins/voice_engine/sound_library_notes.h"

#include <portaudio.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace quorvex {
namespace {

constexpr unsigned long kBlockFrames = 256;

class portaudio_output : public sound_output {
public:
    portaudio_output() : initialised_(webrtc::voe::initialize_portaudio_into_log() == paNoError) {}
    ~portaudio_output() override
    {
        stop();
        if (initialised_) Pa_Terminate();
    }

    bool play(std::shared_ptr<const pcm_sound> sound, bool loop) override
    {
        stop();
        if (!initialised_ || !sound || sound->samples.empty()) return false;
        PaStream* stream = nullptr;
        const PaError opened = Pa_OpenDefaultStream(&stream, 0, sound->channels, paInt16, sound->rate, kBlockFrames,
                                                    nullptr, nullptr);
        if (opened != paNoError || Pa_StartStream(stream) != paNoError) {
            LOG_WARN << "sound output unavailable: " << Pa_GetErrorText(opened);
            if (stream) Pa_CloseStream(stream);
            return false;
        }
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = false;
        player_ = std::thread([this, stream, sound, loop] { run(stream, *sound, loop); });
        return true;
    }

    void stop() override
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        if (player_.joinable()) player_.join();
    }

private:
    void run(PaStream* stream, const pcm_sound& sound, bool loop)
    {
        const size_t frames = sound.samples.size() / static_cast<size_t>(sound.channels);
        do {
            for (size_t at = 0; at < frames && !stopping_; at += kBlockFrames) {
                const size_t count = std::min<size_t>(kBlockFrames, frames - at);
                Pa_WriteStream(stream, &sound.samples[at * static_cast<size_t>(sound.channels)], count);
            }
        } while (loop && !stopping_);
        if (stopping_) Pa_AbortStream(stream);
        else Pa_StopStream(stream);
        Pa_CloseStream(stream);
    }

    const bool initialised_;
    std::mutex mutex_;
    std::atomic<bool> stopping_{false};
    std::thread player_;
};

}  // namespace

std::unique_ptr<sound_output> make_portaudio_output() { return std::make_unique<portaudio_output>(); }

}  // namespace quorvex
