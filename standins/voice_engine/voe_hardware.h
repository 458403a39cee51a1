#pragma once
#include "standins/voice_engine/voice_engine.h"

namespace webrtc {

// The device is process-wide: a selection made through any engine applies to all of them.
class VoEHardware {
 public:
  static VoEHardware* GetInterface(VoiceEngine* voiceEngine);
  virtual int Release() = 0;

  virtual int GetNumOfRecordingDevices(int& devices) = 0;
  virtual int GetNumOfPlayoutDevices(int& devices) = 0;
  // Names are UTF-8, cut to fit 128 bytes with their NUL; strGuidUTF8 may be null.
  virtual int GetRecordingDeviceName(int index, char strNameUTF8[128], char strGuidUTF8[128]) = 0;
  virtual int GetPlayoutDeviceName(int index, char strNameUTF8[128], char strGuidUTF8[128]) = 0;
  // index -2 selects the system's default device.
  virtual int SetRecordingDevice(int index, StereoChannel recordingChannel = kStereoBoth) = 0;
  virtual int SetPlayoutDevice(int index) = 0;
  // How many times the sound device failed a call since the process started: it would not open, or
  // stopped calling back (its sound server ended, say). The calls went on without it.
  virtual int GetSoundDeviceFailures(int& failures) = 0;
  // Since the process started: of those failures, the devices that ran and then stopped; the times a
  // device that failed a call came back in it; the calls that found no sound device at all.
  virtual int GetSoundDeviceEvents(int& stops, int& returns, int& missing) = 0;

 protected:
  virtual ~VoEHardware() = default;
};

constexpr int kDefaultAudioDevice = -2;

}  // namespace webrtc
