#include "platform/jack_metadata.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace platform {
namespace {

// A running JACK server's sockets are named jack_<server>_<uid>_<n>, whatever the server's name.
bool jack_server_runs(const std::filesystem::path& shared_memory, const std::string& uid)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(shared_memory, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("jack_", 0) == 0 && name.find("_" + uid + "_") != std::string::npos) return true;
    }
    return false;
}

}  // namespace

jack_metadata_lock::jack_metadata_lock(const std::string& shared_memory)
{
    const std::string uid = std::to_string(::getuid());
    const std::filesystem::path database = std::filesystem::path(shared_memory) / ("jack_db-" + uid);
    // A lock file no one may open (another user's) leaves the start unguarded, as it always was.
    fd_ = ::open((database.string() + ".lock").c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ >= 0) {
        while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    if (jack_server_runs(shared_memory, uid)) return;
    std::error_code ignored;
    std::filesystem::remove_all(database, ignored);
}

jack_metadata_lock::~jack_metadata_lock()
{
    if (fd_ >= 0) ::close(fd_);  // and with it the lock
}

}  // namespace platform
