/*
 * Finds the 16-byte transport key and keeps one copy for the process. init_transport_key picks the
 * path, loads into a local key and only then stores it under the setting's mutex;
 * process_transport_key copies it out under the same mutex, so a reader cannot see half a key.
 * Before a successful init, readers get the built-in default, and a copy taken earlier does not
 * follow a later init.
 */
#include "service/foundation/public/TransportKey.h"

#include "service/foundation/Logging.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvex {
namespace {

constexpr const char* kKeyFileVariable = "ORVANTEL_TRANSPORT_KEY_FILE";
constexpr const char* kKeyFileName = "transport.key";

struct key_setting {
    std::mutex mutex;
    transport_key key = default_transport_key();
};

// Made on first use, so that objects built before main still find the default.
key_setting& setting()
{
    static key_setting s;
    return s;
}

bool refuse(const std::string& path, const char* why)
{
    LOG_ERROR << "transport key file " << path << " refused: " << why;
    return false;
}

// Reads the whole file into key; the file is checked through its open descriptor.
bool read_key(int fd, const std::string& path, transport_key& key)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0) return refuse(path, std::strerror(errno));
    if (!S_ISREG(st.st_mode)) return refuse(path, "not a regular file");
    // Any group or other bit refuses the file: 0640 fails on 0040, while 0600 and 0400 pass.
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) return refuse(path, "others may access it, it must be mode 0600");
    // The size must match to the byte, so a key followed by a newline, 17 bytes, is refused.
    if (st.st_size != static_cast<off_t>(key.size())) return refuse(path, "it must hold exactly 16 bytes");

    // Filled apart from key, so that a read failing halfway leaves the caller's key unchanged.
    transport_key read_bytes{};
    size_t got = 0;
    while (got < read_bytes.size()) {
        const ssize_t n = ::read(fd, read_bytes.data() + got, read_bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        // A read of 0 means the file became shorter after the size check; it fails too.
        if (n <= 0) return refuse(path, "it could not be read whole");
        got += static_cast<size_t>(n);
    }
    key = read_bytes;
    return true;
}

}  // namespace

transport_key default_transport_key()
{
    return {'O', 'r', 'v', 'a', 'n', 't', 'e', 'l', '-', 'U', 'D', 'P', '-', 'k', 'e', 'y'};
}

std::string transport_key_file(const std::string& data_folder)
{
    const char* override_path = std::getenv(kKeyFileVariable);
    if (override_path && *override_path) return override_path;
    return data_folder + "/" + kKeyFileName;
}

bool load_transport_key(const std::string& path, transport_key& key)
{
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO; read_key then
    // refuses it as not regular.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // Only a missing file falls back to the default. A key file that exists but cannot be
        // opened fails the load, so the default does not silently take its place.
        if (errno != ENOENT) return refuse(path, std::strerror(errno));
        LOG_INFO << "no transport key file " << path << ", the built-in key is used";
        key = default_transport_key();
        return true;
    }
    const bool ok = read_key(fd, path, key);
    ::close(fd);
    if (ok) LOG_INFO << "transport key read from " << path;
    return ok;
}

bool init_transport_key(const std::string& data_folder)
{
    transport_key key{};
    if (!load_transport_key(transport_key_file(data_folder), key)) return false;
    key_setting& s = setting();
    const std::lock_guard<std::mutex> lock(s.mutex);
    s.key = key;
    return true;
}

transport_key process_transport_key()
{
    key_setting& s = setting();
    const std::lock_guard<std::mutex> lock(s.mutex);
    return s.key;
}

}  // namespace quorvex
