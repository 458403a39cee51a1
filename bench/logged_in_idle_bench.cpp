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

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr auto kWindow = 10s;  // one beat of each heart beat

double cpu_seconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string skip;
    for (int i = 0; i < 11; ++i) fields >> skip;
    long utime = 0, stime = 0;
    fields >> utime >> stime;
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double resident_mb(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// A loopback block of its own, away from the test programs' blocks.
std::unique_ptr<platform_sim::platform> open_platform()
{
    platform_sim::agent_record agent;
    agent.corp = "bench";
    agent.agent = "9001";
    agent.password = "bench";
    agent.department = "Sales";
    for (int block = 0; block < 20; ++block) {
        platform_sim::platform_config config;
        config.agents = {agent};
        config.address_prefix = "127.250." + std::to_string(10 + block + (getpid() % 200)) + ".";
        try {
            return std::make_unique<platform_sim::platform>(config);
        } catch (const std::runtime_error&) {
        }
    }
    return nullptr;
}

void BM_LoggedInIdleService(benchmark::State& state)
{
    const std::string root = "/tmp/orvantel_logged_in_bench_" + std::to_string(getpid());
    const std::vector<std::string> env = {"ORVANTEL_COMMON_DOCUMENTS=" + root, "XDG_RUNTIME_DIR=/tmp"};
    double core_share = 0, rss = 0;
    for (auto _ : state) {
        const std::unique_ptr<platform_sim::platform> sim = open_platform();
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
        const double before = cpu_seconds(c.service_pid());
        std::this_thread::sleep_for(kWindow);
        const double used = cpu_seconds(c.service_pid()) - before;
        core_share = used / std::chrono::duration<double>(kWindow).count() * 100.0;
        rss = resident_mb(c.service_pid());
    }
    state.counters["cpu_percent_of_core"] = core_share;
    state.counters["cpu_s_per_min"] = core_share * 60.0 / 100.0;
    state.counters["rss_mb"] = rss;
}
BENCHMARK(BM_LoggedInIdleService)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
