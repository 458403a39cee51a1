// What a call and an idle agent cost, against baresip doing the same, both measured at the same
// time over the same window: 1, 10 and 30 calls at once, G.711 A-law both ways in 20 ms packets, one
// call in 60 ms packets, no sound card; and an idle agent. CPU time, voluntary context switches
// (wake-ups) and threads come from /proc, summed over the answering processes only. Each case runs
// QUORVEX_BENCH_RUNS times (3 by default) and reports the median of each figure and the spread of the
// ratio.
//
// Ours: one service per agent under its own control, logged in at the simulated platform; the
// simulator's gateway offers each call and answers every packet with a 440 Hz tone; each agent
// answers as soon as the call rings. The service runs what the call set-up switches on: noise
// suppression both ways and the echo canceller, and plays the far end on its virtual device.
// baresip: one auto-answering baresip per call, called by a second baresip (sipp is not in
// Debian 12), each in its own process, both sending a 440 Hz tone from a WAV file. Debian's baresip
// has no file player: the answering side writes what it hears to a WAV file through its sndfile
// module instead, so that it decodes and consumes every packet in real time, and cleans its
// microphone with its speex_pp module (noise suppression, as ours); at 60 ms it answers plain,
// without speex_pp. It has no echo canceller, so ours does that much more.
//
// Offer to first RTP: from the offer (ours: the ACD delivers the call and the agent answers at its
// ringing event; baresip: an INVITE this bench sends) to the first RTP packet the answering side
// sends, for a freshly started side's first call (cold) and, after a hang-up and half a second, for
// its next one (warm); each run measures one side after the other.
//
// With sound: the offer to first RTP on PulseAudio, and on each sound server the bench starts
// (PulseAudio, PulseAudio with a 0.74 s microphone, PipeWire's pulse server, JACK at 48000/1024 and
// 16000/2048) one call's cost and its first voice: from the answer, when the caller's voice first
// reaches the server's speaker and when the agent's microphone first reaches the wire. Both answering
// sides use the server as a user's would: ours as the service picks its devices, baresip with its alsa
// module (through ALSA's default device to a pulse server) or its jack module; its caller stays on
// files, as our gateway does.
//
// Run with --benchmark_filter to pick cases; the ratio lines come last. QUORVEX_BENCH_PROGRAM names
// another build of the service to measure (an older one, for figures before a change).

#include "service/protocol/control_link_ids.h"
#include "service/protocol/msg_numbers.h"
#include "standins/corvane/commands.h"
#include "standins/corvane/control.h"
#include "standins/corvane/link_text.h"
#include "tools/platform_sim/platform.h"
#include "bench_control.h"
#include "bench_platform.h"
#include "bench_agents.h"
#include "bench_sip_caller.h"
#include "bench_sound_server.h"
#include "core_quiet.h"
#include "process_usage.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace {

using bench_agents::median;
using bench_agents::our_agents;
using bench_agents::runs;
using bench_agents::bench_clock;
using bench_agents::ms_since;

using namespace std::chrono_literals;

constexpr auto kWindow = 10s;  // covers one beat of every heart beat
constexpr const char* kBaresip = "/usr/bin/baresip";
constexpr const char* kLineBuffered = "/usr/bin/stdbuf";  // baresip's progress lines reach its file at once
constexpr int kSipPortBase = 25060;
constexpr int kRtpPortBase = 26000;
constexpr auto kSettles = 1s;
constexpr size_t kSamplesPerPacket = 160;  // 20 ms of A-law  // a call's set-up, before its window
// On a sound server, past the devices' open too (some seconds on a first call), whose threads the
// window would otherwise see end.
constexpr auto kSoundSettles = 10s;

// What the processes under measurement used over the window, summed.
struct usage {
    double cpu_percent = 0;       // of one core
    double wake_ups_per_s = 0;    // voluntary context switches of every thread
    double threads = 0;
    double rss_mb = 0;
};

// Every thread's CPU seconds and wake-ups so far, by process and thread id.
struct sample {
    std::map<std::string, process_usage::thread_usage> threads;
};

sample take_sample(const std::vector<pid_t>& pids)
{
    sample t;
    for (pid_t p : pids)
        for (const auto& [tid, thread] : process_usage::threads_of(p)) t.threads[std::to_string(p) + "/" + tid] = thread;
    return t;
}

