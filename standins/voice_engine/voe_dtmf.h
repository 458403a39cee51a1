#pragma once
#include "standins/voice_engine/voice_engine.h"

namespace webrtc {

class VoEDtmf {
 public:
  static VoEDtmf* GetInterface(VoiceEngine* voiceEngine);
  virtual int Release() = 0;

  virtual int SetSendTelephoneEventPayloadType(int channel, unsigned char type) = 0;
  // Events 0-9, 10 = '*', 11 = '#'. Only in-band tones are generated: outOfBand = true is refused.
  virtual int SendTelephoneEvent(int channel, int eventCode, bool outOfBand = true, int lengthMs = 160,
                                 int attenuationDb = 10) = 0;

 protected:
  virtual ~VoEDtmf() = default;
};

}  // namespace webrtc
