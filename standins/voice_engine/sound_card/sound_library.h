#pragma once
// The sound library's start and end, for the voice engine's device and the call sounds' player alike.
// PortAudio's JACK back-end aborts the process when the library ends after its server went away, so
// once a device was lost or a stream left behind the library is never ended again: the process keeps
// its start until it exits.

namespace webrtc::voe {

// PortAudio started, its notes sent to the log; false when it would not start.
bool start_sound_library();
// Ends a start above, unless ending it could abort the process.
void end_sound_library();
// A device stopped calling back, or a stream was left behind: the library stays started from now on.
void sound_library_lost();
// Whether a JACK device may be opened: its back-end aborts the process opening one after its server
// went away, and keeps its client of the server it first joined. False once the library was lost,
// or that server ended or was started again.
bool jack_devices_usable();

}  // namespace webrtc::voe
