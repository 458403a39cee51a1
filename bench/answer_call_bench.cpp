// From the ACD's delivered call to the desktop's ringing event (event 6) and to the first voice
// packet the agent sends, on loopback, through the real service and control. The desktop answers as
// soon as event 6 arrives. The cold call waits for the gateway's LAN probe (about 2 s); the warm
// call, the next one through the same gateway, finds the probe's result kept.

#include "service/protocol/control_link_ids.h"
#include "service/protocol/msg_numbers.h"
#include "standins/corvane/commands.h"
#include "standins/corvane/control.h"
#include "standins/corvane/link_text.h"
#include "tools/platform_sim/platform.h"
#include "bench_control.h"
#include "bench_agents.h"
#include "bench_platform.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;

using bench_control::send;

// The control keeps every message: the n-th (from 1) of its kind is this round's.
bool event(corvane::control& c, int32_t id, int nth)
{
    int seen = 0;
    return c.wait_for_message(
        [&](const corvane::link_message& m) {
            return m.msg_class == quorvex::Class_FuncEvent && m.id == id && ++seen == nth;
        },
        10s);
}

using bench_agents::state_event;

void BM_DeliveredCallToFirstPacket(benchmark::State& state)
{
    const std::string root = "/tmp/orvantel_answer_bench_" + std::to_string(getpid());
    const std::vector<std::string> env = {"ORVANTEL_COMMON_DOCUMENTS=" + root, "XDG_RUNTIME_DIR=/tmp"};
    double ms[2][2] = {};  // [cold, warm][event 6, first packet]
    for (auto _ : state) {
        const std::unique_ptr<platform_sim::platform> sim = bench_platform::open("9002", "127.251.", 440);
        corvane::control c(nullptr);
        if (!sim || !c.open() || !c.start_service(QUORVEX_PROGRAM, env) || !c.wait_for_heart_beats(1, 5s) ||
            !c.initialize() || !send(c, "login bench 9002 bench " + sim->get(platform_sim::roles::redirect).address()) ||
            !state_event(c, "1", 0, 10s)) {
            state.SkipWithError("the service did not start or log in");
            return;
        }
        for (int round = 0; round < 2; ++round) {
            const int before = sim->gateway().seen().rtp;
            platform_sim::scripted_call call;
            call.agent = "9002";
            const auto start = clock_type::now();
            sim->deliver_call(call);
            if (!event(c, quorvex::eventidOnCallDelivered, round + 1)) {
                state.SkipWithError("no event 6");
                return;
            }
            ms[round][0] = std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
            send(c, "answer");
            sim->gateway().wait_until([before](const platform_sim::media_endpoint::counts& n) { return n.rtp > before; },
                                      10s);
            ms[round][1] = std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
            send(c, "hangup");
            state_event(c, "7", round, 10s);
        }
        send(c, "exit");
        int status = 0;
        c.wait_for_exit(5s, status);
    }
    state.counters["cold_event6_ms"] = ms[0][0];
    state.counters["cold_first_rtp_ms"] = ms[0][1];
    state.counters["warm_event6_ms"] = ms[1][0];
    state.counters["warm_first_rtp_ms"] = ms[1][1];
}
BENCHMARK(BM_DeliveredCallToFirstPacket)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
