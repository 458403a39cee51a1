#pragma once
// Samples passed from one thread to one other without a lock: the sound library's callback on one
// side, the engine's capture or playout thread on the other. Its memory is taken once, when made, or
// given to it (memory shared with the sound process, whose thread is then the other side).

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace webrtc::voe {

class sample_ring {
 public:
  // Where each side is; lives beside the samples when they are shared.
  struct positions {
    std::atomic<size_t> write_at{0};
    std::atomic<size_t> read_at{0};
  };
  static_assert(std::atomic<size_t>::is_always_lock_free, "a ring shared between processes needs lock-free positions");

  explicit sample_ring(size_t capacity) : own_samples(capacity + 1), at(&own_at), samples(own_samples.data()), slots(capacity + 1) {}
  // Over memory of `slots(capacity)` samples that another process may use as the other side.
  sample_ring(positions& shared_at, int16_t* shared_samples, size_t capacity)
      : at(&shared_at), samples(shared_samples), slots(capacity + 1) {}
  sample_ring(const sample_ring&) = delete;
  sample_ring& operator=(const sample_ring&) = delete;

  static constexpr size_t slots_for(size_t capacity) { return capacity + 1; }

  size_t size() const {
    const size_t w = written(std::memory_order_acquire), r = read(std::memory_order_acquire);
    return w >= r ? w - r : w + slots - r;
  }
  size_t capacity() const { return slots - 1; }

  // Writer's side: as many of the samples as fit; how many.
  size_t push(const int16_t* from, size_t count) {
    const size_t w = written(std::memory_order_relaxed);
    count = std::min(count, capacity() - size());
    for (size_t i = 0; i < count; ++i) samples[(w + i) % slots] = from[i];
    at->write_at.store((w + count) % slots, std::memory_order_release);
    return count;
  }

  // Reader's side: up to count samples; how many.
  size_t pop(int16_t* to, size_t count) {
    const size_t r = read(std::memory_order_relaxed);
    count = std::min(count, size());
    for (size_t i = 0; i < count; ++i) to[i] = samples[(r + i) % slots];
    at->read_at.store((r + count) % slots, std::memory_order_release);
    return count;
  }

 private:
  // Kept inside the ring whatever the other side wrote: a sound process that went wrong can give
  // silence or noise, never a read or write outside the samples.
  size_t written(std::memory_order order) const { return at->write_at.load(order) % slots; }
  size_t read(std::memory_order order) const { return at->read_at.load(order) % slots; }

  std::vector<int16_t> own_samples;  // one slot stays empty: a full ring differs from an empty one
  positions own_at;
  positions* const at;
  int16_t* const samples;
  const size_t slots;
};

}  // namespace webrtc::voe
