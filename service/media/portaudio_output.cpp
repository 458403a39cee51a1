#include "service/media/sound_output.h"

#include "service/foundation/Logging.h"
#include "standins/voice_engine/audio_hub.h"
#include "standins/voice_engine/sound_messages.h"
#include "standins/voice_engine/sound_process_link.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace quorvex {
namespace {

namespace msg = webrtc::voe::sound_messages;

// How often a player looks whether its sound was stopped or has ended.
constexpr std::chrono::milliseconds kStopCheck{20};
// A stopped sound's process answers at its next look; one that does not is ended.
constexpr std::chrono::seconds kStopBound{1};

// The sound's samples in memory the sound process maps (a memfd: no name another user could open);
// -1 when it cannot be made.
int samples_memory(const pcm_sound& sound)
{
    const int fd = ::memfd_create("call_sound", MFD_CLOEXEC);
    if (fd < 0) return -1;
    const size_t bytes = sound.samples.size() * sizeof(int16_t);
    const char* from = reinterpret_cast<const char*>(sound.samples.data());
    for (size_t done = 0; done < bytes;) {
        const ssize_t wrote = ::write(fd, from + done, bytes - done);
        if (wrote <= 0) {
            ::close(fd);
            return -1;
        }
        done += static_cast<size_t>(wrote);
    }
    return fd;
}

// Each sound plays in a sound process of its own (the sound library never runs in the service), so
// each starts the library afresh and finds the output there is now. Starting the process and opening
// the device take tens of milliseconds or more: they run on the player thread, and neither a new sound
// nor a stop waits for them on the caller's thread (the loop, where an answer would wait). Each player
// first lets the one before it end, so one sound at a time uses the device.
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
        player_ = std::thread([sound, loop, stopping = stopping_, previous = std::move(player_)]() mutable {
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

    // The voice engine's device thread lists the devices in its sound process, for the first call.
    void prepare() override { webrtc::voe::audio_hub::instance().prepare(); }

private:
    static void run(const pcm_sound& sound, bool loop, const std::atomic<bool>& stopping)
    {
        webrtc::voe::sound_process child(webrtc::voe::sound_program());
        msg::message answer;
        if (!child.alive() || !child.ask({}, -1, msg::kListing, webrtc::voe::kSoundListingBound, answer)) {
            LOG_WARN << "sound output unavailable: the sound process did not start";
            return;
        }
        const int memory = samples_memory(sound);
        if (memory < 0) {
            LOG_WARN << "sound output unavailable: no memory for the sound";
            return;
        }
        const msg::message request{msg::kPlay, std::to_string(sound.rate), std::to_string(sound.channels), loop ? "1" : "0"};
        bool played = child.ask(request, memory, msg::kPlayed, kStopCheck, answer);
        ::close(memory);
        while (!played && !stopping && child.alive()) played = child.ask({}, -1, msg::kPlayed, kStopCheck, answer);
        if (!played && stopping && child.alive()) child.ask({msg::kStop}, -1, msg::kPlayed, kStopBound, answer);
    }  // the process ends here, whatever it was doing

    std::mutex mutex_;
    std::shared_ptr<std::atomic<bool>> stopping_ = std::make_shared<std::atomic<bool>>(true);  // the newest sound's
    std::thread player_;                                                                      // the newest player
};

}  // namespace

std::unique_ptr<sound_output> make_portaudio_output() { return std::make_unique<portaudio_output>(); }

}  // namespace quorvex
