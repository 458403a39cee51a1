#include "standins/voice_engine/card_link.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <new>

#include "standins/voice_engine/device_period.h"

namespace webrtc::voe {

namespace {
constexpr long kMiddle = (level_keeper::kLowest + level_keeper::kHighest) / 2;
// Past this the ring is trimmed at once rather than a sample a frame: a card's burst, however long
// its period, stays below it; a frame clock held up for a second does not.
constexpr size_t kCaptureBound = kLongestDevicePeriod + 4 * kFrameSamples;
// The card takes its playout a frame or so at a time: more than this waiting means it has not begun,
// or has stopped, and the newest frames give way rather than add delay.
constexpr size_t kPlayoutBound = level_keeper::kHighest + 2 * kFrameSamples;
}  // namespace

int level_keeper::next(long slack) {
  if (!started) {
    started = true;
    lowest = slack;
  }
  lowest = std::min(lowest, slack);
  if (++frames == kWindowFrames) {
    if (lowest < kLowest || lowest > kHighest) owed = std::clamp(kMiddle - lowest, -long{kWindowFrames}, long{kWindowFrames});
    frames = 0;
    lowest = slack;
  }
  if (owed == 0) return 0;
  const int step = owed > 0 ? 1 : -1;
  owed -= step;
  return step;
}

void respace(const int16_t* from, size_t count, int16_t* to, size_t to_count) {
  if (count == to_count) {
    std::copy_n(from, count, to);
    return;
  }
  // The quietest sample is the one said twice, or the one dropped.
  const size_t quiet = static_cast<size_t>(
      std::min_element(from, from + count, [](int16_t a, int16_t b) { return std::abs(a) < std::abs(b); }) - from);
  if (to_count > count) {
    std::copy_n(from, quiet + 1, to);
    std::copy(from + quiet, from + count, to + quiet + 1);
  } else {
    std::copy_n(from, quiet, to);
    std::copy(from + quiet + 1, from + count, to + quiet);
  }
}

namespace {
// Shared mappings of their own: a memfd that only a descriptor reaches, else anonymous memory that
// stays in this process. Null base when neither can be had.
void* map_shared(int fd, size_t bytes) {
  void* base = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | (fd < 0 ? MAP_ANONYMOUS : 0), fd, 0);
  return base == MAP_FAILED ? nullptr : base;
}
}  // namespace

size_t card_link::ring_samples() { return device_ring_samples(kSampleRate); }

size_t card_link::mapping_bytes() {
  return sizeof(header) + 2 * sample_ring::slots_for(ring_samples()) * sizeof(int16_t);
}

int16_t* card_link::samples(size_t ring) const {
  return reinterpret_cast<int16_t*>(static_cast<char*>(memory.base) + sizeof(header)) +
         ring * sample_ring::slots_for(ring_samples());
}

card_link::card_link(mapping taken)
    : memory(taken),
      capture(shared().capture_at, samples(0), ring_samples()),
      playout(shared().playout_at, samples(1), ring_samples()) {}

card_link::card_link() : card_link([] {
  mapping m;
  m.bytes = mapping_bytes();
  m.fd = ::memfd_create("card_link", MFD_CLOEXEC);
  if (m.fd >= 0 && ::ftruncate(m.fd, static_cast<off_t>(m.bytes)) != 0) {
    ::close(m.fd);
    m.fd = -1;
  }
  m.base = map_shared(m.fd, m.bytes);
  if (!m.base) throw std::bad_alloc();
  new (m.base) header;
  return m;
}()) {}

card_link::~card_link() {
  ::munmap(memory.base, memory.bytes);
  if (memory.fd >= 0) ::close(memory.fd);
}

std::unique_ptr<card_link> card_link::attach(int memory_fd) {
  mapping m;
  m.bytes = mapping_bytes();
  struct stat about {};
  if (::fstat(memory_fd, &about) == 0 && static_cast<size_t>(about.st_size) == m.bytes) m.base = map_shared(memory_fd, m.bytes);
  ::close(memory_fd);
  if (!m.base) return nullptr;
  return std::unique_ptr<card_link>(new card_link(m));
}

void card_link::captured(const int16_t* samples, size_t count) {
  capture.push(samples, count);
  shared().delivered.store(true, std::memory_order_release);
  shared().moves.fetch_add(1, std::memory_order_relaxed);
}

size_t card_link::playout_ready() {
  shared().listening.store(true, std::memory_order_relaxed);
  return playout.size();
}

size_t card_link::take_playout(int16_t* to, size_t count) {
  shared().moves.fetch_add(1, std::memory_order_relaxed);
  return playout.pop(to, count);
}

bool card_link::take_capture(int16_t* frame) {
  std::fill_n(frame, kFrameSamples, int16_t{0});
  if (!delivered()) return false;
  int16_t trimmed[kFrameSamples];
  while (capture.size() > kCaptureBound) capture.pop(trimmed, std::min<size_t>(kFrameSamples, capture.size() - kCaptureBound));
  const size_t level = capture.size();
  const size_t wanted = static_cast<size_t>(kFrameSamples - capture_level.next(static_cast<long>(level) - kFrameSamples));
  int16_t samples[kFrameSamples + 1];
  const size_t got = capture.pop(samples, wanted);
  // Short: what came, then silence (the ring is empty, so the delay grows by the gap and no more).
  if (got < wanted) std::copy_n(samples, got, frame);
  else respace(samples, got, frame, kFrameSamples);
  return got > 0;
}

void card_link::give_playout(const int16_t* frame) {
  if (!shared().listening.load(std::memory_order_relaxed)) return;  // the card has not begun: no old voice is kept for it
  const size_t level = playout.size();
  if (level > kPlayoutBound) return;
  // The card takes whole frames: less than one waiting is what it could not take yet.
  const size_t count =
      static_cast<size_t>(kFrameSamples + playout_level.next(static_cast<long>(level) - kFrameSamples));
  int16_t samples[kFrameSamples + 1];
  respace(frame, kFrameSamples, samples, count);
  playout.push(samples, count);
}

}  // namespace webrtc::voe
