#pragma once
#include "standins/voice_engine/voice_engine.h"

namespace webrtc {

class VoEVolumeControl {
 public:
  static VoEVolumeControl* GetInterface(VoiceEngine* voiceEngine);
  virtual int Release() = 0;

  // A muted channel sends silence in place of the microphone.
  virtual int SetInputMute(int channel, bool enable) = 0;

 protected:
  virtual ~VoEVolumeControl() = default;
};

}  // namespace webrtc
