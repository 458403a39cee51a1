/*
 * Each tick leads to at most one further timer: it either reports the loss and ends the chain, or
 * beats and arms the next. Timers hold the tracer weakly, so dropping the last owner ends the
 * chain too. The object must be owned by a shared_ptr before run(), or no tick could find it.
 */
#include "service/session/heart_beat.h"

#include "service/foundation/Logging.h"
#include "service/session/session_timers.h"

namespace quorvex {

heart_beat_tracer::heart_beat_tracer(int32_t timeout_ms, std::function<void()> beat, std::function<void()> lost,
                                     clock now)
    : timeout_ms_(timeout_ms), beat_(std::move(beat)), lost_(std::move(lost)), now_(std::move(now)),
      last_answer_(now_())
{
}

heart_beat_tracer::~heart_beat_tracer()
{
    if (timer_id_ != 0) session_timers().cancel(timer_id_);
    LOG_TRACE << "heart_beat_tracer quit";
}

void heart_beat_tracer::run()
{
    beat_();
    last_answer_ = now_();
    arm();
    LOG_TRACE << "heart_beat_tracer run";
}

void heart_beat_tracer::arm()
{
    std::weak_ptr<heart_beat_tracer> self = weak_from_this();
    timer_id_ = session_timers().add(kBeatIntervalMs, [self] { on_tick(self); });
}

void heart_beat_tracer::on_tick(const std::weak_ptr<heart_beat_tracer>& weak_self)
{
    const std::shared_ptr<heart_beat_tracer> self = weak_self.lock();
    if (!self) return;
    self->timer_id_ = 0;
    // Widened to 64 bits, 35000 ms become 350,000,000 ticks; a gap of exactly that length is not
    // yet a loss.
    if (self->timeout_ms_ > 0 && self->now_() - self->last_answer_ > self->timeout_ms_ * kTicksPerMs) {
        self->lost_();
        return;
    }
    self->beat_();
    self->arm();
}

}  // namespace quorvex