// What the threads used between the samples: a thread that ended meanwhile counts nothing (its last
// figures are gone), one that started counts whole, so that an ending thread never makes a figure
// negative.
usage usage_since(const sample& before, const std::vector<pid_t>& pids, double seconds)
{
    const sample after = take_sample(pids);
    double cpu = 0;
    long woken = 0;
    for (const auto& [id, now] : after.threads) {
        const auto then = before.threads.find(id);
        cpu += now.cpu - (then == before.threads.end() ? 0 : then->second.cpu);
        woken += now.voluntary - (then == before.threads.end() ? 0 : then->second.voluntary);
    }
    usage u;
    for (pid_t p : pids) {
        u.threads += static_cast<double>(process_usage::threads_of(p).size());
        u.rss_mb += process_usage::resident_kb(p) / 1024.0;
    }
    u.cpu_percent = cpu / seconds * 100.0;
    u.wake_ups_per_s = static_cast<double>(woken) / seconds;
    u.threads /= static_cast<double>(pids.size());
    u.rss_mb /= static_cast<double>(pids.size());
    return u;
}

// One run of a case: both sides over the same window, and what else ran on the cores meanwhile.
struct run_figures {
    usage ours;
    usage peer;
    core_quiet::conditions conditions;
};

// Both sides over one window, so that the machine's load weighs on them alike. Everything the bench
// started counts as measured; the rest of the machine is other work.
run_figures measure_both(const std::vector<pid_t>& ours, const std::vector<pid_t>& peer, const std::vector<pid_t>& helpers)
{
    const core_quiet::window window;
    const sample ours_before = take_sample(ours);
    const sample peer_before = take_sample(peer);
    std::this_thread::sleep_for(kWindow);
    const double seconds = std::chrono::duration<double>(kWindow).count();
    run_figures figures;
    figures.ours = usage_since(ours_before, ours, seconds);
    figures.peer = usage_since(peer_before, peer, seconds);
    std::vector<pid_t> measured = ours;
    measured.insert(measured.end(), peer.begin(), peer.end());
    measured.insert(measured.end(), helpers.begin(), helpers.end());
    figures.conditions = window.finish(measured, seconds);
    return figures;
}

// Every run of a case, ours and baresip's side by side.
std::map<std::string, std::vector<run_figures>>& results()
{
    static std::map<std::string, std::vector<run_figures>> r;
    return r;
}

// Each run's offers to first RTP in milliseconds, ours and baresip's, of a fresh process's first call
// (cold) and of its next one (warm), and what else ran meanwhile; by case.
struct offer_run {
    double ours_cold = -1, peer_cold = -1;
    double ours_warm = -1, peer_warm = -1;
    core_quiet::conditions conditions;
};
std::map<std::string, std::vector<offer_run>>& offer_results()
{
    static std::map<std::string, std::vector<offer_run>> r;
    return r;
}

// Where the answering sides' sound goes: nowhere (none: ours on its virtual device, baresip on files)
// or to a sound server of the bench's own.
using sound = std::optional<bench_sound::kind>;

// ---- baresip ----

pid_t spawn(const std::vector<std::string>& args, const std::string& output)
{
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&files, 1, 2);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&files);
    return pid;
}

bool file_holds(const std::string& path, const std::string& text, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        std::ifstream in(path);
        const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (all.find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

// A WAV file of two minutes of a 440 Hz tone, 8 kHz 16-bit mono.
void write_tone(const std::string& path)
{
    constexpr int rate = 8000, seconds = 120;
    std::ofstream out(path, std::ios::binary);
    auto put32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto put16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const uint32_t bytes = rate * seconds * 2;
    out << "RIFF";
    put32(36 + bytes);
    out << "WAVEfmt ";
    put32(16);
    put16(1);
    put16(1);
    put32(rate);
    put32(rate * 2);
    put16(2);
    put16(16);
    out << "data";
    put32(bytes);
    for (int i = 0; i < rate * seconds; ++i)
        put16(static_cast<uint16_t>(static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * i / rate))));
}

