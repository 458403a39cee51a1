// What a call and an idle agent cost, against baresip doing the same in the same run: 1, 10 and 30
// calls at once, G.711 A-law both ways in 20 ms packets, no sound card; and an idle agent. CPU time,
// voluntary context switches (wake-ups) and threads come from /proc, summed over the answering
// processes only.
//
// Ours: one service per agent under its own control, logged in at the simulated platform; the
// simulator's gateway offers each call and answers every packet with a 440 Hz tone; each agent
// answers as soon as the call rings. The service runs what the call set-up switches on: noise
// suppression both ways and the echo canceller.
// baresip: one auto-answering baresip per call, called by a second baresip (sipp is not in
// Debian 12), each in its own process, both sending a 440 Hz tone from a WAV file and writing what
// they hear to a WAV file; baresip loads no echo canceller or noise suppressor here (its own
// defaults). Everything stays on 127.0.0.1.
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
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono_literals;

constexpr auto kWindow = 10s;  // covers one beat of every heart beat
constexpr const char* kBaresip = "/usr/bin/baresip";
constexpr const char* kLineBuffered = "/usr/bin/stdbuf";  // baresip's progress lines reach its file at once
constexpr int kSipPortBase = 25060;
constexpr int kRtpPortBase = 26000;

std::string service_program()
{
    const char* other = std::getenv("QUORVEX_BENCH_PROGRAM");
    return other ? other : QUORVEX_PROGRAM;
}

// What the processes under measurement used over the window, summed.
struct usage {
    double cpu_percent = 0;       // of one core
    double wake_ups_per_s = 0;    // voluntary context switches of every thread
    double threads = 0;
    double rss_mb = 0;
};

// Voluntary context switches of all threads of a process so far.
long wake_ups(pid_t pid)
{
    long total = 0;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code ignored;
    for (const auto& task : std::filesystem::directory_iterator(tasks, ignored)) {
        std::ifstream in(task.path() / "status");
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) total += std::stol(line.substr(24));
    }
    return total;
}

int thread_count(pid_t pid)
{
    int n = 0;
    std::error_code ignored;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ignored)) {
        (void)task;
        ++n;
    }
    return n;
}

usage measure(const std::vector<pid_t>& pids)
{
    double cpu = 0;
    long woken = 0;
    for (pid_t p : pids) {
        cpu -= process_usage::cpu_seconds(p);
        woken -= wake_ups(p);
    }
    std::this_thread::sleep_for(kWindow);
    usage u;
    for (pid_t p : pids) {
        cpu += process_usage::cpu_seconds(p);
        woken += wake_ups(p);
        u.threads += thread_count(p);
        u.rss_mb += process_usage::resident_kb(p) / 1024.0;
    }
    const double seconds = std::chrono::duration<double>(kWindow).count();
    u.cpu_percent = cpu / seconds * 100.0;
    u.wake_ups_per_s = static_cast<double>(woken) / seconds;
    u.threads /= static_cast<double>(pids.size());
    u.rss_mb /= static_cast<double>(pids.size());
    return u;
}

void report(benchmark::State& state, const usage& u)
{
    state.counters["cpu_percent"] = u.cpu_percent;
    state.counters["wakeups_per_s"] = u.wake_ups_per_s;
    state.counters["threads_each"] = u.threads;
    state.counters["rss_mb_each"] = u.rss_mb;
}

std::map<std::string, usage>& results()
{
    static std::map<std::string, usage> r;
    return r;
}

// ---- ours ----

using bench_control::send;

bool state_event(corvane::control& c, const std::string& value, std::chrono::milliseconds limit = 20s)
{
    return c.wait_for_message(
        [&](const corvane::link_message& m) {
            return corvane::describe(m) == "event 5 eventidOnClientStateChange: " + value;
        },
        limit);
}

struct our_agents {
    std::string root = "/tmp/orvantel_call_cost_bench_" + std::to_string(getpid());
    std::unique_ptr<platform_sim::platform> sim;
    std::vector<std::unique_ptr<corvane::control>> controls;
    std::vector<std::string> ids;

