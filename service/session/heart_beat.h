#pragma once
// A watched heart beat: it beats at once and then every 10 s, and declares its peer lost at the
// first tick at which no answer came for longer than its time-out. Its owner stamps each answer.

#include <cstdint>
#include <functional>
#include <memory>

namespace quorvex {

class heart_beat_tracer : public std::enable_shared_from_this<heart_beat_tracer> {
public:
    static constexpr uint32_t kBeatIntervalMs = 10000;
    static constexpr int64_t kTicksPerMs = 10000;  // 100-ns ticks

    using clock = std::function<int64_t()>;  // 100-ns ticks

    // A time-out of 0 or less is never lost.
    heart_beat_tracer(int32_t timeout_ms, std::function<void()> beat, std::function<void()> lost, clock now);
    ~heart_beat_tracer();
    heart_beat_tracer(const heart_beat_tracer&) = delete;
    heart_beat_tracer& operator=(const heart_beat_tracer&) = delete;

    void run();
    void answered() { last_answer_ = now_(); }

private:
    void arm();
    static void on_tick(const std::weak_ptr<heart_beat_tracer>& self);

    uint64_t timer_id_ = 0;
    int64_t timeout_ms_;
    std::function<void()> beat_;
    std::function<void()> lost_;
    clock now_;
    int64_t last_answer_;
};

}  // namespace quorvex
