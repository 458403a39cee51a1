#pragma once
// Where a finished mixed recording goes to be turned into MP3. The converter installs itself here;
// without one the WAV file stays as it is.

#include <memory>
#include <string>

namespace quorvex {

class recording_converter {
public:
    virtual ~recording_converter() = default;
    virtual void convert(const std::string& wav_path) = 0;
};

void set_recording_converter(std::shared_ptr<recording_converter> converter);
std::shared_ptr<recording_converter> current_recording_converter();

}  // namespace quorvex
