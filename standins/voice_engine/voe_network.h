#pragma once
#include "standins/voice_engine/voice_engine.h"

namespace webrtc {

class VoENetwork {
 public:
  static VoENetwork* GetInterface(VoiceEngine* voiceEngine);
  virtual int Release() = 0;

  // The transport must outlive its registration.
  virtual int RegisterExternalTransport(int channel, Transport& transport) = 0;
  virtual int DeRegisterExternalTransport(int channel) = 0;
  // Safe from any thread; malformed packets are dropped with -1.
  virtual int ReceivedRTPPacket(int channel, const void* data, size_t length) = 0;

 protected:
  virtual ~VoENetwork() = default;
};

}  // namespace webrtc
