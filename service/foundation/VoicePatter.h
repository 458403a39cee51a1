#pragma once
// The media code's speech-script player, one for the process, made on first use and released at exit.

#include <memory>
#include <string>

namespace quorvex {

class VoicePatter {
public:
    // The player; the first call makes it, with its log folder under the service's log folder.
    static std::shared_ptr<VoicePatter> Instance();

    explicit VoicePatter(std::string log_dir) : log_dir_(std::move(log_dir)) {}
    const std::string& log_dir() const { return log_dir_; }

private:
    std::string log_dir_;
};

}  // namespace quorvex
