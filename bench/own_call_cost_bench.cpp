// What one call costs the service alone, in a way the machine's other work hardly moves: the
// service's CPU seconds per minute of call from each thread's schedstat, its context switches and its
// memory, at 20 ms and at 60 ms packets (G.711 A-law both ways, no sound card); and the offer to the
// first RTP packet of a freshly started service's first call (cold) and of its next call (warm).
// No peer runs beside it; call_cost_bench holds the side-by-side figures.
//
// Run it pinned to two quiet cores (taskset -c 2,3); every window says what else ran there.
// QUORVEX_BENCH_RUNS sets the runs (3), QUORVEX_BENCH_WINDOW the seconds of each window (30),
// QUORVEX_BENCH_PROGRAM another build of the service.

#include "bench_agents.h"
#include "core_quiet.h"
#include "process_usage.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using bench_agents::our_agents;

using bench_agents::env_number;
using bench_agents::median;
using bench_agents::runs;

std::chrono::seconds window() { return std::chrono::seconds(env_number("QUORVEX_BENCH_WINDOW", 30)); }

using process_usage::thread_usage;
using process_usage::threads_of;

struct call_figures {
    double cpu_s_per_min = 0;
    double wake_ups_per_s = 0;      // voluntary context switches
    double preempted_per_s = 0;     // involuntary ones: a sign of other work on the cores
    double threads = 0;
    double rss_mb = 0;
    std::vector<std::pair<std::string, double>> per_thread;  // name (tid), CPU ms per minute
    core_quiet::conditions conditions;
};

call_figures measure(pid_t pid)
{
    const core_quiet::window quiet;
    const auto before = threads_of(pid);
    std::this_thread::sleep_for(window());
    const auto after = threads_of(pid);
    const double minutes = std::chrono::duration<double>(window()).count() / 60.0;
    call_figures f;
    for (const auto& [tid, now] : after) {
        const auto then = before.find(tid);
        const thread_usage start = then == before.end() ? thread_usage{} : then->second;
        f.cpu_s_per_min += (now.cpu - start.cpu) / minutes;
        f.wake_ups_per_s += static_cast<double>(now.voluntary - start.voluntary) / (minutes * 60);
        f.preempted_per_s += static_cast<double>(now.involuntary - start.involuntary) / (minutes * 60);
        f.per_thread.emplace_back(now.name + " (" + tid + ")", (now.cpu - start.cpu) / minutes * 1000);
    }
    std::sort(f.per_thread.begin(), f.per_thread.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    f.threads = static_cast<double>(after.size());
    f.rss_mb = process_usage::resident_kb(pid) / 1024.0;
    f.conditions = quiet.finish({pid}, minutes * 60);
    return f;
}

template <typename Run, typename Of>
std::vector<double> each(const std::vector<Run>& runs, Of of)
{
    std::vector<double> v;
    for (const Run& r : runs) v.push_back(of(r));
    return v;
}

template <typename Run>
const char* quiet_note(const std::vector<Run>& runs)
{
    return std::all_of(runs.begin(), runs.end(), [](const Run& r) { return r.conditions.quiet(); })
               ? "every run on quiet cores"
               : "some runs BESIDE OTHER WORK: not a figure to compare";
}

void BM_OneCall(benchmark::State& state)
{
    const int packet_ms = static_cast<int>(state.range(0));
    std::vector<call_figures> all;
    for (auto _ : state) {
        for (int run = 0; run < runs(); ++run) {
            our_agents agents(packet_ms == 60 ? "G711" : "G711/20");
            if (!agents.log_in(1) || !agents.call_all()) {
                state.SkipWithError("the agent did not log in or answer");
                return;
            }
            std::this_thread::sleep_for(1s);  // set-up settles
            call_figures f = measure(agents.pids().front());
            std::printf("one call, %d ms packets, run %d: %.3f CPU s/min, %.0f wake-ups/s, %.0f preempted/s, "
                        "%.0f threads, %.1f MB\n",
                        packet_ms, run + 1, f.cpu_s_per_min, f.wake_ups_per_s, f.preempted_per_s, f.threads, f.rss_mb);
            for (const auto& [name, ms] : f.per_thread) std::printf("    %-24s %8.1f ms/min\n", name.c_str(), ms);
            core_quiet::print(stdout, f.conditions);
            all.push_back(f);
        }
    }
    const std::vector<double> cpu = each(all, [](const call_figures& f) { return f.cpu_s_per_min; });
    std::printf("one call, %d ms packets, median of %zu: %.3f CPU s/min (%.3f to %.3f), %.0f wake-ups/s, %.1f MB; %s\n",
                packet_ms, all.size(), median(cpu), *std::min_element(cpu.begin(), cpu.end()),
                *std::max_element(cpu.begin(), cpu.end()),
                median(each(all, [](const call_figures& f) { return f.wake_ups_per_s; })),
                median(each(all, [](const call_figures& f) { return f.rss_mb; })), quiet_note(all));
    state.counters["cpu_s_per_min"] = median(cpu);
}
BENCHMARK(BM_OneCall)->Arg(20)->Arg(60)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

struct offer_figures {
    double cold_ms = -1;
    double warm_ms = -1;
    core_quiet::conditions conditions;
};

void BM_OfferToFirstRtp(benchmark::State& state)
{
    std::vector<offer_figures> all;
    for (auto _ : state) {
        for (int run = 0; run < runs(); ++run) {
            const core_quiet::window quiet;
            const auto started = bench_agents::bench_clock::now();
            offer_figures f;
            {
                our_agents agents;
                if (agents.log_in(1)) {
                    f.cold_ms = agents.call_to_first_rtp();
                    if (f.cold_ms >= 0) f.warm_ms = agents.next_call_to_first_rtp();
                }
            }
            if (f.cold_ms < 0 || f.warm_ms < 0) {
                state.SkipWithError(f.cold_ms < 0 ? "no first RTP packet of the first call"
                                                  : "no first RTP packet of the next call");
                return;
            }
            f.conditions = quiet.finish({}, bench_agents::ms_since(started) / 1000.0);
            std::printf("offer to first RTP, run %d: cold %.1f ms, warm %.1f ms\n", run + 1, f.cold_ms, f.warm_ms);
            core_quiet::print(stdout, f.conditions);
            all.push_back(f);
        }
    }
    const double cold = median(each(all, [](const offer_figures& f) { return f.cold_ms; }));
    const double warm = median(each(all, [](const offer_figures& f) { return f.warm_ms; }));
    std::printf("offer to first RTP, median of %zu: cold %.1f ms, warm %.1f ms; %s\n", all.size(), cold, warm,
                quiet_note(all));
    state.counters["cold_ms"] = cold;
    state.counters["warm_ms"] = warm;
}
BENCHMARK(BM_OfferToFirstRtp)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
