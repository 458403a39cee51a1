// The idle cost of a logged-in service: the agent signed in at the simulated platform, with its ACD
// and switch-over heart beats and its queue timer running, and nothing else happening. CPU time
// over one beat interval, scaled to a minute and given as a share of one core, and resident memory.
// The goal is under 0.1% of a core and under 20 MB.

#include "service/protocol/control_link_ids.h"
#include "service/protocol/msg_numbers.h"
#include "standins/corvane/commands.h"
#include "standins/corvane/control.h"
#include "standins/corvane/link_text.h"
#include "tools/platform_sim/platform.h"
#include "bench_platform.h"
#include "process_usage.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr auto kWindow = 10s;  // one beat of each heart beat

void BM_LoggedInIdleService(benchmark::State& state)
{
    const std::string root = "/tmp/orvantel_logged_in_bench_" + std::to_string(getpid());
    const std::vector<std::string> env = {"ORVANTEL_COMMON_DOCUMENTS=" + root, "XDG_RUNTIME_DIR=/tmp"};
    double core_share = 0, rss = 0;
    for (auto _ : state) {
        const std::unique_ptr<platform_sim::platform> sim = bench_platform::open("9001", "127.250.");
        corvane::control c(nullptr);
        if (!sim || !c.open() || !c.start_service(QUORVEX_PROGRAM, env) || !c.wait_for_heart_beats(1, 5s) ||
            !c.initialize()) {
            state.SkipWithError("the service or the simulator did not start");
            return;
        }
        std::string why;
        const auto login =
            corvane::command_call("login bench 9001 bench " + sim->get(platform_sim::roles::redirect).address(), why);
        c.call(*login);
        if (!c.wait_for_message(
                [](const corvane::link_message& m) {
                    return m.msg_class == quorvex::Class_FuncEvent && m.id == quorvex::eventidOnAgentLoginSucc;
                },
                5s)) {
            state.SkipWithError("the agent did not log in");
            return;
        }
        std::this_thread::sleep_for(1s);  // the login's own work settles
        const double before = process_usage::cpu_seconds(c.service_pid());
        std::this_thread::sleep_for(kWindow);
        const double used = process_usage::cpu_seconds(c.service_pid()) - before;
        core_share = used / std::chrono::duration<double>(kWindow).count() * 100.0;
        rss = process_usage::resident_kb(c.service_pid()) / 1024.0;
    }
    state.counters["cpu_percent_of_core"] = core_share;
    state.counters["cpu_s_per_min"] = core_share * 60.0 / 100.0;
    state.counters["rss_mb"] = rss;
}
BENCHMARK(BM_LoggedInIdleService)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
