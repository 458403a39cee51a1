#pragma once
// Our side of a call benchmark: services logged in at a simulated platform under their own controls,
// called by the simulator's gateway (which answers every packet with the caller's tone), each
// answering as soon as its call rings.

#include "service/protocol/control_link_ids.h"
#include "standins/corvane/control.h"
#include "standins/corvane/link_text.h"
#include "tools/platform_sim/platform.h"
#include "bench_control.h"
#include "bench_platform.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace bench_agents {

using namespace std::chrono_literals;
using bench_clock = std::chrono::steady_clock;

// The caller's voice: the gateway's tone.
constexpr int kCallerHz = 440;

inline double ms_since(bench_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(bench_clock::now() - start).count();
}

// A whole number from the environment, or the fallback when it is unset or not above zero.
inline int env_number(const char* name, int fallback)
{
    const char* text = std::getenv(name);
    const int n = text ? std::atoi(text) : fallback;
    return n > 0 ? n : fallback;
}

// QUORVEX_BENCH_RUNS: how many runs a case takes.
inline int runs() { return env_number("QUORVEX_BENCH_RUNS", 3); }

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.empty() ? 0 : values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// QUORVEX_BENCH_PROGRAM names another build of the service (an older one, for figures before a change).
inline std::string service_program()
{
    const char* other = std::getenv("QUORVEX_BENCH_PROGRAM");
    return other ? other : QUORVEX_PROGRAM;
}

// The control keeps every message: waiting for a state means waiting past the times it was seen
// before (earlier ones: how many to pass over).
inline bool state_event(corvane::control& c, const std::string& value, int earlier = 0,
                        std::chrono::milliseconds limit = 20s)
{
    int seen = 0;
    return c.wait_for_message(
        [&](const corvane::link_message& m) {
            return corvane::describe(m) == "event 5 eventidOnClientStateChange: " + value && ++seen > earlier;
        },
        limit);
}

// How many times the service has reported this state so far.
inline int state_events(corvane::control& c, const std::string& value)
{
    int seen = 0;
    c.wait_for_message(
        [&](const corvane::link_message& m) {
            if (corvane::describe(m) == "event 5 eventidOnClientStateChange: " + value) ++seen;
            return false;
        },
        0ms);
    return seen;
}

struct our_agents {
    // The offered codec: "G711/20" for 20 ms packets, "G711" for 60 ms.
    explicit our_agents(std::string codec_name = "G711/20") : codec(std::move(codec_name)) {}

    std::string codec;
    // The sound device the services pick (both ways); empty: the default.
    std::string device;
    std::string root = "/tmp/orvantel_call_cost_bench_" + std::to_string(getpid());
    std::unique_ptr<platform_sim::platform> sim;
    std::vector<std::unique_ptr<corvane::control>> controls;
    std::vector<std::string> ids;

    // n agents logged in; false when any did not make it.
    bool log_in(int n)
    {
        for (int i = 0; i < n; ++i) ids.push_back(std::to_string(9300 + i));
        sim = bench_platform::open(ids, "127.249.", kCallerHz);
        if (!sim) return false;
        for (int i = 0; i < n; ++i) {
            const std::vector<std::string> env = {"ORVANTEL_COMMON_DOCUMENTS=" + root + "/" + ids[i],
                                                  "XDG_RUNTIME_DIR=/tmp"};
            choose_device(root + "/" + ids[i]);
            auto c = std::make_unique<corvane::control>(nullptr);
            if (!c->open() || !c->start_service(service_program(), env) || !c->wait_for_heart_beats(1, 10s) ||
                !c->initialize() ||
                !bench_control::send(*c, "login bench " + ids[i] + " bench " +
                                             sim->get(platform_sim::roles::redirect).address()))
                return false;
            controls.push_back(std::move(c));
        }
        for (auto& c : controls)
            if (!state_event(*c, "1")) return false;
        return true;
    }

    // A call to every agent, answered when it rings; true once all are talking.
    bool call_all()
    {
        for (const std::string& id : ids)
            if (!sim->deliver_call(call_to(id))) return false;
        for (auto& c : controls)
            if (!state_event(*c, "2")) return false;
        for (auto& c : controls) bench_control::send(*c, "answer");
        for (auto& c : controls)
            if (!state_event(*c, "4")) return false;
        return true;
    }

    // A call of the first agent, answered at its ringing; when the answer was given, or none when the
    // call did not ring.
    std::optional<bench_clock::time_point> answered_call()
    {
        const int rang = state_events(*controls.front(), "2");
        if (!sim->deliver_call(call_to(ids.front())) || !state_event(*controls.front(), "2", rang)) return std::nullopt;
        const auto answered = bench_clock::now();
        bench_control::send(*controls.front(), "answer");
        return answered;
    }

    // A call of the first agent, answered at its ringing; the milliseconds from the offer to the
    // gateway's first RTP packet, or a negative figure when it did not come.
    double call_to_first_rtp()
    {
        const int before = sim->gateway().seen().rtp;
        const auto start = bench_clock::now();
        if (!answered_call()) return -1;
        const auto heard = sim->gateway().wait_until(
            [before](const platform_sim::media_endpoint::counts& n) { return n.rtp > before; }, 10s);
        return heard.rtp > before ? ms_since(start) : -1;
    }

    // The first agent hangs up its call; half a second after its after-call work begins, the offer to
    // first RTP of its next call (warm: the service and its voice engine have carried a call already).
    double next_call_to_first_rtp()
    {
        const int ended = state_events(*controls.front(), "7");
        bench_control::send(*controls.front(), "hangup");
        if (!state_event(*controls.front(), "7", ended)) return -1;
        std::this_thread::sleep_for(500ms);
        return call_to_first_rtp();
    }

    std::vector<pid_t> pids() const
    {
        std::vector<pid_t> p;
        for (const auto& c : controls) p.push_back(c->service_pid());
        return p;
    }

    ~our_agents()
    {
        for (auto& c : controls) bench_control::send(*c, "exit");
        for (auto& c : controls) {
            int status = 0;
            c->wait_for_exit(5s, status);
        }
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

private:
    // The service reads its devices from its settings in the documents folder.
    void choose_device(const std::string& documents) const
    {
        if (device.empty()) return;
        std::filesystem::create_directories(documents + "/Orvantel");
        std::ofstream(documents + "/Orvantel/Config.ini")
            << "[AudioDev]\nAudioRenderDevName=" << device << "\nAudioCapDevName=" << device << "\n";
    }

    platform_sim::scripted_call call_to(const std::string& agent) const
    {
        platform_sim::scripted_call call;
        call.agent = agent;
        call.codec = codec;
        return call;
    }
};

}  // namespace bench_agents
