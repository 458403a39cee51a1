#pragma once
// The service beside a sound server of the user's own, as a desktop runs it, taking the calls the
// simulated platform places: the steps of a call, and what a call's voice and RTP show.

#include "e2e/heard_tones.h"
#include "e2e/service_session.h"

#include "support/sound_servers.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace e2e {

// The caller's voice at the gateway, and the agent's microphone.
constexpr int kCallerHz = 440;
constexpr int kAgentHz = 1000;
// How long a call's streams may take to appear on the server, on a busy machine.
constexpr auto kCardRuns = std::chrono::seconds(20);
// A hang-up returns within this.
constexpr auto kHangUpWithin = std::chrono::seconds(1);
// Packets the agent sends in a few seconds of a call, with room for a busy machine.
constexpr int kMorePackets = 50;

constexpr const char* kLoggedIn = "event 5 eventidOnClientStateChange: 1";
constexpr const char* kRinging = "event 5 eventidOnClientStateChange: 2";
constexpr const char* kTalking = "event 5 eventidOnClientStateChange: 4";
constexpr const char* kHungUp = "event 5 eventidOnClientStateChange: 7";
constexpr const char* kSoundDeviceStopped =
    "event 8 eventidOnChatMsgDelivered: \"system\" | \"<LC>STRING_SOUND_DEVICE_STOPPED</LC>\" | 0";

struct sound_session : service_session {
    explicit sound_session(const char* name) : service_session(name, kCallerHz) {}

    // The devices a call picks, in the service's settings; empty: the default.
    void choose_device(const std::string& device)
    {
        if (device.empty()) return;
        const std::filesystem::path folder = box.root() / "documents" / "Orvantel";
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "Config.ini") << "[AudioDev]\nAudioRenderDevName=" << device
                                             << "\nAudioCapDevName=" << device << "\n";
    }
    // Started as the desktop starts it, with the server's variables, and logged in.
    bool start_logged_in(const std::vector<std::string>& server_env)
    {
        std::vector<std::string> env = box.env();
        env.insert(env.end(), server_env.begin(), server_env.end());
        return c.open() && c.start_service(QUORVEX_PROGRAM, env) && c.wait_for_heart_beats(1, kProcessWait) &&
               c.initialize() && command("login acme 7001 s3cret " + sim->get(platform_sim::roles::redirect).address()) &&
               wait_event(kLoggedIn);
    }
    // A call delivered and answered; each wait is for this call's event, not an earlier call's.
    bool answered_call()
    {
        const size_t rung = events_starting(kRinging), talked = events_starting(kTalking);
        platform_sim::scripted_call call;
        call.agent = "7001";
        return sim->deliver_call(call) && wait_next_event_starting(kRinging, rung) && command("answer") &&
               wait_next_event_starting(kTalking, talked);
    }
    // The hang-up, true when it returned within kHangUpWithin.
    bool hung_up_at_once()
    {
        const size_t ended = events_starting(kHungUp);
        const auto start = std::chrono::steady_clock::now();
        if (!command("hangup")) return false;
        const bool returned = std::chrono::steady_clock::now() - start <= kHangUpWithin;
        return wait_next_event_starting(kHungUp, ended) && returned;
    }
    // Waiting again after a call's after-work: still logged in.
    bool ready_again()
    {
        const size_t ready = events_starting(kLoggedIn);
        return command("unprocess") && wait_next_event_starting(kLoggedIn, ready);
    }
    bool keeps_sending()
    {
        const int before = sim->gateway().seen().rtp;
        return sim->gateway()
                   .wait_until([&](const platform_sim::media_endpoint::counts& c) { return c.rtp >= before + kMorePackets; },
                               kProcessWait)
                   .rtp >= before + kMorePackets;
    }
    // The agent's microphone tone reached the wire: half a second of it in the gateway's last second.
    bool agent_heard_on_the_wire()
    {
        const auto end = std::chrono::steady_clock::now() + kProcessWait;
        int blocks = 0;
        for (; std::chrono::steady_clock::now() < end; std::this_thread::sleep_for(std::chrono::milliseconds(100)))
            if ((blocks = blocks_with_tone(sim->gateway().heard(), kAgentHz)) >= kHeardBlocks) return true;
        std::printf("the wire: the microphone's tone in %d blocks of 100 ms of the last second\n", blocks);
        return false;
    }
    bool exits_cleanly()
    {
        int status = -1;
        return command("exit") && c.wait_for_exit(kProcessWait, status) && status == 0;
    }
};

// What the RTP a call sent shows: how far its timestamps moved from the time the packets arrived in
// (seconds; a span of time sent twice moves them ahead), and its longest burst (packets that arrived
// together).
struct rtp_timing {
    double timestamps_ahead = 0;
    double timestamps_behind = 0;
    int longest_burst = 0;
};

// Packets this close together arrived in one burst: a 20 ms clock never sends them so.
constexpr auto kBurstGap = std::chrono::milliseconds(3);

inline rtp_timing timing_of(const std::vector<platform_sim::media_endpoint::rtp_arrival>& arrivals)
{
    rtp_timing t;
    if (arrivals.empty()) return t;
    // How far each packet arrived behind the time its timestamp claims, from the first packet on;
    // 8000 timestamp units a second.
    const auto& first = arrivals.front();
    std::vector<double> lag;
    for (const auto& a : arrivals) {
        const double real = std::chrono::duration<double>(a.at - first.at).count();
        const double claimed = static_cast<uint32_t>(a.timestamp - first.timestamp) / 8000.0;
        lag.push_back(real - claimed);
    }
    // A packet late on a busy machine lags alone, and none arrives before its time: the call's first
    // packets (before any handover) against the median of its last second.
    const size_t first_packets = std::min<size_t>(3, lag.size());
    const double begin = *std::min_element(lag.begin(), lag.begin() + static_cast<long>(first_packets));
    std::vector<double> last(lag.end() - static_cast<long>(std::min<size_t>(50, lag.size())), lag.end());
    std::nth_element(last.begin(), last.begin() + static_cast<long>(last.size() / 2), last.end());
    const double end = last[last.size() / 2];
    t.timestamps_ahead = std::max(0.0, begin - end);
    t.timestamps_behind = std::max(0.0, end - begin);
    int burst = 1;
    for (size_t i = 1; i < arrivals.size(); ++i) {
        burst = arrivals[i].at - arrivals[i - 1].at < kBurstGap ? burst + 1 : 1;
        t.longest_burst = std::max(t.longest_burst, burst);
    }
    t.longest_burst = std::max(t.longest_burst, 1);
    return t;
}

}  // namespace e2e