// baresip takes the SIP port for UDP and TCP and the next one for TLS.
int sip_port(int index, bool callee) { return kSipPortBase + 10 * index + (callee ? 0 : 5); }

struct baresips {
    // ptime: the packet size both sides send; plain: the answering side without speex_pp; heard: where
    // the answering side's sound goes.
    explicit baresips(int packet_ms = 20, bool without_preprocessor = false, sound heard = std::nullopt)
        : ptime(packet_ms), plain(without_preprocessor), server(heard)
    {
    }

    int ptime;
    bool plain;
    sound server;
    std::string root = "/tmp/orvantel_call_cost_baresip_" + std::to_string(getpid());
    std::vector<pid_t> callees, callers;

    std::string config(const std::string& name, int index, bool callee)
    {
        const std::string folder = root + "/" + name;
        std::filesystem::create_directories(folder);
        const int sip = sip_port(index, callee);
        const int rtp = kRtpPortBase + 8 * index + (callee ? 0 : 4);
        const bool heard = callee && server;
        std::ofstream cfg(folder + "/config");
        cfg << "sip_listen 127.0.0.1:" << sip << "\nnet_interface 127.0.0.1\n"
            << (heard ? sound_devices() : "audio_player aufile," + folder + "/heard.wav\naudio_source aufile," + root + "/tone.wav\n")
            << "audio_alert aufile,/dev/null\nrtp_ports " << rtp << "-" << rtp + 3 << "\n"
            << "module_path /usr/lib/baresip/modules\nmodule g711.so\nmodule aufile.so\n"
            << (heard ? "" : callee ? "snd_path " + folder + "\nmodule sndfile.so\n" : "")
            << (callee && !plain ? "module speex_pp.so\n" : "")
            << "module_app account.so\n"
            // The caller takes its dial command through the menu; the callee needs none (no status line).
            << (callee ? "" : "module_app menu.so\n");
        std::ofstream accounts(folder + "/accounts");
        accounts << "<sip:" << name << "@127.0.0.1>;regint=0;audio_codecs=PCMA;ptime=" << ptime << (callee ? ";answermode=auto" : "")
                 << "\n";
        return folder;
    }

    // The answering side's devices on the server: its jack module at the server's rate in JACK's float
    // samples (it takes no other), else its alsa module on ALSA's default device.
    std::string sound_devices() const
    {
        if (!bench_sound::is_jack(*server))
            return "audio_player alsa,default\naudio_source alsa,default\nmodule alsa.so\n";
        const std::string rate = std::to_string(bench_sound::jack_rate(*server));
        return "audio_player jack,default\naudio_source jack,default\nausrc_srate " + rate + "\nauplay_srate " +
               rate + "\nausrc_format float\nauplay_format float\nmodule jack.so\n";
    }

    bool start_callees(int n)
    {
        std::filesystem::create_directories(root);
        write_tone(root + "/tone.wav");
        for (int i = 0; i < n; ++i) {
            const std::string folder = config("callee" + std::to_string(i), i, true);
            callees.push_back(spawn({kLineBuffered, "-oL", kBaresip, "-f", folder}, folder + "/out.txt"));
            if (callees.back() < 0 || !file_holds(folder + "/out.txt", "baresip is ready", 10s)) return false;
        }
        return true;
    }

    bool call_all()
    {
        for (size_t i = 0; i < callees.size(); ++i) {
            const std::string folder = config("caller" + std::to_string(i), static_cast<int>(i), false);
            const std::string target = "sip:callee" + std::to_string(i) + "@127.0.0.1:" +
                                       std::to_string(sip_port(static_cast<int>(i), true));
            callers.push_back(spawn({kLineBuffered, "-oL", kBaresip, "-f", folder, "-e", "/dial " + target}, folder + "/out.txt"));
            if (callers.back() < 0) return false;
        }
        for (size_t i = 0; i < callees.size(); ++i)
            if (!file_holds(root + "/callee" + std::to_string(i) + "/out.txt", "established, receiving", 20s))
                return false;
        return true;
    }

