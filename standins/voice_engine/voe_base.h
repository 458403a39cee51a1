#pragma once
#include "standins/voice_engine/voice_engine.h"

namespace webrtc {

class AudioDeviceModule;
class AudioProcessing;

class VoEBase {
 public:
  static VoEBase* GetInterface(VoiceEngine* voiceEngine);
  // Returns the references left on this interface.
  virtual int Release() = 0;

  // The engine brings its own device and processing: both arguments must be null.
  virtual int Init(AudioDeviceModule* external_adm = nullptr, AudioProcessing* audioproc = nullptr) = 0;
  virtual int Terminate() = 0;

  // Channel numbers count from 0 in creation order.
  virtual int CreateChannel() = 0;
  virtual int DeleteChannel(int channel) = 0;

  virtual int StartReceive(int channel) = 0;
  virtual int StopReceive(int channel) = 0;
  virtual int StartPlayout(int channel) = 0;
  virtual int StopPlayout(int channel) = 0;
  virtual int StartSend(int channel) = 0;
  virtual int StopSend(int channel) = 0;

 protected:
  virtual ~VoEBase() = default;
};

}  // namespace webrtc
