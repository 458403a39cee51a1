#pragma once
#include "standins/voice_engine/voice_engine.h"

namespace webrtc {

// Entries of the engine's codec table that callers take by number.
enum CodecEntry {
  kCodecEntryIsac = 0,   // refused: no implementation is available
  kCodecEntryL16 = 3,    // linear 16-bit PCM at 8 kHz, for WAV recordings only
  kCodecEntryPcma = 10,  // G.711 A-law, PT 8
  kCodecEntryIlbc = 13,  // iLBC 30 ms, 50 bytes, PT 102
  kCodecEntryG729 = 16,  // G.729 Annex A, PT 18, 60 ms packets
};

class VoECodec {
 public:
  static VoECodec* GetInterface(VoiceEngine* voiceEngine);
  virtual int Release() = 0;

  // -1 for an index the table does not hold.
  virtual int GetCodec(int index, CodecInst& codec) = 0;
  // -1 when the codec is unknown, not available here, or its packet size is not a whole number of
  // frames that fits one packet.
  virtual int SetSendCodec(int channel, const CodecInst& codec) = 0;
  // Silence suppression is not offered: enabling it is refused.
  virtual int SetVADStatus(int channel, bool enable) = 0;

 protected:
  virtual ~VoECodec() = default;
};

}  // namespace webrtc
