#pragma once
// MP3 to the WAV form that the recording mixer plays: 8000 Hz, mono, 16-bit PCM behind a 44-byte
// header. Decoded with libmp3lame's decoder (loaded at run time), mixed down and resampled with speexdsp.

#include <string>

namespace quorvex {

// Whether the decoder could be loaded.
bool mp3_decoder_available();
// true when wav_path was written with at least one sample; a failure leaves no file behind.
bool lame_Mp3_to_Wav(const std::string& mp3_path, const std::string& wav_path);

}  // namespace quorvex
