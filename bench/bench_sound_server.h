#pragma once
// A sound server of the bench's own, as a user's desktop session runs one, reached by every process the
// bench starts meanwhile: PulseAudio or PipeWire's pulse server (null sinks; the answering sides go
// through ALSA's default device, which Debian's pulse plugin routes there, and PULSE_SERVER names it),
// or JACK (jackd's dummy driver; JACK_DEFAULT_SERVER names it). JACK's client library starts no server
// of its own meanwhile.
//
// The microphone is fed a steady tone all along: on a pulse server a client plays it into a null sink
// whose monitor is the default source (at 20 ms, or in blocks of 0.74 s); on JACK a client of the
// bench's plays it into the answering side's input ports. What reaches the speaker is heard at the
// speaker's monitor (pulse) or at the side's output ports (JACK).

#include "tests/support/jack_ports.h"
#include "tests/support/sound_servers.h"
#include "tone_onset.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace bench_sound {

enum class kind { pulse, pulse_740ms, pipewire, jack_48000_1024, jack_16000_2048 };

struct server_case {
    kind of;
    const char* name;
};

inline const std::vector<server_case>& server_cases()
{
    static const std::vector<server_case> cases = {
        {kind::pulse, "PulseAudio"},
        {kind::pulse_740ms, "PulseAudio, a 0.74 s source"},
        {kind::pipewire, "PipeWire's pulse server"},
        {kind::jack_48000_1024, "JACK 48000/1024"},
        {kind::jack_16000_2048, "JACK 16000/2048"},
    };
    return cases;
}

inline bool is_jack(kind of) { return of == kind::jack_48000_1024 || of == kind::jack_16000_2048; }
// JACK's sample rate, which baresip's jack module must be told.
inline int jack_rate(kind of) { return of == kind::jack_16000_2048 ? 16000 : 48000; }

// The agent's voice: the microphone's tone.
constexpr int kAgentHz = 1000;

// What reaches one side's speaker, listened to a piece at a time while it grows.
class ear {
public:
    virtual ~ear() = default;
    virtual void listen(tone_onset& onset, tone_onset::clock::time_point now) = 0;
};

// The speaker's monitor, recorded by parec into a file.
class monitor_ear final : public ear {
public:
    monitor_ear(sound_servers::pulse_protocol& server, const std::string& path) : server_(server), path_(path)
    {
        server_.record_speaker(path_);
    }
    ~monitor_ear() override { server_.stop_recording(); }

    void listen(tone_onset& onset, tone_onset::clock::time_point now) override
    {
        std::ifstream in(path_, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(read_ * 2));
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<int16_t> fresh(bytes.size() / 2);
        std::memcpy(fresh.data(), bytes.data(), fresh.size() * 2);
        read_ += fresh.size();
        onset.feed(fresh, read_, sound_servers::pulse_protocol::kRecordRate, now);
    }

private:
    sound_servers::pulse_protocol& server_;
    const std::string path_;
    size_t read_ = 0;  // samples
};

// A recording client at the side's output ports and a tone client at its input ports, following the
// ports as they appear.
class ports_ear final : public ear {
public:
    static constexpr size_t kRecordedSeconds = 30;

    ports_ear(const std::string& server, int rate, std::string plays, std::string hears)
        : recorder_(server, static_cast<size_t>(rate) * kRecordedSeconds), microphone_(server, kAgentHz),
          plays_(std::move(plays)), hears_(std::move(hears))
    {
    }

    void listen(tone_onset& onset, tone_onset::clock::time_point now) override
    {
        if (!recorder_.ok() || !microphone_.ok()) return;
        recorder_.connect_now(plays_);
        microphone_.connect_now(hears_);
        const std::vector<float> heard = recorder_.so_far();
        std::vector<int16_t> fresh(heard.size() - std::min(read_, heard.size()));
        std::transform(heard.end() - static_cast<std::ptrdiff_t>(fresh.size()), heard.end(), fresh.begin(),
                       [](float v) { return static_cast<int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767)); });
        read_ = heard.size();
        onset.feed(fresh, read_, static_cast<int>(recorder_.rate()), now);
    }

private:
    jack_ports::recorder recorder_;
    jack_ports::tone microphone_;
    const std::string plays_, hears_;
    size_t read_ = 0;
};

class server {
public:
    explicit server(kind of) : of_(of)
    {
        if (jack()) {
            const bool low = of == kind::jack_16000_2048;
            jack_ = std::make_unique<sound_servers::jack_server>(
                low ? "orvantel_bench_2048" : "orvantel_bench_1024",
                std::vector<std::string>{"-r", std::to_string(rate()), "-p", low ? "2048" : "1024"});
            running_ = jack_.get();
        } else {
            sound_servers::pulse_options o;
            o.shared_memory = true;
            o.mic = sound_servers::microphone::fed_tone;
            o.mic_hz = kAgentHz;
            o.mic_latency_ms = of == kind::pulse_740ms ? 740 : 20;
            if (of == kind::pipewire) pulse_ = std::make_unique<sound_servers::pipewire_server>(o);
            else pulse_ = std::make_unique<sound_servers::pulse_server>(o);
            running_ = pulse_.get();
        }
        ready_ = installed() && running_->start();
        if (!ready_) return;
        ::setenv(jack() ? "JACK_DEFAULT_SERVER" : "PULSE_SERVER",
                 jack() ? jack_->name().c_str() : ("unix:" + pulse_->socket()).c_str(), 1);
        ::setenv("JACK_NO_START_SERVER", "1", 1);
    }
    ~server()
    {
        ::unsetenv("PULSE_SERVER");
        ::unsetenv("JACK_DEFAULT_SERVER");
        ::unsetenv("JACK_NO_START_SERVER");
    }
    server(const server&) = delete;
    server& operator=(const server&) = delete;

    bool ready() const { return ready_; }
    // Why it did not come up, for the bench's error.
    const char* not_ready_reason() const
    {
        if (installed()) return "the sound server did not start";
        return jack() ? sound_servers::jack_server::kNotInstalled
               : of_ == kind::pipewire
                   ? sound_servers::pipewire_server::kNotInstalled
                   : "pulseaudio, pactl or pacat is not installed (scripts/bootstrap installs them)";
    }
    bool jack() const { return is_jack(of_); }
    int rate() const { return jack_rate(of_); }
    // The device the service picks on it; empty: the default.
    std::string device() const { return running_->device(); }

    // What reaches the speaker of the side whose JACK ports match `plays` and `hears` (on a pulse
    // server, the one speaker), from now on.
    std::unique_ptr<ear> speaker(const std::string& plays, const std::string& hears, const std::string& name) const
    {
        if (jack()) return std::make_unique<ports_ear>(jack_->name(), rate(), plays, hears);
        return std::make_unique<monitor_ear>(*pulse_, pulse_->folder() + "/speaker_" + name + ".raw");
    }

private:
    bool installed() const
    {
        if (jack()) return sound_servers::jack_server::installed();
        if (of_ == kind::pipewire) return sound_servers::pipewire_server::installed();
        return sound_servers::pulse_server::installed() && sound_servers::on_path("pacat") &&
               sound_servers::on_path("parec");
    }

    const kind of_;
    std::unique_ptr<sound_servers::jack_server> jack_;
    std::unique_ptr<sound_servers::pulse_protocol> pulse_;
    sound_servers::server* running_ = nullptr;
    bool ready_ = false;
};

}  // namespace bench_sound
