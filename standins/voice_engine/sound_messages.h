#pragma once
// The control channel between the service and its sound process: a socketpair of sequenced packets,
// one message a packet. A message is a few words separated by NUL bytes, the first saying what it is;
// an open carries the card link's memory as a descriptor beside it.

#include <string>
#include <vector>

namespace webrtc::voe::sound_messages {

using message = std::vector<std::string>;

// The program beside the service's own that runs the sound library, and the descriptor it finds
// its end of the channel at.
constexpr const char* kProgram = "Quorvex_sound";
constexpr int kChannelFd = 3;

// Service to sound process.
constexpr const char* kOpen = "open";    // capture device, playout device (names; empty: the default)
constexpr const char* kClose = "close";
// A call sound on the default output: rate, channels, "1" to loop it; its 16-bit samples in a memfd
// beside. Answered by kPlayed when it ended or was stopped.
constexpr const char* kPlay = "play";
constexpr const char* kStop = "stop";
// Sound process to service.
constexpr const char* kListing = "listing";  // count of capture devices, their names, then the playout devices'
constexpr const char* kOpened = "opened";    // "1" or "0", the card's delay in ms
constexpr const char* kClosed = "closed";
constexpr const char* kStalled = "stalled";  // the open card stopped calling back
constexpr const char* kLog = "log";          // a finished log line
constexpr const char* kPlayed = "played";

// Sends one message, with `fd` beside it when not -1. False when the other end is gone.
bool send(int channel, const message& m, int fd = -1);
// Waits for one message; `fd`, when given, gets a descriptor that came beside it (-1: none) and owns
// it. False at the channel's end or on an error.
bool receive(int channel, message& m, int* fd = nullptr);

}  // namespace webrtc::voe::sound_messages
