/*
 * Owns the channels and runs the capture and playout passes over them, 10 ms at a time, once init
 * has attached the engine to the audio hub. One lock covers settings and both passes; table_lock
 * covers just the channel table, so packets and statistics need not wait for a pass to end. Code
 * that changes the table holds both, taking lock first.
 */
#include "standins/voice_engine/engine.h"

#include <algorithm>

#include "standins/voice_engine/audio_hub.h"
#include "standins/voice_engine/trace.h"

namespace webrtc::voe {

engine::engine() = default;

engine::~engine() { terminate(); }

// The flag is set under the lock before attaching, so a repeated call returns 0 without attaching
// twice.
int engine::init() {
  {
    std::lock_guard<std::mutex> hold(lock);
    if (initialised) return 0;
    initialised = true;
  }
  audio_hub::instance().attach(this);
  trace(kTraceStateInfo, "engine %p initialised", static_cast<void*>(this));
  return 0;
}

// The lock is released before detaching: a running tick needs it in capture and playout, so
// waiting for that tick while holding it would deadlock. Repeated calls return 0, which lets the
// destructor call this unconditionally.
int engine::terminate() {
  {
    std::lock_guard<std::mutex> hold(lock);
    if (!initialised) return 0;
    initialised = false;
  }
  // Detaching waits for a running tick, so no tick sees the channels go.
  audio_hub::instance().detach(this);
  std::lock_guard<std::mutex> hold(lock);
  std::lock_guard<std::mutex> table(table_lock);
  channels.clear();
  return 0;
}

int engine::create_channel() {
  std::lock_guard<std::mutex> hold(lock);
  if (!initialised) {
    trace(kTraceError, "CreateChannel before Init");
    return -1;
  }
  std::lock_guard<std::mutex> table(table_lock);
  // The lowest freed number is reused: with 0, 1 and 2 made and 1 deleted, the next is 1. With no
  // free slot, find returns the end and the number equals the table's size.
  auto free_slot = std::find(channels.begin(), channels.end(), nullptr);
  int number = static_cast<int>(free_slot - channels.begin());
  if (number >= kMaxChannels) {
    trace(kTraceError, "CreateChannel: all %d channels in use", kMaxChannels);
    return -1;
  }
  auto c = std::make_shared<channel>(number);
  if (free_slot == channels.end())
    channels.push_back(std::move(c));
  else
    *free_slot = std::move(c);
  return number;
}

int engine::delete_channel(int number) {
  std::lock_guard<std::mutex> hold(lock);
  if (!find(number)) return no_channel(number, "DeleteChannel");
  std::lock_guard<std::mutex> table(table_lock);
  // The slot is emptied, not erased, so the other channels keep their numbers. A thread still
  // delivering a packet holds its own reference, and the channel lives until it is done.
  channels[static_cast<size_t>(number)].reset();
  return 0;
}

// Null for a number out of range and for an emptied slot. The pointer owns nothing, so use it only
// while holding the lock, which keeps the channel from being deleted.
channel* engine::find(int number) {
  if (number < 0 || static_cast<size_t>(number) >= channels.size()) return nullptr;
  return channels[static_cast<size_t>(number)].get();
}

int engine::no_channel(int number, const char* operation) {
  trace(kTraceError, "%s: no channel %d", operation, number);
  return -1;
}

int engine::received_packet(int number, const void* data, size_t length) {
  std::shared_ptr<channel> c;
  {
    // The table is locked just long enough to copy the shared pointer; the packet is then handled
    // without either engine lock.
    std::lock_guard<std::mutex> table(table_lock);
    if (number >= 0 && static_cast<size_t>(number) < channels.size()) c = channels[static_cast<size_t>(number)];
  }
  if (!c || !c->receiving) return -1;
  return c->receiver->on_packet(static_cast<const uint8_t*>(data), length);
}

int engine::statistics(int number, CallStatistics& stats) {
  std::shared_ptr<channel> c;
  {
    std::lock_guard<std::mutex> table(table_lock);
    if (number >= 0 && static_cast<size_t>(number) < channels.size()) c = channels[static_cast<size_t>(number)];
  }
  if (!c) return no_channel(number, "GetRTCPStatistics");
  stats = c->receiver->statistics();
  return 0;
}

void engine::capture(const int16_t* frame, int delay_ms) {
  std::lock_guard<std::mutex> hold(lock);
  bool any_sending = std::any_of(channels.begin(), channels.end(), [](const auto& c) { return c && c->sending; });
  // With no channel sending, the pre-processing callbacks and the near-end processing are skipped
  // too.
  if (!any_sending) return;

  int16_t microphone[kFrameSamples];
  std::copy_n(frame, kFrameSamples, microphone);
  // The microphone is one per engine: each registration of the pre-processing point sees it once.
  for (const auto& c : channels) {
    if (!c) continue;
    if (auto* p = c->processors[processing_slot(kRecordingPreprocessing)])
      p->Process(c->number, kRecordingPreprocessing, microphone, kFrameSamples, kSampleRate, false);
  }
  // Runs once per frame, after the external pre-processing and before the channels, so all sending
  // channels start from the same processed microphone.
  near_end.process(microphone, delay_ms);
  for (const auto& c : channels)
    if (c && c->sending) c->send_frame(microphone);
}

void engine::playout(int32_t* mix) {
  std::lock_guard<std::mutex> hold(lock);
  // Channels are summed in 32 bits, so two samples of 30000 make 60000 without overflow before
  // being saturated to 16 bits.
  int32_t own[kFrameSamples] = {};
  for (const auto& c : channels) {
    if (!c) continue;
    int16_t frame[kFrameSamples];
    if (!c->playing) {
      if (c->receiving) c->receiver->next_frame(frame);  // keeps the buffer moving, unheard
      continue;
    }
    c->playout_frame(frame);
    for (int i = 0; i < kFrameSamples; ++i) own[i] += frame[i];
  }
  int16_t heard[kFrameSamples];
  for (int i = 0; i < kFrameSamples; ++i) {
    heard[i] = saturate(own[i]);
    // Added, not assigned, so whatever the caller's mix already holds is kept.
    mix[i] += heard[i];
  }
  // The far end is this engine's own saturated sum, without anything else in the mix.
  near_end.analyze_far_end(heard);
}

}  // namespace webrtc::voe
