#pragma once
// The sound process's side: the sound library and its card, driven by the service over the control
// channel (sound_messages.h). Everything the library loads (ALSA's plug-ins, libjack, libpulse) lives
// here, so that a library that aborts, crashes or hangs takes only this process with it.

namespace webrtc::voe {

// Starts the library, lists its devices to the service, then opens and closes the card as asked until
// the channel ends; then ends the process at once, the library not ended (ending it after its server
// went away may abort) and nothing of it undone: the process's end frees what it held.
[[noreturn]] void run_sound_process(int channel);

}  // namespace webrtc::voe
