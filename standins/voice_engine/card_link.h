#pragma once
// Where a sound card meets the call's frame clock. The clock keeps real time from the answer to the
// hang-up and runs every 10 ms frame; the card only fills the capture ring and drains the playout ring,
// at the engine's rate, whenever its own clock says. So a card that opens late, stops, or comes back
// never moves the frames: a span of time is sent once, and bursts of the card never reach the wire.
// The card's clock drifts from the system's: each ring's level is kept in a band by adding or dropping
// one sample, where the frame is quietest, in the frames that follow a window that left the band.
// The rings live in memory the sound process maps too (a memfd passed to it, no name in a folder):
// the card's side runs there, the frame clock's side here.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "standins/voice_engine/audio_device.h"
#include "standins/voice_engine/sample_ring.h"

namespace webrtc::voe {

// Keeps a ring's lowest level over each window inside a band: what it asks for, a sample at a time,
// is the difference to the band's middle. One reader of the levels.
class level_keeper {
 public:
  // Frames a window lasts: longer than a server's longest period, so the lowest level is seen.
  static constexpr int kWindowFrames = 200;
  // The band, in samples beyond what a frame needs: some slack against a late card, little delay.
  static constexpr long kLowest = kFrameSamples / 2;
  static constexpr long kHighest = 3 * kFrameSamples;

  // `slack`: the ring's level at a frame, less what the frame takes. Returns +1 (a sample to add),
  // -1 (a sample to drop) or 0.
  int next(long slack);

 private:
  bool started = false;
  int frames = 0;
  long lowest = 0;
  long owed = 0;  // samples to add (positive) or drop (negative) in the frames to come
};

class card_link {
 public:
  card_link();
  ~card_link();
  card_link(const card_link&) = delete;
  card_link& operator=(const card_link&) = delete;

  // The sound process's view of a link made by the service, from its memory's descriptor (taken,
  // closed here); null when the memory is not a link's.
  static std::unique_ptr<card_link> attach(int memory_fd);
  // The descriptor to pass to the sound process; -1 when the memory could not be made shareable.
  int memory_fd() const { return memory.fd; }

  // The card's side, from one thread of each direction.
  void captured(const int16_t* samples, size_t count);
  // How much playout waits; the card looks for it from now on, and frames are kept for it.
  size_t playout_ready();
  size_t take_playout(int16_t* to, size_t count);

  // The frame clock's side. A frame of capture, silence where the card has not delivered; whether any
  // of it came from the card.
  bool take_capture(int16_t* frame);
  void give_playout(const int16_t* frame);

  // Whether the card has delivered anything yet.
  bool delivered() const { return shared().delivered.load(std::memory_order_acquire); }
  // How many times the card has moved samples either way: still moving while the count grows.
  unsigned card_moves() const { return shared().moves.load(std::memory_order_relaxed); }

 private:
  struct header {
    sample_ring::positions capture_at, playout_at;
    std::atomic<bool> delivered{false};
    std::atomic<bool> listening{false};
    std::atomic<unsigned> moves{0};
  };
  // The mapping: a header, then the capture ring's samples, then the playout ring's.
  struct mapping {
    int fd = -1;
    void* base = nullptr;
    size_t bytes = 0;
  };
  static size_t ring_samples();
  static size_t mapping_bytes();
  explicit card_link(mapping taken);

  header& shared() const { return *static_cast<header*>(memory.base); }
  int16_t* samples(size_t ring) const;

  mapping memory;
  sample_ring capture;
  sample_ring playout;
  level_keeper capture_level;
  level_keeper playout_level;
};

// `count` samples written as `to_count` (one more or one fewer at most): the quietest sample is said
// twice or dropped.
void respace(const int16_t* from, size_t count, int16_t* to, size_t to_count);

}  // namespace webrtc::voe
