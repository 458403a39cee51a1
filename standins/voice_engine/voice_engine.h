#pragma once
// One voice engine instance: its channels, codecs and audio path. Every instance in the process
// shares one sound device (audio_device.h).

#include "standins/voice_engine/common_types.h"

namespace webrtc {

class VoiceEngine {
 public:
  static VoiceEngine* Create();
  // Deletes the engine once every interface obtained from it has been released.
  static bool Delete(VoiceEngine*& voiceEngine);

  // The trace is process-wide and off until a file is set and the filter lets lines through;
  // past its size cap the file moves to "<name>.1" and a fresh one starts.
  static int SetTraceFilter(unsigned int filter);
  static int SetTraceFile(const char* fileNameUTF8, bool addFileCounter = false);
  static int SetTraceCallback(TraceCallback* callback);

 protected:
  VoiceEngine() = default;
  virtual ~VoiceEngine() = default;
};

}  // namespace webrtc
