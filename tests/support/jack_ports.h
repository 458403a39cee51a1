#pragma once
// JACK clients of a test's own on a server of the user's: one records what reaches its input port, the
// other plays a steady tone from its output port; each is connected to other clients' ports by name.

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

namespace jack_ports {

constexpr std::chrono::seconds kPortAppears{10};

// A client with one port, connected to the first port of the other kind whose name matches.
class client {
public:
    client(const client&) = delete;
    client& operator=(const client&) = delete;
    ~client()
    {
        if (client_) jack_client_close(client_);
    }

    bool ok() const { return port_ != nullptr; }
    double rate() const { return client_ ? jack_get_sample_rate(client_) : 0; }

    // Connects every port matching `pattern` (of the other direction), waiting a while for one.
    bool connect(const std::string& pattern)
    {
        const auto end = std::chrono::steady_clock::now() + kPortAppears;
        for (; std::chrono::steady_clock::now() < end; std::this_thread::sleep_for(std::chrono::milliseconds(50)))
            if (connect_now(pattern)) return true;
        return false;
    }
    // Connects every port matching `pattern` there is now, as ports come and go; whether one is connected.
    bool connect_now(const std::string& pattern)
    {
        const bool input = (jack_port_flags(port_) & JackPortIsInput) != 0;
        const char** ports =
            jack_get_ports(client_, pattern.c_str(), JACK_DEFAULT_AUDIO_TYPE, input ? JackPortIsOutput : JackPortIsInput);
        for (const char** other = ports; other && *other; ++other) {
            if (jack_port_connected_to(port_, *other)) continue;
            input ? jack_connect(client_, *other, jack_port_name(port_)) : jack_connect(client_, jack_port_name(port_), *other);
        }
        jack_free(ports);
        return jack_port_connected(port_) > 0;
    }

protected:
    client(const std::string& server, const char* name, unsigned long direction)
    {
        client_ = jack_client_open(name, static_cast<jack_options_t>(JackNoStartServer | JackServerName), nullptr,
                                   server.c_str());
        if (!client_) return;
        port_ = jack_port_register(client_, "port", JACK_DEFAULT_AUDIO_TYPE, direction, 0);
    }
    // Called by the derived client, `self`, once it is ready for its callback.
    void activate(JackProcessCallback process, void* self)
    {
        if (port_ && (jack_set_process_callback(client_, process, self) != 0 || jack_activate(client_) != 0))
            port_ = nullptr;
    }
    void deactivate()
    {
        if (client_) jack_deactivate(client_);
    }

    jack_client_t* client_ = nullptr;
    jack_port_t* port_ = nullptr;
};

// Records up to `capacity` samples at the server's rate.
class recorder final : public client {
public:
    recorder(const std::string& server, size_t capacity) : client(server, "orvantel_recorder", JackPortIsInput), recorded_(capacity)
    {
        activate(process, this);
    }
    ~recorder() { deactivate(); }

    // What was recorded so far; recording goes on.
    std::vector<float> so_far() const
    {
        const size_t count = count_.load(std::memory_order_acquire);
        return {recorded_.begin(), recorded_.begin() + static_cast<std::ptrdiff_t>(count)};
    }
    // What was recorded; recording ends.
    std::vector<float> samples()
    {
        deactivate();
        recorded_.resize(count_.load());
        return recorded_;
    }

private:
    static int process(jack_nframes_t frames, void* data)
    {
        auto& self = *static_cast<recorder*>(data);
        const auto* in = static_cast<const float*>(jack_port_get_buffer(self.port_, frames));
        const size_t at = self.count_.load(std::memory_order_relaxed);
        const size_t taken = std::min<size_t>(frames, self.recorded_.size() - at);
        std::copy_n(in, taken, self.recorded_.begin() + static_cast<std::ptrdiff_t>(at));
        self.count_.store(at + taken, std::memory_order_release);
        return 0;
    }

    std::vector<float> recorded_;
    std::atomic<size_t> count_{0};
};

// Plays a steady tone of `hz` at a quarter of full scale.
class tone final : public client {
public:
    tone(const std::string& server, double hz) : client(server, "orvantel_tone", JackPortIsOutput), hz_(hz)
    {
        activate(process, this);
    }
    ~tone() { deactivate(); }

private:
    static int process(jack_nframes_t frames, void* data)
    {
        auto& self = *static_cast<tone*>(data);
        auto* out = static_cast<float*>(jack_port_get_buffer(self.port_, frames));
        const double step = 2 * M_PI * self.hz_ / jack_get_sample_rate(self.client_);
        for (jack_nframes_t i = 0; i < frames; ++i) out[i] = 0.25f * static_cast<float>(std::sin(step * double(self.played_++)));
        return 0;
    }

    const double hz_;
    uint64_t played_ = 0;  // the process thread's
};

}  // namespace jack_ports
