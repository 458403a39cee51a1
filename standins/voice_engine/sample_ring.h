#pragma once
// Samples passed from one thread to one other without a lock: the sound library's callback on one
// side, the engine's capture or playout thread on the other. Its memory is taken once, when made.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace webrtc::voe {

class sample_ring {
 public:
  explicit sample_ring(size_t capacity) : samples(capacity + 1) {}

  size_t size() const {
    const size_t w = write_at.load(std::memory_order_acquire), r = read_at.load(std::memory_order_acquire);
    return w >= r ? w - r : w + samples.size() - r;
  }
  size_t capacity() const { return samples.size() - 1; }

  // Writer's side: as many of the samples as fit; how many.
  size_t push(const int16_t* from, size_t count) {
    const size_t w = write_at.load(std::memory_order_relaxed);
    count = std::min(count, capacity() - size());
    for (size_t i = 0; i < count; ++i) samples[(w + i) % samples.size()] = from[i];
    write_at.store((w + count) % samples.size(), std::memory_order_release);
    return count;
  }

  // Reader's side: up to count samples; how many.
  size_t pop(int16_t* to, size_t count) {
    const size_t r = read_at.load(std::memory_order_relaxed);
    count = std::min(count, size());
    for (size_t i = 0; i < count; ++i) to[i] = samples[(r + i) % samples.size()];
    read_at.store((r + count) % samples.size(), std::memory_order_release);
    return count;
  }

 private:
  std::vector<int16_t> samples;  // one slot stays empty: a full ring differs from an empty one
  std::atomic<size_t> write_at{0};
  std::atomic<size_t> read_at{0};
};

}  // namespace webrtc::voe
