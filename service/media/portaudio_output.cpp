#include "service/media/sound_output.h"

#include "service/foundation/Logging.h"
#include "standins/voice_engine/sound_library_notes.h"

#include <portaudio.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace quorvex {
namespace {

constexpr unsigned long kBlockFrames = 256;

// The library starts with the first sound or at prepare(), and both that and opening the device take
// tens of milliseconds (device probing): they run on the player thread, and neither a new sound nor a
// stop waits for them on the caller's thread (the loop, where an answer would wait). Each player
// first lets the one before it end, so one sound at a time uses the device.
class portaudio_output : public sound_output {
public:
    ~portaudio_output() override
    {
        stop();
        if (player_.joinable()) player_.join();
        if (initialised_) webrtc::voe::terminate_portaudio();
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

    void prepare() override
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        player_ = std::thread([this, previous = std::move(player_)]() mutable {
            if (previous.joinable()) previous.join();
            start_library();
        });
    }

private:
    void start_library()
    {
        std::call_once(started_, [this] { initialised_ = webrtc::voe::initialize_portaudio_into_log() == paNoError; });
    }

    void run(const pcm_sound& sound, bool loop, const std::atomic<bool>& stopping)
    {
        start_library();
        if (!initialised_) return;
        PaStream* stream = nullptr;
        const PaError opened = Pa_OpenDefaultStream(&stream, 0, sound.channels, paInt16, sound.rate, kBlockFrames,
                                                    nullptr, nullptr);
        if (opened != paNoError || Pa_StartStream(stream) != paNoError) {
            LOG_WARN << "sound output unavailable: " << Pa_GetErrorText(opened);
            if (stream) Pa_CloseStream(stream);
            return;
        }
        const size_t frames = sound.samples.size() / static_cast<size_t>(sound.channels);
        do {
            for (size_t at = 0; at < frames && !stopping; at += kBlockFrames) {
                const size_t count = std::min<size_t>(kBlockFrames, frames - at);
                Pa_WriteStream(stream, &sound.samples[at * static_cast<size_t>(sound.channels)], count);
            }
        } while (loop && !stopping);
        if (stopping) Pa_AbortStream(stream);
        else Pa_StopStream(stream);
        Pa_CloseStream(stream);
    }

    std::once_flag started_;
    std::atomic<bool> initialised_{false};  // read by the destructor after the last player has ended
    std::mutex mutex_;
    std::shared_ptr<std::atomic<bool>> stopping_ = std::make_shared<std::atomic<bool>>(true);  // the newest sound's
    std::thread player_;                                                                      // the newest player
};

}  // namespace

std::unique_ptr<sound_output> make_portaudio_output() { return std::make_unique<portaudio_output>(); }

}  // namespace quorvex
