#pragma once
// The process-wide sound device and the engines attached to it: each capture frame goes to every
// engine, and every engine's playout is mixed into one frame.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "standins/voice_engine/audio_device.h"
#include "standins/voice_engine/voe_hardware.h"

namespace webrtc::voe {

class engine;

// A source of capture ticks and a sink of playout ticks.
class device_backend {
 public:
  virtual ~device_backend() = default;
  virtual std::vector<std::string> capture_names() = 0;
  virtual std::vector<std::string> playout_names() = 0;
  // Indexes into the name lists, or kDefaultAudioDevice.
  virtual bool start(int capture_index, int playout_index) = 0;
  virtual void stop() = 0;
  // A channel began to send: a device that can may start its next period at once.
  virtual void sending_started() {}
  // Time from playing a frame to hearing it back in the microphone.
  virtual int echo_delay_ms() const = 0;
};

class audio_hub {
 public:
  static audio_hub& instance();

  void attach(engine* e);
  void detach(engine* e);

  std::vector<std::string> capture_names();
  std::vector<std::string> playout_names();
  // False for an index the device list does not hold.
  bool select_capture(int index);
  bool select_playout(int index);
  void choose(device_choice choice);
  void sending_started();

  // Called by the running backend, each from its own thread.
  void capture_tick(const int16_t* frame);
  void playout_tick(int16_t* frame);

 private:
  using name_list = std::vector<std::string> (device_backend::*)();

  device_backend& backend_locked();
  void restart_locked();
  // Moves `selected` to a valid index, restarting the device when it changes.
  bool select_locked(int index, name_list names, int& selected);

  std::mutex device_lock;  // backend choice, selection, start and stop
  device_choice choice = device_choice::automatic;
  std::unique_ptr<device_backend> backend;
  bool running = false;
  int capture_index = kDefaultAudioDevice;
  int playout_index = kDefaultAudioDevice;

  std::mutex engines_lock;  // held through each tick
  std::vector<engine*> engines;
  std::atomic<int> delay_ms{0};
};

// Backends.
std::unique_ptr<device_backend> make_portaudio_backend();  // null when there is no sound card
std::unique_ptr<device_backend> make_virtual_backend();

}  // namespace webrtc::voe
