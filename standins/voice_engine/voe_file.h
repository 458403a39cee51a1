#pragma once
#include "standins/voice_engine/voice_engine.h"

namespace webrtc {

// Files are WAV: played files are PCM 16-bit (any rate, mono or stereo, read whole when play
// starts); recordings are 8 kHz 16-bit PCM, codec entry kCodecEntryL16 (other codecs are refused).
class VoEFile {
 public:
  static VoEFile* GetInterface(VoiceEngine* voiceEngine);
  virtual int Release() = 0;

  // Mixes the file into what the agent hears on this channel.
  virtual int StartPlayingFileLocally(int channel, const char* fileNameUTF8, bool loop = false,
                                      FileFormats format = kFileFormatWavFile, float volumeScaling = 1.0f,
                                      int startPointMs = 0, int stopPointMs = 0) = 0;
  virtual int StopPlayingFileLocally(int channel) = 0;

  // Sends the file on this channel, mixed with the microphone or in its place.
  virtual int StartPlayingFileAsMicrophone(int channel, const char* fileNameUTF8, bool loop = false,
                                           bool mixWithMicrophone = false,
                                           FileFormats format = kFileFormatWavFile,
                                           float volumeScaling = 1.0f) = 0;
  virtual int StopPlayingFileAsMicrophone(int channel) = 0;

  // Records what the channel plays out. maxSizeBytes -1 means no limit.
  virtual int StartRecordingPlayout(int channel, const char* fileNameUTF8, CodecInst* compression = nullptr,
                                    int maxSizeBytes = -1) = 0;
  virtual int StopRecordingPlayout(int channel) = 0;

  // Records what the channel sends, after processing and before encoding.
  virtual int StartRecordingSentAudio(int channel, const char* fileNameUTF8, CodecInst* compression = nullptr,
                                      int maxSizeBytes = -1) = 0;
  virtual int StopRecordingSentAudio(int channel) = 0;

 protected:
  virtual ~VoEFile() = default;
};

}  // namespace webrtc
