#pragma once
// The process-wide sound device and the engines attached to it: each capture frame goes to every
// engine, and every engine's playout is mixed into one frame.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "standins/voice_engine/audio_device.h"
#include "standins/voice_engine/voe_hardware.h"

namespace webrtc::voe {

class card_link;
class engine;

// A source of capture ticks and a sink of playout ticks.
class device_backend {
 public:
  virtual ~device_backend() = default;
  virtual std::vector<std::string> capture_names() = 0;
  virtual std::vector<std::string> playout_names() = 0;
  // Devices by name; an empty name is the system's default.
  virtual bool start(const std::string& capture, const std::string& playout) = 0;
  virtual void stop() = 0;
  // Another device chosen while running: by default a stop and a start.
  virtual bool restart(const std::string& capture, const std::string& playout) {
    stop();
    return start(capture, playout);
  }
  // A channel began to send: a device that can may start its next period at once.
  virtual void sending_started() {}
  // A sound card: where its samples go from its next start on (the call's frame clock takes them).
  virtual void connect(std::shared_ptr<card_link>) {}
  // Time from playing a frame to hearing it back in the microphone.
  virtual int echo_delay_ms() const = 0;
};

// Makes the sound card's backend, on the device thread, its devices listed afresh; null when there is
// no card. `stalled` is called once when the running card stops calling back.
using card_factory = std::function<std::unique_ptr<device_backend>(std::function<void()> stalled)>;

class audio_hub {
 public:
  // Never destroyed: a device thread left inside the sound library may still use it at exit.
  static audio_hub& instance();

  // Starts the sound library and lists its devices now, on the device thread, so that the first
  // call finds them ready.
  void prepare();
  // Tests: the sound card is made by `factory` from the next choice of a device on.
  void use_card_factory(card_factory factory);
  // Times the sound device failed a call (it would not open, or stopped calling back), since the
  // process started.
  int device_failures() const { return failures; }
  void device_failed() { ++failures; }
  // Of those, the times a running device stopped; and the times a device failing a call came back in it.
  int device_stops() const { return stops; }
  void device_stopped() { ++stops; }
  int device_returns() const { return returns; }
  void device_back() { ++returns; }
  // Calls that found no sound device at all, and went on with the virtual device's silence.
  int device_missing() const { return missing; }
  void no_device() { ++missing; }
  // The card's own delay, once it runs.
  void set_echo_delay(int ms) { delay_ms = ms; }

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

  audio_hub() = default;
  device_backend& backend_locked();
  void restart_locked();
  // Moves `selected` to the device at a valid index, restarting the device when it changes.
  bool select_locked(int index, name_list names, std::string& selected);

  std::mutex device_lock;  // backend choice, selection, start and stop
  device_choice choice = device_choice::automatic;
  card_factory make_card;
  std::unique_ptr<device_backend> backend;
  bool running = false;
  std::string capture_device;  // empty: the default
  std::string playout_device;

  std::mutex engines_lock;  // held through each tick
  std::vector<engine*> engines;
  std::atomic<int> delay_ms{0};
  std::atomic<int> failures{0};
  std::atomic<int> stops{0};
  std::atomic<int> returns{0};
  std::atomic<int> missing{0};
};

// Backends.
// PortAudio's card, with the library started; the sound process's own (null: no card).
std::unique_ptr<device_backend> make_portaudio_backend(std::function<void()> stalled);
// The card in a sound process of its own: `program`, else Quorvex_sound beside this program (null: no
// card, or the process could not be started or listed nothing).
std::unique_ptr<device_backend> make_process_card(const std::string& program, std::function<void()> stalled);
std::unique_ptr<device_backend> make_process_card(std::function<void()> stalled);
std::unique_ptr<device_backend> make_virtual_backend();
// The virtual device's clock takes its capture from and gives its playout to `link` while one is set
// (null: its own source and speaker again).
void use_card_link(std::shared_ptr<card_link> link);
// The sound card behind a device thread that makes every call into the sound library, so that no
// caller waits for it; the virtual device's real-time clock stands in while the card opens, when it
// stops, and when there is none (`card_chosen`: a missing card is worth a warning).
std::unique_ptr<device_backend> make_card_backend(card_factory factory, bool card_chosen);

}  // namespace webrtc::voe
