#include "standins/voice_engine/sound_card/sound_library.h"

#include <portaudio.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/jack_metadata.h"
#include "service/foundation/Logging.h"
#include "standins/voice_engine/sound_card/sound_library_notes.h"

namespace webrtc::voe {
namespace {

std::atomic<bool> lost{false};

// The JACK server PortAudio's back-end joined at the start, by its socket.
struct jack_server_seen {
    std::mutex lock;
    int starts = 0;  // the library's own count: only the first start joins a server
    bool joined = false;
    struct stat socket {};
};
jack_server_seen& joined_server()
{
    static jack_server_seen seen;
    return seen;
}

std::string jack_server_name()
{
    const char* chosen = std::getenv("JACK_DEFAULT_SERVER");
    return chosen && *chosen ? chosen : "default";
}

std::string jack_socket() { return "/dev/shm/jack_" + jack_server_name() + "_" + std::to_string(::getuid()) + "_0"; }

void note_jack_server()
{
    auto& seen = joined_server();
    const std::lock_guard<std::mutex> hold(seen.lock);
    if (seen.starts++ > 0) return;
    seen.joined = Pa_HostApiTypeIdToHostApiIndex(paJACK) >= 0 && ::stat(jack_socket().c_str(), &seen.socket) == 0;
}

// A JACK server that went away without a stream of ours noticing (between calls) counts as lost, and
// so does one started again since: the back-end's client belonged to the old one.
bool jack_server_gone()
{
    auto& seen = joined_server();
    const std::lock_guard<std::mutex> hold(seen.lock);
    if (!seen.joined) return false;
    struct stat now {};
    return ::stat(jack_socket().c_str(), &now) != 0 || now.st_ino != seen.socket.st_ino ||
           now.st_dev != seen.socket.st_dev || !platform::own_jack_server_answers("/dev/shm", jack_server_name());
}

}  // namespace

bool start_sound_library()
{
    if (initialize_portaudio_into_log() != paNoError) return false;
    note_jack_server();
    return true;
}

void end_sound_library()
{
    if (!lost && jack_server_gone()) {
        LOG_WARN << "sound library: the JACK server went away; the library stays started until the service exits";
        lost = true;
    }
    if (lost) return;
    {
        auto& seen = joined_server();
        const std::lock_guard<std::mutex> hold(seen.lock);
        --seen.starts;
    }
    terminate_portaudio();
}

void sound_library_lost() { lost = true; }

bool jack_devices_usable() { return !lost && !jack_server_gone(); }

}  // namespace webrtc::voe
