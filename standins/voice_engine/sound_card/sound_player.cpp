#include "standins/voice_engine/sound_card/sound_player.h"

#include <portaudio.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>

#include "service/foundation/Logging.h"
#include "standins/voice_engine/sound_messages.h"

namespace webrtc::voe {

namespace {

namespace msg = sound_messages;

// How often the player looks whether its sound was stopped or has ended.
constexpr int kStopCheckMs = 20;

// Where the device's callback is in a sound; read and moved only on the library's thread.
struct playing {
  const sound_to_play& sound;
  size_t at = 0;  // samples
};

// Copies the sound into the device's buffer (a callback: nothing allocated, no lock), silence after
// its end; the stream completes then, unless it loops.
int on_playout(const void*, void* out, unsigned long frames, const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags,
               void* data) {
  auto& p = *static_cast<playing*>(data);
  auto* samples = static_cast<int16_t*>(out);
  const size_t wanted = frames * static_cast<size_t>(p.sound.channels);
  const size_t length = p.sound.count;
  size_t given = 0;
  while (given < wanted && (p.at < length || p.sound.loop)) {
    if (p.at == length) p.at = 0;
    const size_t count = std::min(wanted - given, length - p.at);
    std::copy_n(p.sound.samples + p.at, count, samples + given);
    given += count;
    p.at += count;
  }
  std::fill(samples + given, samples + wanted, int16_t{0});
  return given < wanted ? paComplete : paContinue;
}

// PortAudio's JACK back-end names the ports of every stream of the process alike (out_0, ...): a
// sound opened there beside the voice engine's playout fails to register its port, and PortAudio
// then aborts the process. Sounds are not played on a JACK device.
bool default_output_is_jack() {
  const PaDeviceInfo* info = Pa_GetDeviceInfo(Pa_GetDefaultOutputDevice());
  const PaHostApiInfo* api = info ? Pa_GetHostApiInfo(info->hostApi) : nullptr;
  return api && api->type == paJACK;
}

// Whether the service asked for a stop within the check's time; the process ends with the channel.
bool stop_asked(int channel) {
  pollfd p{channel, POLLIN, 0};
  if (::poll(&p, 1, kStopCheckMs) <= 0) return false;
  msg::message m;
  if (!msg::receive(channel, m)) ::_exit(0);
  return m[0] == msg::kStop;
}

}  // namespace

void play_sound(const sound_to_play& sound, int channel) {
  if (default_output_is_jack()) {
    LOG_WARN << "sound output unavailable: the default output is a JACK device";
    return;
  }
  PaStream* stream = nullptr;
  playing position{sound};
  const PaError opened = Pa_OpenDefaultStream(&stream, 0, sound.channels, paInt16, sound.rate,
                                              paFramesPerBufferUnspecified, on_playout, &position);
  if (opened != paNoError || Pa_StartStream(stream) != paNoError) {
    LOG_WARN << "sound output unavailable: " << Pa_GetErrorText(opened);
    if (stream) Pa_CloseStream(stream);
    return;
  }
  bool stopped = false;
  while (!stopped && Pa_IsStreamActive(stream) == 1) stopped = stop_asked(channel);
  if (stopped) Pa_AbortStream(stream);
  else Pa_StopStream(stream);
  Pa_CloseStream(stream);
}

}  // namespace webrtc::voe
