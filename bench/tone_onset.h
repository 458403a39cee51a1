#pragma once
// Where a tone first came in a stream of samples (a recording of a sink's monitor, a JACK port, the
// RTP a side sends), read a piece at a time while it grows. The tone counts once it fills a few 20 ms
// blocks in a row, as the tests judge a tone heard (the same loudness and share of the sound); its
// first block's start is where it came, and, in a stream that grows in real time, when.

#include "tests/e2e/heard_tones.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace bench_sound {

class tone_onset {
public:
    using clock = std::chrono::steady_clock;

    explicit tone_onset(int hz) : hz_(hz) {}

    // `newest`: the stream's latest samples at `rate`, ending at sample `total` of the stream, read at
    // `now`. Samples already read are passed over; samples that fell out of `newest` unread are a gap.
    void feed(const std::vector<int16_t>& newest, size_t total, int rate, clock::time_point now)
    {
        if (found_ || rate <= 0 || total <= read_) return;
        const size_t first = total - newest.size();
        if (read_ < first) {  // a gap: what was gathered before it no longer adjoins
            pending_.clear();
            read_ = pending_start_ = first;
            in_a_row_ = 0;
        }
        pending_.insert(pending_.end(), newest.end() - static_cast<std::ptrdiff_t>(total - read_), newest.end());
        read_ = total;
        const size_t block = static_cast<size_t>(rate) / kBlocksPerSecond;
        size_t at = 0;
        for (; at + block <= pending_.size() && !found_; at += block) {
            if (!holds_tone(pending_.data() + at, block, rate)) {
                in_a_row_ = 0;
                continue;
            }
            if (in_a_row_++ == 0) run_start_ = pending_start_ + at;
            if (in_a_row_ < kBlocksInARow) continue;
            found_ = now - std::chrono::duration_cast<clock::duration>(
                               std::chrono::duration<double>(double(total - run_start_) / rate));
            sample_ = run_start_;
        }
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(at));
        pending_start_ += at;
    }

    // When the tone came, counted back from the read that found it: true of a stream that grows in
    // real time, not of packets that may come in bursts.
    const std::optional<clock::time_point>& found() const { return found_; }
    // The stream's sample where it came.
    const std::optional<size_t>& sample() const { return sample_; }

private:
    static constexpr size_t kBlocksPerSecond = 50;  // 20 ms, one packet's worth
    static constexpr int kBlocksInARow = 3;

    bool holds_tone(const int16_t* samples, size_t count, int rate) const
    {
        double energy = 0;
        for (size_t i = 0; i < count; ++i) energy += double(samples[i]) * samples[i];
        return energy / double(count) >= e2e::kToneSilence && tone_share(samples, count, hz_, rate) >= e2e::kHeardShare;
    }

    const int hz_;
    std::vector<int16_t> pending_;  // read, not yet judged in whole blocks
    size_t pending_start_ = 0;      // the stream's sample at pending_'s start
    size_t read_ = 0;
    size_t run_start_ = 0;
    int in_a_row_ = 0;
    std::optional<clock::time_point> found_;
    std::optional<size_t> sample_;
};

}  // namespace bench_sound
