// From the desktop's dial command to each event at the control and to the first voice packet after
// the customer answers, on loopback, through the real service, control and simulated platform. The
// platform's customer answers 1000 ms after AgentMakeCall2 and the cold dial waits for the gateway's
// LAN probe (about 2 s): those are the waits the dial itself prescribes, reported beside the totals.

#include "service/protocol/control_link_ids.h"
#include "service/protocol/msg_numbers.h"
#include "standins/corvane/commands.h"
#include "standins/corvane/control.h"
#include "standins/corvane/link_text.h"
#include "tools/platform_sim/platform.h"
#include "bench_control.h"
#include "bench_platform.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;

using bench_control::send;

// The control keeps every event: the n-th that begins with the text.
bool event_text(corvane::control& c, const std::string& text, int nth = 1)
{
    int seen = 0;
    return c.wait_for_message(
        [&](const corvane::link_message& m) { return corvane::describe(m).rfind(text, 0) == 0 && ++seen == nth; },
        15s);
}

double since(clock_type::time_point start)
{
    return std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
}

void BM_DialToFirstPacketAfterAnswer(benchmark::State& state)
{
    const std::string root = "/tmp/orvantel_dial_bench_" + std::to_string(getpid());
    const std::vector<std::string> env = {"ORVANTEL_COMMON_DOCUMENTS=" + root, "XDG_RUNTIME_DIR=/tmp"};
    double ms[2][5] = {};  // [cold, warm][event 19, event 4, wait answer, state 4, first RTP after it]
    for (auto _ : state) {
        const std::unique_ptr<platform_sim::platform> sim = bench_platform::open("9003", "127.249.", 440);
        corvane::control c(nullptr);
        if (!sim || !c.open() || !c.start_service(QUORVEX_PROGRAM, env) || !c.wait_for_heart_beats(1, 5s) ||
            !c.initialize() || !send(c, "login bench 9003 bench " + sim->get(platform_sim::roles::redirect).address()) ||
            !event_text(c, "event 5 eventidOnClientStateChange: 1")) {
            state.SkipWithError("the service did not start or log in");
            return;
        }
        for (int round = 0; round < 2; ++round) {
            const auto start = clock_type::now();
            send(c, "dial 13900001111");
            const char* steps[] = {"event 19 ", "event 4 ", "event 8 eventidOnChatMsgDelivered: \"system\" | \"<LC>STRING_WAIT_ANSWER",
                                   "event 5 eventidOnClientStateChange: 4"};
            for (int i = 0; i < 4; ++i) {
                if (!event_text(c, steps[i], round + 1)) {
                    state.SkipWithError("a dial step did not come");
                    return;
                }
                ms[round][i] = since(start);
            }
            const int before = sim->gateway().seen().rtp;
            sim->gateway().wait_until([before](const platform_sim::media_endpoint::counts& n) { return n.rtp > before; },
                                      10s);
            ms[round][4] = since(start);
            send(c, "hangup");
            event_text(c, "event 5 eventidOnClientStateChange: 7", round + 1);
            std::this_thread::sleep_for(3100ms);  // the dial window
        }
        send(c, "exit");
        int status = 0;
        c.wait_for_exit(5s, status);
    }
    const char* names[] = {"event19_ms", "event4_ms", "wait_answer_ms", "talking_ms", "first_rtp_ms"};
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 5; ++i) state.counters[std::string(round == 0 ? "cold_" : "warm_") + names[i]] = ms[round][i];
    state.counters["customer_answer_wait_ms"] = 1000;
}
BENCHMARK(BM_DialToFirstPacketAfterAnswer)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
