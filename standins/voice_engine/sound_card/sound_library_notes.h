#pragma once
// The sound libraries (ALSA, JACK, reached through PortAudio) write notes to standard error while they
// look for cards; on a machine without one they fill a terminal. These start PortAudio with those
// notes sent to the log instead.

#include <string>

namespace webrtc::voe {

// Pa_Initialize under JACK's metadata lock, one start at a time, the notes left on standard error;
// `unguarded` says why the lock was not held, when it was not. Its result.
int initialize_portaudio(std::string& unguarded);
// Pa_Initialize with the libraries' notes as INFO lines of the log; its result.
int initialize_portaudio_into_log();
// Pa_Terminate for a start above. Both keep PortAudio's start count under one lock: the call sounds'
// player and the voice engine's device start and end it from different threads.
void terminate_portaudio();

}  // namespace webrtc::voe
