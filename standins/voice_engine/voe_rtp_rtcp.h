#pragma once
#include "standins/voice_engine/voice_engine.h"

namespace webrtc {

class VoERTP_RTCP {
 public:
  static VoERTP_RTCP* GetInterface(VoiceEngine* voiceEngine);
  virtual int Release() = 0;

  // Kept for callers; the statistics are computed from received RTP whatever the status.
  virtual int SetRTCPStatus(int channel, bool enable) = 0;
  virtual int GetRTCPStatistics(int channel, CallStatistics& stats) = 0;

 protected:
  virtual ~VoERTP_RTCP() = default;
};

}  // namespace webrtc
