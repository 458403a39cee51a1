// What a call and an idle agent cost, against baresip doing the same, both measured at the same
// time over the same window: 1, 10 and 30 calls at once, G.711 A-law both ways in 20 ms packets, no
// sound card; and an idle agent. CPU time, voluntary context switches (wake-ups) and threads come
// from /proc, summed over the answering processes only. Each case runs QUORVEX_BENCH_RUNS times
// (3 by default) and reports the median of each figure and the spread of the ratio, since the machine
// this runs on is seldom quiet.
//
// Ours: one service per agent under its own control, logged in at the simulated platform; the
// simulator's gateway offers each call and answers every packet with a 440 Hz tone; each agent
// answers as soon as the call rings. The service runs what the call set-up switches on: noise
// suppression both ways and the echo canceller, and plays the far end on its virtual device.
// baresip: one auto-answering baresip per call, called by a second baresip (sipp is not in
// Debian 12), each in its own process, both sending a 440 Hz tone from a WAV file. Debian's baresip
// has no file player: the answering side writes what it hears to a WAV file through its sndfile
// module instead, so that it decodes and consumes every packet in real time, and cleans its
// microphone with its speex_pp module (noise suppression, as ours). It has no echo canceller, so
// ours does that much more.
//
// Cold offer to first RTP: a freshly started side's first call, from the offer (ours: the ACD delivers
// the call and the agent answers at its ringing event; baresip: an INVITE this bench sends) to the
// first RTP packet the answering side sends, each run in turn against the other.
//
// Run with --benchmark_filter to pick sizes; the ratio lines come last. QUORVEX_BENCH_PROGRAM names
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
#include "core_quiet.h"
#include "process_usage.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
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
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace {

using bench_agents::our_agents;
using bench_agents::bench_clock;
using bench_agents::ms_since;

using namespace std::chrono_literals;

constexpr auto kWindow = 10s;  // covers one beat of every heart beat
constexpr const char* kBaresip = "/usr/bin/baresip";
constexpr const char* kLineBuffered = "/usr/bin/stdbuf";  // baresip's progress lines reach its file at once
constexpr int kSipPortBase = 25060;
constexpr int kRtpPortBase = 26000;

// What the processes under measurement used over the window, summed.
struct usage {
    double cpu_percent = 0;       // of one core
    double wake_ups_per_s = 0;    // voluntary context switches of every thread
    double threads = 0;
    double rss_mb = 0;
};

struct sample {
    double cpu = 0;
    long woken = 0;
};

sample take_sample(const std::vector<pid_t>& pids)
{
    sample t;
    for (pid_t p : pids)
        for (const auto& [tid, thread] : process_usage::threads_of(p)) {
            t.cpu += thread.cpu;
            t.woken += thread.voluntary;
        }
    return t;
}

usage usage_since(const sample& before, const std::vector<pid_t>& pids, double seconds)
{
    const sample after = take_sample(pids);
    usage u;
    for (pid_t p : pids) {
        u.threads += static_cast<double>(process_usage::threads_of(p).size());
        u.rss_mb += process_usage::resident_kb(p) / 1024.0;
    }
    u.cpu_percent = (after.cpu - before.cpu) / seconds * 100.0;
    u.wake_ups_per_s = static_cast<double>(after.woken - before.woken) / seconds;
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

int runs()
{
    const char* text = std::getenv("QUORVEX_BENCH_RUNS");
    const int n = text ? std::atoi(text) : 3;
    return n > 0 ? n : 1;
}

// Every run of a case, ours and baresip's side by side.
std::map<std::string, std::vector<run_figures>>& results()
{
    static std::map<std::string, std::vector<run_figures>> r;
    return r;
}

// Each run's cold offer to first RTP in milliseconds, ours and baresip's, and what else ran meanwhile.
struct offer_run {
    double ours = 0;
    double peer = 0;
    core_quiet::conditions conditions;
};
std::vector<offer_run>& offer_results()
{
    static std::vector<offer_run> r;
    return r;
}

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
    std::string root = "/tmp/orvantel_call_cost_baresip_" + std::to_string(getpid());
    std::vector<pid_t> callees, callers;

    std::string config(const std::string& name, int index, bool callee)
    {
        const std::string folder = root + "/" + name;
        std::filesystem::create_directories(folder);
        const int sip = sip_port(index, callee);
        const int rtp = kRtpPortBase + 8 * index + (callee ? 0 : 4);
        std::ofstream cfg(folder + "/config");
        cfg << "sip_listen 127.0.0.1:" << sip << "\nnet_interface 127.0.0.1\n"
            << "audio_player aufile," << folder << "/heard.wav\naudio_source aufile," << root << "/tone.wav\n"
            << "audio_alert aufile,/dev/null\nptime 20\nrtp_ports " << rtp << "-" << rtp + 3 << "\n"
            << "module_path /usr/lib/baresip/modules\nmodule g711.so\nmodule aufile.so\n"
            << (callee ? "snd_path " + folder + "\nmodule sndfile.so\nmodule speex_pp.so\n" : "")
            << "module_app account.so\n"
            // The caller takes its dial command through the menu; the callee needs none (no status line).
            << (callee ? "" : "module_app menu.so\n");
        std::ofstream accounts(folder + "/accounts");
        accounts << "<sip:" << name << "@127.0.0.1>;regint=0;audio_codecs=PCMA" << (callee ? ";answermode=auto" : "")
                 << "\n";
        return folder;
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

    // An INVITE of our own to the first callee, offering A-law at a socket of ours; the milliseconds to
    // the first RTP packet there, or a negative figure when none came.
    double invite_to_rtp() const
    {
        const int sip = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int rtp = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof local;
        sockaddr_in rtp_local = local;
        ::bind(sip, reinterpret_cast<sockaddr*>(&local), sizeof local);
        ::getsockname(sip, reinterpret_cast<sockaddr*>(&local), &size);
        ::bind(rtp, reinterpret_cast<sockaddr*>(&rtp_local), sizeof rtp_local);
        ::getsockname(rtp, reinterpret_cast<sockaddr*>(&rtp_local), &size);
        const int callee_port = sip_port(0, true);
        const std::string own = "127.0.0.1:" + std::to_string(ntohs(local.sin_port));
        const std::string sdp = "v=0\r\no=bench 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                                "m=audio " + std::to_string(ntohs(rtp_local.sin_port)) +
                                " RTP/AVP 8\r\na=rtpmap:8 PCMA/8000\r\na=ptime:20\r\na=sendrecv\r\n";
        const std::string invite =
            "INVITE sip:callee0@127.0.0.1:" + std::to_string(callee_port) + " SIP/2.0\r\n"
            "Via: SIP/2.0/UDP " + own + ";branch=z9hG4bK-bench-" + std::to_string(getpid()) + ";rport\r\n"
            "Max-Forwards: 70\r\nFrom: <sip:bench@127.0.0.1>;tag=bench\r\nTo: <sip:callee0@127.0.0.1>\r\n"
            "Call-ID: bench-" + std::to_string(getpid()) + "@127.0.0.1\r\nCSeq: 1 INVITE\r\n"
            "Contact: <sip:bench@" + own + ">\r\nContent-Type: application/sdp\r\n"
            "Content-Length: " + std::to_string(sdp.size()) + "\r\n\r\n" + sdp;
        sockaddr_in callee{};
        callee.sin_family = AF_INET;
        callee.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        callee.sin_port = htons(static_cast<uint16_t>(callee_port));
        const auto start = bench_clock::now();
        ::sendto(sip, invite.data(), invite.size(), 0, reinterpret_cast<const sockaddr*>(&callee), sizeof callee);
        pollfd wait{rtp, POLLIN, 0};
        const bool came = ::poll(&wait, 1, 10000) == 1;
        const double ms = ms_since(start);
        ::close(sip);
        ::close(rtp);
        return came ? ms : -1;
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

// n calls on each side (none: an idle agent against an idle baresip), measured side by side.
bool side_by_side(int n, run_figures& figures)
{
    our_agents agents;
    baresips peers;
    if (!agents.log_in(n == 0 ? 1 : n) || !peers.start_callees(n == 0 ? 1 : n)) return false;
    if (n > 0 && (!agents.call_all() || !peers.call_all())) return false;
    std::this_thread::sleep_for(1s);  // set-up settles
    figures = measure_both(agents.pids(), peers.callees, peers.callers);
    return true;
}

void record(benchmark::State& state, const std::string& name, int n)
{
    for (auto _ : state) {
        for (int run = 0; run < runs(); ++run) {
            run_figures figures;
            if (!side_by_side(n, figures)) {
                state.SkipWithError("the agents or baresip did not log in, start or answer");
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
    record(state, "calls/" + std::to_string(n), n);
}
BENCHMARK(BM_Calls)->Arg(1)->Arg(10)->Arg(30)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_Idle(benchmark::State& state) { record(state, "idle", 0); }
BENCHMARK(BM_Idle)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_ColdOfferToFirstRtp(benchmark::State& state)
{
    for (auto _ : state) {
        for (int run = 0; run < runs(); ++run) {
            double ours = -1, peer = -1;
            const core_quiet::window window;
            const auto started = bench_clock::now();
            {
                our_agents agents;
                if (agents.log_in(1)) ours = agents.call_to_first_rtp();
            }
            {
                baresips peers;
                if (peers.start_callees(1)) peer = peers.invite_to_rtp();
            }
            if (ours < 0 || peer < 0) {
                state.SkipWithError("no first RTP packet from the agent or baresip");
                return;
            }
            // Both sides and their helpers have ended: whatever ran on the cores beside them is other work.
            const core_quiet::conditions conditions = window.finish({}, ms_since(started) / 1000.0);
            std::printf("cold offer, run %d:\n", run + 1);
            core_quiet::print(stdout, conditions);
            offer_results().push_back({ours, peer, conditions});
        }
    }
    state.counters["ours_ms"] = offer_results().back().ours;
    state.counters["baresip_ms"] = offer_results().back().peer;
}
BENCHMARK(BM_ColdOfferToFirstRtp)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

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
    if (offer_results().empty()) return;
    std::printf("\ncold offer to first RTP, %zu runs in turn: %10s %10s %10s  (spread)\n", offer_results().size(), "ours",
                "baresip", "ratio");
    std::vector<std::pair<double, double>> ms;
    for (const offer_run& r : offer_results()) ms.emplace_back(r.ours, r.peer);
    print_figure(ms, "ms");
    print_quiet(offer_results());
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
