#include "platform/jack_metadata.h"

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

void remove_unused_jack_metadata(const std::string& shared_memory)
{
    const std::string uid = std::to_string(::getuid());
    if (jack_server_runs(shared_memory, uid)) return;
    std::error_code ignored;  // another start may be removing it too
    std::filesystem::remove_all(std::filesystem::path(shared_memory) / ("jack_db-" + uid), ignored);
}

}  // namespace platform
