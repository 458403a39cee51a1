/*
 * Opens the file itself to get a close-on-exec descriptor and puts a standard stream on top of it.
 */
#include "platform/file_streams.h"

#include <fcntl.h>

namespace platform {
namespace {

constexpr mode_t kNewFileMode = 0666;  // less the umask, as any new file

}  // namespace

input_file::input_file(const std::string& path)
    : std::istream(nullptr), buffer_(::open(path.c_str(), O_RDONLY | O_CLOEXEC), std::ios::in | std::ios::binary)
{
    // The base is constructed before buffer_, so the buffer is attached here. rdbuf also clears
    // the stream's state, so failbit must be set after it.
    rdbuf(&buffer_);
    if (!buffer_.is_open()) setstate(std::ios::failbit);
}

output_file::output_file(const std::string& path, mode how)
    : std::ostream(nullptr),
      buffer_(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (how == append ? O_APPEND : O_TRUNC), kNewFileMode),
              std::ios::out | std::ios::binary | (how == append ? std::ios::app : std::ios::openmode{}))
{
    rdbuf(&buffer_);
    if (!buffer_.is_open()) setstate(std::ios::failbit);
}

}  // namespace platform
