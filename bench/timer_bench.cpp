// One timer added and cancelled again while 10,000 others wait, as the service's actions and
// transactions arm and disarm their time-outs. The peer is the plain form of the same job: an
// ordered map by deadline with an id index, behind a mutex as ours is.
#include "service/foundation/Timer.h"

#include "peer_ratio.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace {

constexpr int kPending = 10000;

// Spread over a minute, as the time-outs are; the timer added in the loop lands among them.
uint32_t delay_of(uint64_t i) { return static_cast<uint32_t>(1000 + (i * 7919) % 60000); }

// The timed loop, the same for ours and the peer.
template <class Timers>
void add_and_cancel_among_pending(benchmark::State& state, Timers& timers)
{
    for (int i = 0; i < kPending; ++i) timers.add(delay_of(static_cast<uint64_t>(i)), [] {});
    uint64_t i = 0;
    for (auto _ : state) {
        const uint64_t id = timers.add(delay_of(++i), [] {});
        benchmark::DoNotOptimize(timers.cancel(id));
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_TimerService(benchmark::State& state)
{
    quorvex::timer_service timers;
    timers.start([](quorvex::timer_service::callback) {});
    add_and_cancel_among_pending(state, timers);
    timers.stop();
}

class ordered_map_timers {
public:
    using clock = std::chrono::steady_clock;

    uint64_t add(uint32_t delay_ms, std::function<void()> fn)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const clock::time_point deadline = clock::now() + std::chrono::milliseconds(delay_ms);
        const uint64_t id = next_id_++;
        by_deadline_.emplace(std::make_pair(deadline, id), std::move(fn));
        by_id_.emplace(id, deadline);
        return id;
    }

    uint64_t cancel(uint64_t id)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = by_id_.find(id);
        if (found == by_id_.end()) return 0;
        by_deadline_.erase(std::make_pair(found->second, id));
        by_id_.erase(found);
        return id;
    }

private:
    std::mutex mutex_;
    uint64_t next_id_ = 1;
    std::map<std::pair<clock::time_point, uint64_t>, std::function<void()>> by_deadline_;
    std::unordered_map<uint64_t, clock::time_point> by_id_;
};

void BM_OrderedMap(benchmark::State& state)
{
    ordered_map_timers timers;
    add_and_cancel_among_pending(state, timers);
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("add_cancel/timer_service", BM_TimerService)->MinTime(0.3);
    benchmark::RegisterBenchmark("add_cancel/ordered_map", BM_OrderedMap)->MinTime(0.3);
    return peer_ratio::run(argc, argv, {{"add_cancel/timer_service", "add_cancel/ordered_map"}});
}
