#pragma once
// Types shared by the voice engine's interfaces and the code that drives it.

#include <cstddef>
#include <cstdint>

namespace webrtc {

// One entry of the engine's codec table; pacsize counts samples per packet.
struct CodecInst {
  int pltype;
  char plname[32];
  int plfreq;
  int pacsize;
  int channels;
  int rate;
};

// Where an engine channel hands its packets; the engine calls it on its capture thread.
class Transport {
 public:
  virtual int SendPacket(int channel, const void* data, size_t len) = 0;
  virtual int SendRTCPPacket(int channel, const void* data, size_t len) = 0;
  // Whether a packet made now would go anywhere; a channel encodes nothing while it is false.
  virtual bool HasDestination() const { return true; }
  virtual ~Transport() = default;
};

enum NsModes { kNsUnchanged = 0, kNsDefault, kNsConference, kNsLowSuppression, kNsModerateSuppression,
               kNsHighSuppression, kNsVeryHighSuppression };
enum EcModes { kEcUnchanged = 0, kEcDefault, kEcConference, kEcAec, kEcAecm };
enum AgcModes { kAgcUnchanged = 0, kAgcDefault, kAgcAdaptiveAnalog, kAgcAdaptiveDigital, kAgcFixedDigital };

enum FileFormats { kFileFormatWavFile = 1 };

enum StereoChannel { kStereoLeft = 0, kStereoRight, kStereoBoth };

// The points of the audio path where an external processor sees 10 ms frames.
enum ProcessingTypes {
  kPlaybackPerChannel = 0,      // a channel's received audio before playout
  kRecordingPerChannel = 2,     // a channel's outgoing audio before encoding
  kRecordingPreprocessing = 4,  // the microphone before any channel
};

// Reception figures computed from the received RTP (no RTCP is exchanged).
struct CallStatistics {
  unsigned short fractionLost;  // 0..255, since the previous reading
  unsigned int cumulativeLost;  // packets expected but never received
  size_t bytesReceived;         // RTP payload bytes
  int packetsReceived;
};

enum TraceLevel {
  kTraceNone = 0x0000,
  kTraceStateInfo = 0x0001,
  kTraceWarning = 0x0002,
  kTraceError = 0x0004,
  kTraceApiCall = 0x0010,
  kTraceInfo = 0x1000,
  kTraceAll = 0xffff,
};

class TraceCallback {
 public:
  virtual void Print(TraceLevel level, const char* message, int length) = 0;
  virtual ~TraceCallback() = default;
};

}  // namespace webrtc