    // n agents logged in; false when any did not make it.
    bool log_in(int n)
    {
        for (int i = 0; i < n; ++i) ids.push_back(std::to_string(9300 + i));
        sim = bench_platform::open(ids, "127.249.", 440);
        if (!sim) return false;
        for (int i = 0; i < n; ++i) {
            const std::vector<std::string> env = {"ORVANTEL_COMMON_DOCUMENTS=" + root + "/" + ids[i],
                                                  "XDG_RUNTIME_DIR=/tmp"};
            auto c = std::make_unique<corvane::control>(nullptr);
            if (!c->open() || !c->start_service(service_program(), env) || !c->wait_for_heart_beats(1, 10s) ||
                !c->initialize() ||
                !send(*c, "login bench " + ids[i] + " bench " + sim->get(platform_sim::roles::redirect).address()))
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
        for (const std::string& id : ids) {
            platform_sim::scripted_call call;
            call.agent = id;
            call.codec = "G711/20";
            if (!sim->deliver_call(call)) return false;
        }
        for (auto& c : controls)
            if (!state_event(*c, "2")) return false;
        for (auto& c : controls) send(*c, "answer");
        for (auto& c : controls)
            if (!state_event(*c, "4")) return false;
        return true;
    }

    std::vector<pid_t> pids() const
    {
        std::vector<pid_t> p;
        for (const auto& c : controls) p.push_back(c->service_pid());
        return p;
    }

    ~our_agents()
    {
        for (auto& c : controls) send(*c, "exit");
        for (auto& c : controls) {
            int status = 0;
            c->wait_for_exit(5s, status);
        }
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
};

void BM_OursCalls(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    usage u;
    for (auto _ : state) {
        our_agents agents;
        if (!agents.log_in(n) || !agents.call_all()) {
            state.SkipWithError("the agents did not log in or answer");
            return;
        }
        std::this_thread::sleep_for(1s);  // set-up settles
        u = measure(agents.pids());
    }
    report(state, u);
    results()["calls/" + std::to_string(n) + "/ours"] = u;
}
BENCHMARK(BM_OursCalls)->Arg(1)->Arg(10)->Arg(30)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_OursIdle(benchmark::State& state)
{
    usage u;
    for (auto _ : state) {
        our_agents agents;
        if (!agents.log_in(1)) {
            state.SkipWithError("the agent did not log in");
            return;
        }
        std::this_thread::sleep_for(1s);
        u = measure(agents.pids());
    }
    report(state, u);
    results()["idle/ours"] = u;
}
BENCHMARK(BM_OursIdle)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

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

void BM_BaresipCalls(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    usage u;
    for (auto _ : state) {
        baresips b;
        if (!b.start_callees(n) || !b.call_all()) {
            state.SkipWithError("baresip did not start or answer");
            return;
        }
        std::this_thread::sleep_for(1s);
        u = measure(b.callees);
    }
    report(state, u);
    results()["calls/" + std::to_string(n) + "/baresip"] = u;
}
BENCHMARK(BM_BaresipCalls)->Arg(1)->Arg(10)->Arg(30)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_BaresipIdle(benchmark::State& state)
{
    usage u;
    for (auto _ : state) {
        baresips b;
        if (!b.start_callees(1)) {
            state.SkipWithError("baresip did not start");
            return;
        }
        std::this_thread::sleep_for(1s);
        u = measure(b.callees);
    }
    report(state, u);
    results()["idle/baresip"] = u;
}
BENCHMARK(BM_BaresipIdle)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void print_ratios()
{
    std::printf("\n%-16s %12s %12s %8s %14s %14s %12s\n", "ours / baresip", "cpu% ours", "cpu% baresip", "cpu",
                "wake-ups/s", "threads", "rss");
    for (const auto& [name, ours] : results()) {
        const auto slash = name.rfind('/');
        if (name.substr(slash + 1) != "ours") continue;
        const auto peer = results().find(name.substr(0, slash) + "/baresip");
        if (peer == results().end()) continue;
        const usage& b = peer->second;
        std::printf("%-16s %12.2f %12.2f %7.1fx %6.1f / %-6.2f %6.1f / %-5.1f %10.2fx\n", name.substr(0, slash).c_str(),
                    ours.cpu_percent, b.cpu_percent, ours.cpu_percent / b.cpu_percent, ours.wake_ups_per_s,
                    b.wake_ups_per_s, ours.threads, b.threads, ours.rss_mb / b.rss_mb);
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
