#pragma once
#include "standins/voice_engine/voice_engine.h"

namespace webrtc {

class VoEAudioProcessing {
 public:
  static VoEAudioProcessing* GetInterface(VoiceEngine* voiceEngine);
  virtual int Release() = 0;

  // Noise suppression on the microphone.
  virtual int SetNsStatus(bool enable, NsModes mode = kNsUnchanged) = 0;
  // Noise suppression on a channel's received audio.
  virtual int SetRxNsStatus(int channel, bool enable, NsModes mode = kNsUnchanged) = 0;
  virtual int SetEcStatus(bool enable, EcModes mode = kEcUnchanged) = 0;
  virtual int SetAgcStatus(bool enable, AgcModes mode = kAgcUnchanged) = 0;

 protected:
  virtual ~VoEAudioProcessing() = default;
};

}  // namespace webrtc
