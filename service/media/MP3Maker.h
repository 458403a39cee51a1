#pragma once
// Turns a finished mixed recording into MP3 through the encoder library and deletes the WAV, but
// only once the MP3 is complete and not empty; without the library recordings stay WAV files.

#include "service/media/lame_encoder.h"
#include "service/media/recording_converter.h"

#include <memory>
#include <mutex>
#include <string>

namespace quorvex {

class MP3Maker : public recording_converter {
public:
    static constexpr long kSkippedBytes = 960;  // the head of the WAV, not encoded
    static constexpr size_t kBlockBytes = 960;

    // Loads the encoder library (by its usual name unless one is given).
    MP3Maker();
    explicit MP3Maker(std::shared_ptr<const lame_library> library);
    ~MP3Maker() override;

    // Converts wav_path; it is cleared once the MP3 replaced the WAV, or when there is no encoder.
    void convert();
    void convert(const std::string& path) override;
    bool has_encoder() const { return library_ != nullptr; }

    std::string wav_path;

private:
    void convert_locked();
    bool encode_file(ex_lame& encoder, std::FILE* wav);

    std::mutex lock_;
    std::shared_ptr<const lame_library> library_;
};

}  // namespace quorvex
