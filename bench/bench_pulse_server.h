#pragma once
// A PulseAudio server of the bench's own, as a desktop session runs one: a null sink (its monitor the
// default source), reached by every process the bench starts meanwhile through ALSA's default device
// (Debian's pulseaudio and libasound2-plugins route it there). PULSE_SERVER names it for them; JACK's
// client library starts no server of its own while ALSA's devices are probed.

#include "tests/support/sound_servers.h"

#include <cstdlib>

namespace bench_pulse {

// Why a server did not come up, for the bench's error.
inline const char* not_ready_reason()
{
    return sound_servers::on_path("pulseaudio") ? "the PulseAudio server did not start"
                                                : "pulseaudio is not installed (scripts/bootstrap installs it)";
}

class server {
public:
    server() : pulse_(make_options()), ready_(pulse_.start())
    {
        if (!ready_) return;
        ::setenv("PULSE_SERVER", ("unix:" + pulse_.socket()).c_str(), 1);
        ::setenv("JACK_NO_START_SERVER", "1", 1);
    }
    ~server()
    {
        ::unsetenv("PULSE_SERVER");
        ::unsetenv("JACK_NO_START_SERVER");
    }
    server(const server&) = delete;
    server& operator=(const server&) = delete;

    bool ready() const { return ready_; }

private:
    static sound_servers::pulse_options make_options()
    {
        sound_servers::pulse_options o;
        o.shared_memory = true;
        return o;
    }

    sound_servers::pulse_server pulse_;
    const bool ready_;
};

}  // namespace bench_pulse