    ~baresips()
    {
        for (pid_t p : callers) kill(p, SIGTERM);
        for (pid_t p : callees) kill(p, SIGTERM);
        for (pid_t p : callers) waitpid(p, nullptr, 0);
        for (pid_t p : callees) waitpid(p, nullptr, 0);
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
};

// n calls on each side (none: an idle agent against an idle baresip), measured side by side. At 60 ms
// packets baresip answers plain, without speex_pp. Why it could not, or null.
const char* side_by_side(int n, int packet_ms, sound heard, run_figures& figures)
{
    std::optional<bench_sound::server> server;  // outlives both sides
    if (heard && !server.emplace(*heard).ready()) return server->not_ready_reason();
    our_agents agents(packet_ms == 60 ? "G711" : "G711/20");
    if (server) agents.device = server->device();
    baresips peers(packet_ms, packet_ms == 60, heard);
    if (!agents.log_in(n == 0 ? 1 : n) || !peers.start_callees(n == 0 ? 1 : n) ||
        (n > 0 && (!agents.call_all() || !peers.call_all())))
        return "the agents or baresip did not log in, start or answer";
    std::this_thread::sleep_for(heard ? kSoundSettles : kSettles);
    figures = measure_both(agents.pids(), peers.callees, peers.callers);
    return nullptr;
}

void record(benchmark::State& state, const std::string& name, int n, int packet_ms = 20, sound heard = std::nullopt)
{
    for (auto _ : state) {
        for (int run = 0; run < runs(); ++run) {
            run_figures figures;
            if (const char* why = side_by_side(n, packet_ms, heard, figures)) {
                state.SkipWithError(why);
                return;
            }
            std::printf("%s, run %d:\n", name.c_str(), run + 1);
            core_quiet::print(stdout, figures.conditions);
            results()[name].push_back(figures);
        }
    }
    const usage& last = results()[name].back().ours;
    state.counters["cpu_percent"] = last.cpu_percent;
    state.counters["wakeups_per_s"] = last.wake_ups_per_s;
    state.counters["threads_each"] = last.threads;
    state.counters["rss_mb_each"] = last.rss_mb;
}

void BM_Calls(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const int packet_ms = static_cast<int>(state.range(1));
    const std::string name = "calls/" + std::to_string(n) + " at " + std::to_string(packet_ms) + " ms" +
                             (packet_ms == 60 ? " (baresip plain)" : "");
    record(state, name, n, packet_ms);
}
BENCHMARK(BM_Calls)
    ->ArgNames({"calls", "ms"})
    ->Args({1, 20})
    ->Args({10, 20})
    ->Args({30, 20})
    ->Args({1, 60})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

void BM_Idle(benchmark::State& state) { record(state, "idle", 0); }
BENCHMARK(BM_Idle)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// One run of both sides' offers to first RTP, one side after the other; why it failed, or null.
const char* offer_run_once(sound heard, offer_run& r)
{
    const core_quiet::window window;
    const auto started = bench_clock::now();
    {
        std::optional<bench_sound::server> server;  // a fresh server for each side: both start cold
        if (heard && !server.emplace(*heard).ready()) return server->not_ready_reason();
        our_agents agents;
        if (server) agents.device = server->device();
        if (agents.log_in(1) && (r.ours_cold = agents.call_to_first_rtp()) >= 0) r.ours_warm = agents.next_call_to_first_rtp();
    }
    {
        std::optional<bench_sound::server> server;
        if (heard && !server.emplace(*heard).ready()) return server->not_ready_reason();
        baresips peers(20, false, heard);
        if (peers.start_callees(1)) {
            bench_sip::sip_caller caller(sip_port(0, true));
            if ((r.peer_cold = caller.call_to_rtp(1)) >= 0 && caller.hang_up(1)) {
                std::this_thread::sleep_for(500ms);  // as long as our agent waits
                r.peer_warm = caller.call_to_rtp(2);
                caller.hang_up(2);  // a call left up keeps baresip's end retrying its BYE for a minute
            }
        }
    }
    if (r.ours_warm < 0 || r.peer_warm < 0)
        return r.ours_cold < 0   ? "no first RTP packet of the agent's first call"
               : r.ours_warm < 0 ? "no first RTP packet of the agent's next call"
               : r.peer_cold < 0 ? "no first RTP packet of baresip's first call"
                                 : "baresip's first call did not end, or its next sent no RTP";
    // Both sides and their helpers have ended: whatever ran on the cores beside them is other work.
    r.conditions = window.finish({}, ms_since(started) / 1000.0);
    return nullptr;
}

void offers(benchmark::State& state, const std::string& name, sound heard)
{
    std::vector<offer_run>& done = offer_results()[name];
    for (auto _ : state) {
        for (int run = 0; run < runs(); ++run) {
            offer_run r;
            if (const char* why = offer_run_once(heard, r)) {
                state.SkipWithError(why);
                return;
            }
            std::printf("%s, run %d: ours %.0f ms cold, %.0f ms warm; baresip %.0f ms cold, %.0f ms warm\n", name.c_str(),
                        run + 1, r.ours_cold, r.ours_warm, r.peer_cold, r.peer_warm);
            core_quiet::print(stdout, r.conditions);
            done.push_back(r);
        }
    }
    state.counters["ours_cold_ms"] = done.back().ours_cold;
    state.counters["baresip_cold_ms"] = done.back().peer_cold;
    state.counters["ours_warm_ms"] = done.back().ours_warm;
    state.counters["baresip_warm_ms"] = done.back().peer_warm;
}

void BM_OfferToFirstRtp(benchmark::State& state) { offers(state, "offer to first RTP", std::nullopt); }
BENCHMARK(BM_OfferToFirstRtp)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PulseAudioOfferToFirstRtp(benchmark::State& state)
{
    offers(state, "offer to first RTP on PulseAudio", bench_sound::kind::pulse);
}
BENCHMARK(BM_PulseAudioOfferToFirstRtp)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// One call's cost on each sound server, ours against baresip's.
void BM_SoundCall(benchmark::State& state)
{
    const bench_sound::server_case& c = bench_sound::server_cases()[static_cast<size_t>(state.range(0))];
    record(state, std::string("calls/1 at 20 ms on ") + c.name, 1, 20, c.of);
}
BENCHMARK(BM_SoundCall)->DenseRange(0, static_cast<int>(bench_sound::server_cases().size()) - 1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// ---- first voice ----

// One side's first voice of its first call on a fresh server, in milliseconds from its answer: when
// the caller's voice first reached the server's speaker (sink), and when the agent's voice first
// reached the wire; negative when it did not come within kVoiceWithin.
struct first_voice {
    double sink_ms = -1;
    double wire_ms = -1;
};
struct first_voice_run {
    first_voice ours, peer;
    core_quiet::conditions conditions;
};
std::map<std::string, std::vector<first_voice_run>>& first_voice_results()
{
    static std::map<std::string, std::vector<first_voice_run>> r;
    return r;
}

constexpr auto kVoiceWithin = 15s;
constexpr auto kListenEvery = 10ms;
// The JACK ports of each side: ours through PortAudio, baresip's through its jack module.
constexpr const char* kOurPortsPlay = "^PortAudio.*:out";
constexpr const char* kOurPortsHear = "^PortAudio.*:in";
constexpr const char* kPeerPortsPlay = "^baresip.*:output";
constexpr const char* kPeerPortsHear = "^baresip.*:input";

// The RTP the answering side sent, as its far end heard it: what it carried so far, fed to a tone's
// onset, and when each packet came.
struct wire {
    std::function<void(bench_sound::tone_onset&, bench_clock::time_point)> feed;
    std::function<std::vector<bench_clock::time_point>()> arrivals;
};

// Listens at the speaker and on the wire until both tones came or the time is up. The speaker's
// recording grows in real time; on the wire the tone came with the packet that carried its start
// (packets may come in bursts).
first_voice listen_from(bench_clock::time_point answered, bench_sound::ear& speaker, const wire& sent_by)
{
    bench_sound::tone_onset sink(bench_agents::kCallerHz), sent(bench_sound::kAgentHz);
    auto now = bench_clock::now();
    while ((!sink.found() || !sent.found()) && now < answered + kVoiceWithin) {
        std::this_thread::sleep_for(kListenEvery);
        now = bench_clock::now();
        speaker.listen(sink, now);
        sent_by.feed(sent, now);
    }
    const auto ms = [answered](bench_clock::time_point at) {
        return std::chrono::duration<double, std::milli>(at - answered).count();
    };
    first_voice heard;
    if (sink.found()) heard.sink_ms = ms(*sink.found());
    const std::vector<bench_clock::time_point> packets = sent_by.arrivals();
    if (sent.sample() && *sent.sample() / kSamplesPerPacket < packets.size())
        heard.wire_ms = ms(packets[*sent.sample() / kSamplesPerPacket]);
    return heard;
}

first_voice our_first_voice(bench_sound::server& server)
{
    our_agents agents;
    agents.device = server.device();
    if (!agents.log_in(1)) return {};
    const auto speaker = server.speaker(kOurPortsPlay, kOurPortsHear, "ours");
    const auto answered = agents.answered_call();
    if (!answered) return {};
    const platform_sim::media_endpoint& gateway = agents.sim->gateway();
    // The gateway keeps the last second it heard: the packets it counted tell where that second ends.
    const wire sent_by{[&gateway](bench_sound::tone_onset& onset, bench_clock::time_point now) {
                           const size_t packets = static_cast<size_t>(gateway.seen().rtp);
                           const std::vector<int16_t> heard = gateway.heard();
                           onset.feed(heard, std::max(heard.size(), packets * kSamplesPerPacket),
                                      bench_sip::rtp_tone_answerer::kRate, now);
                       },
                       [&gateway, answered] {
                           std::vector<bench_clock::time_point> at;
                           for (const auto& packet : gateway.arrivals_since(*answered)) at.push_back(packet.at);
                           return at;
                       }};
    return listen_from(*answered, *speaker, sent_by);
}

first_voice peer_first_voice(bench_sound::server& server, bench_sound::kind of)
{
    baresips peers(20, false, of);
    if (!peers.start_callees(1)) return {};
    const auto speaker = server.speaker(kPeerPortsPlay, kPeerPortsHear, "baresip");
    bench_sip::rtp_tone_answerer far_end(bench_agents::kCallerHz);
    bench_sip::sip_caller caller(sip_port(0, true));
    const auto answered = caller.voice_call(1, far_end);
    const wire sent_by{[&far_end](bench_sound::tone_onset& onset, bench_clock::time_point now) {
                           const std::vector<int16_t> all = far_end.heard();
                           onset.feed(all, all.size(), bench_sip::rtp_tone_answerer::kRate, now);
                       },
                       [&far_end] { return far_end.arrivals(); }};
    const first_voice heard = listen_from(answered, *speaker, sent_by);
    caller.hang_up(1);
    return heard;
}

// One run of both sides, one after the other, each on a server of its own just started; why it
// failed, or null.
const char* first_voice_once(bench_sound::kind of, first_voice_run& r)
{
    const core_quiet::window window;
    const auto started = bench_clock::now();
    {
        bench_sound::server server(of);
        if (!server.ready()) return server.not_ready_reason();
        r.ours = our_first_voice(server);
    }
    {
        bench_sound::server server(of);
        if (!server.ready()) return server.not_ready_reason();
        r.peer = peer_first_voice(server, of);
    }
    r.conditions = window.finish({}, ms_since(started) / 1000.0);
    return nullptr;
}

void BM_FirstVoice(benchmark::State& state)
{
    const bench_sound::server_case& c = bench_sound::server_cases()[static_cast<size_t>(state.range(0))];
    const std::string name = std::string("first voice on ") + c.name;
    std::vector<first_voice_run>& done = first_voice_results()[name];
    for (auto _ : state) {
        for (int run = 0; run < runs(); ++run) {
            first_voice_run r;
            if (const char* why = first_voice_once(c.of, r)) {
                state.SkipWithError(why);
                return;
            }
            std::printf("%s, run %d: ours %.0f ms to the sink, %.0f ms to the wire; baresip %.0f ms, %.0f ms "
                        "(-1: not within %lld s)\n",
                        name.c_str(), run + 1, r.ours.sink_ms, r.ours.wire_ms, r.peer.sink_ms, r.peer.wire_ms,
                        static_cast<long long>(std::chrono::seconds(kVoiceWithin).count()));
            core_quiet::print(stdout, r.conditions);
            done.push_back(r);
        }
    }
    state.counters["ours_sink_ms"] = done.back().ours.sink_ms;
    state.counters["baresip_sink_ms"] = done.back().peer.sink_ms;
    state.counters["ours_wire_ms"] = done.back().ours.wire_ms;
    state.counters["baresip_wire_ms"] = done.back().peer.wire_ms;
}
BENCHMARK(BM_FirstVoice)->DenseRange(0, static_cast<int>(bench_sound::server_cases().size()) - 1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// One line per figure: the medians of both sides, the median ratio and its lowest and highest run.
void print_figure(const std::vector<std::pair<double, double>>& pairs, const char* label)
{
    std::vector<double> ours, peer, ratio;
    for (const auto& [o, p] : pairs) {
        ours.push_back(o);
        peer.push_back(p);
        if (p > 0) ratio.push_back(o / p);
    }
    std::printf("  %-12s %10.3f %10.3f", label, median(ours), median(peer));
    if (ratio.empty()) std::printf("          -  (baresip used none)\n");  // an idle baresip that never woke
    else
        std::printf(" %9.2fx  (%.2fx to %.2fx)\n", median(ratio), *std::min_element(ratio.begin(), ratio.end()),
                    *std::max_element(ratio.begin(), ratio.end()));
}

// Whether the figures below were taken on quiet cores: a run beside other work is marked, and the
// summary says how many there were.
template <typename Run>
void print_quiet(const std::vector<Run>& runs)
{
    const auto quiet = std::count_if(runs.begin(), runs.end(), [](const Run& r) { return r.conditions.quiet(); });
    if (quiet == static_cast<long>(runs.size())) std::printf("  every run on quiet cores\n");
    else
        std::printf("  %ld of %zu runs BESIDE OTHER WORK on the bench's cores: not a figure to compare; run it on "
                    "quiet pinned cores (taskset)\n",
                    static_cast<long>(runs.size()) - quiet, runs.size());
}

void print_ratios()
{
    for (const auto& [name, runs] : results()) {
        std::printf("\n%s, %zu runs side by side: %10s %10s %10s  (spread)\n", name.c_str(), runs.size(), "ours",
                    "baresip", "ratio");
        const auto figure = [&runs = runs](double usage::*of) {
            std::vector<std::pair<double, double>> both;
            for (const run_figures& r : runs) both.emplace_back(r.ours.*of, r.peer.*of);
            return both;
        };
        print_figure(figure(&usage::cpu_percent), "cpu %");
        print_figure(figure(&usage::wake_ups_per_s), "wake-ups/s");
        print_figure(figure(&usage::threads), "threads");
        print_figure(figure(&usage::rss_mb), "rss MB");
        print_quiet(runs);
    }
    for (const auto& [name, runs] : offer_results()) {
        std::printf("\n%s, %zu runs in turn: %10s %10s %10s  (spread)\n", name.c_str(), runs.size(), "ours", "baresip",
                    "ratio");
        std::vector<std::pair<double, double>> cold, warm;
        for (const offer_run& r : runs) {
            cold.emplace_back(r.ours_cold, r.peer_cold);
            warm.emplace_back(r.ours_warm, r.peer_warm);
        }
        print_figure(cold, "cold ms");
        print_figure(warm, "warm ms");
        print_quiet(runs);
    }
    for (const auto& [name, runs] : first_voice_results()) {
        std::printf("\n%s, from the answer, %zu runs in turn: %10s %10s %10s  (spread)\n", name.c_str(), runs.size(),
                    "ours", "baresip", "ratio");
        std::vector<std::pair<double, double>> sink, wire;
        int missing = 0;
        for (const first_voice_run& r : runs) {
            const bool all = r.ours.sink_ms >= 0 && r.peer.sink_ms >= 0 && r.ours.wire_ms >= 0 && r.peer.wire_ms >= 0;
            if (!all) {
                ++missing;
                continue;
            }
            sink.emplace_back(r.ours.sink_ms, r.peer.sink_ms);
            wire.emplace_back(r.ours.wire_ms, r.peer.wire_ms);
        }
        if (sink.empty()) std::printf("  no run in which every voice came\n");
        else {
            print_figure(sink, "to sink ms");
            print_figure(wire, "to wire ms");
        }
        if (missing > 0) std::printf("  %d runs left out: a voice did not come within the bound (their lines above say whose)\n", missing);
        print_quiet(runs);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    print_ratios();
    return 0;
}
