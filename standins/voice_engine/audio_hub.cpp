/*
 * Shares one sound backend among the attached engines, opening it when an engine attaches and none
 * is running, and stopping it when the last one detaches. device_lock guards the backend and its
 * settings, engines_lock the list that the audio ticks walk. Where both are needed, device_lock is
 * taken first. The ticks take only engines_lock, and the backend is started and stopped without
 * holding it, so a tick arriving meanwhile is not blocked by that lock.
 */
#include "standins/voice_engine/audio_hub.h"

#include <algorithm>

#include "standins/voice_engine/engine.h"
#include "standins/voice_engine/file_player.h"
#include "standins/voice_engine/trace.h"

namespace webrtc::voe {

audio_hub& audio_hub::instance() {
  // Never deleted, so code that runs during static destruction can still use the hub.
  static audio_hub* hub = new audio_hub;
  return *hub;
}

void choose_audio_device(device_choice choice) { audio_hub::instance().choose(choice); }

void audio_hub::prepare() {
  std::lock_guard<std::mutex> device(device_lock);
  backend_locked();
}

void audio_hub::use_card_factory(card_factory factory) {
  std::lock_guard<std::mutex> device(device_lock);
  make_card = std::move(factory);
}

device_backend& audio_hub::backend_locked() {
  // Made on first use and kept until choose() drops it, so a factory set later applies only to the
  // next card backend.
  if (!backend) {
    if (choice == device_choice::virtual_device)
      backend = make_virtual_backend();
    else
      backend = make_card_backend(make_card ? make_card : card_factory([](std::function<void()> stalled) {
        return make_process_card(std::move(stalled));
      }), choice == device_choice::sound_card);
  }
  return *backend;
}

void audio_hub::restart_locked() {
  // With nothing running, the stored names simply wait for the next start.
  if (!running) return;
  if (!backend_locked().restart(capture_device, playout_device))
    trace(kTraceError, "the sound device could not be opened again");
}

void audio_hub::attach(engine* e) {
  std::lock_guard<std::mutex> device(device_lock);
  {
    std::lock_guard<std::mutex> hold(engines_lock);
    // Listed before the device starts, so the first tick already reaches this engine. If the start
    // fails the engine stays listed, and the next attach tries again.
    engines.push_back(e);
  }
  if (running) return;
  auto& b = backend_locked();
  running = b.start(capture_device, playout_device);
  if (!running) trace(kTraceError, "the sound device could not be opened");
  delay_ms = b.echo_delay_ms();
}

void audio_hub::detach(engine* e) {
  std::lock_guard<std::mutex> device(device_lock);
  bool last;
  {
    std::lock_guard<std::mutex> hold(engines_lock);
    // A tick holds engines_lock for its whole walk, so once this erase is done no tick is still
    // inside the engine or will call it again.
    engines.erase(std::remove(engines.begin(), engines.end(), e), engines.end());
    last = engines.empty();
  }
  if (last && running) {
    backend->stop();
    running = false;
  }
}

std::vector<std::string> audio_hub::capture_names() {
  std::lock_guard<std::mutex> device(device_lock);
  return backend_locked().capture_names();
}

std::vector<std::string> audio_hub::playout_names() {
  std::lock_guard<std::mutex> device(device_lock);
  return backend_locked().playout_names();
}

bool audio_hub::select_capture(int index) {
  std::lock_guard<std::mutex> device(device_lock);
  return select_locked(index, &device_backend::capture_names, capture_device);
}

bool audio_hub::select_playout(int index) {
  std::lock_guard<std::mutex> device(device_lock);
  return select_locked(index, &device_backend::playout_names, playout_device);
}

// The device is kept by name: a list made again (a device plugged in) may move its index.
bool audio_hub::select_locked(int index, name_list names, std::string& selected) {
  std::string name;
  if (index != kDefaultAudioDevice) {
    // The list is fetched only to check an explicit index, as the default needs none.
    const auto listed = (backend_locked().*names)();
    if (index < 0 || static_cast<size_t>(index) >= listed.size()) return false;
    name = listed[static_cast<size_t>(index)];
  }
  // Choosing the current device again leaves the audio uninterrupted.
  if (name == selected) return true;
  selected = name;
  restart_locked();
  return true;
}

void audio_hub::choose(device_choice c) {
  std::lock_guard<std::mutex> device(device_lock);
  if (c == choice && backend) return;
  if (running) backend->stop();
  // running keeps its value while the backend is replaced, which is how the code below knows to
  // open the new one. The device names are cleared because they were picked from the old backend's
  // lists.
  backend.reset();
  choice = c;
  capture_device.clear();
  playout_device.clear();
  if (running) {
    auto& b = backend_locked();
    running = b.start(capture_device, playout_device);
    delay_ms = b.echo_delay_ms();
  }
}

void audio_hub::sending_started() {
  std::lock_guard<std::mutex> device(device_lock);
  if (running) backend->sending_started();
}

void audio_hub::capture_tick(const int16_t* frame) {
  std::lock_guard<std::mutex> hold(engines_lock);
  // Called under engines_lock, so an engine must not attach or detach from here: the mutex is not
  // recursive and would deadlock.
  for (engine* e : engines) e->capture(frame, delay_ms);
}

void audio_hub::playout_tick(int16_t* frame) {
  // The sum is 32 bits wide and narrowed only after the last engine: 30000 + 20000 - 25000 ends at
  // 25000, though the partial sum of 50000 would not fit in 16 bits. With no engines the frame is
  // silence.
  int32_t mix[kFrameSamples] = {};
  {
    std::lock_guard<std::mutex> hold(engines_lock);
    for (engine* e : engines) e->playout(mix);
  }
  for (int i = 0; i < kFrameSamples; ++i) frame[i] = saturate(mix[i]);
}

}  // namespace webrtc::voe
