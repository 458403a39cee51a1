#pragma once
#include "standins/voice_engine/voice_engine.h"

namespace webrtc {

// Obtained and released by callers; it offers nothing else.
class VoEVideoSync {
 public:
  static VoEVideoSync* GetInterface(VoiceEngine* voiceEngine);
  virtual int Release() = 0;

 protected:
  virtual ~VoEVideoSync() = default;
};

}  // namespace webrtc
