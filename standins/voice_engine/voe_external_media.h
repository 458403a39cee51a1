#pragma once
#include "standins/voice_engine/voice_engine.h"

namespace webrtc {

// Sees every 10 ms frame of the registered points, in place: type 4 and 2 on the capture
// thread, type 0 on the playout thread. Samples are 8 kHz mono.
class VoEMediaProcess {
 public:
  virtual void Process(int channel, ProcessingTypes type, int16_t audio10ms[], int length, int samplingFreq,
                       bool isStereo) = 0;
  virtual ~VoEMediaProcess() = default;
};

class VoEExternalMedia {
 public:
  static VoEExternalMedia* GetInterface(VoiceEngine* voiceEngine);
  virtual int Release() = 0;

  // One processor per (channel, type); the processor must outlive its registration.
  // Type 4 is a property of the microphone, so the channel only names the registration.
  virtual int RegisterExternalMediaProcessing(int channel, ProcessingTypes type, VoEMediaProcess& processObject) = 0;
  virtual int DeRegisterExternalMediaProcessing(int channel, ProcessingTypes type) = 0;

 protected:
  virtual ~VoEExternalMedia() = default;
};

}  // namespace webrtc
