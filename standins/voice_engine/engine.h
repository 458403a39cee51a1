#pragma once
// The engine behind the public interfaces: its channels, the microphone processing shared by
// them, and the audio ticks the shared device drives.

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "standins/voice_engine/audio_processor.h"
#include "standins/voice_engine/channel.h"
#include "standins/voice_engine/voe_base.h"

namespace webrtc::voe {

constexpr int kMaxChannels = 32;

class engine : public VoiceEngine {
 public:
  engine();
  ~engine() override;

  // Interfaces handed out and not yet released; Delete waits for none.
  std::atomic<int> references{0};

  int init();
  int terminate();
  int create_channel();
  int delete_channel(int number);

  // Runs f on the channel under the engine lock; -1 (and a trace line) when there is no such channel.
  template <class F>
  int with_channel(int number, const char* operation, F f) {
    std::lock_guard<std::mutex> hold(lock);
    channel* c = find(number);
    if (!c) return no_channel(number, operation);
    return f(*c);
  }
  template <class F>
  int with_engine(F f) {
    std::lock_guard<std::mutex> hold(lock);
    return f(*this);
  }

  int received_packet(int number, const void* data, size_t length);
  int statistics(int number, CallStatistics& stats);

  audio_processor near_end;  // echo, noise and gain on the microphone

  // Device ticks.
  void capture(const int16_t* frame, int delay_ms);
  void playout(int32_t* mix);

 private:
  channel* find(int number);
  static int no_channel(int number, const char* operation);

  std::mutex lock;
  bool initialised = false;
  // Changed under both locks; packet delivery takes only table_lock, so it never waits for a tick.
  std::mutex table_lock;
  std::vector<std::shared_ptr<channel>> channels;
};

}  // namespace webrtc::voe
