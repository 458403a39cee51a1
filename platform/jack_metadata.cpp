#include "platform/jack_metadata.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <thread>

namespace platform {
namespace {

namespace fs = std::filesystem;

constexpr std::chrono::milliseconds kLockPoll{50};

// A name the JACK server gives its sockets (jack_<server>_<uid>_<n>, whatever the server's name).
bool named_as_servers(const std::string& name, const std::string& uid)
{
    const size_t digits = name.find_last_not_of("0123456789");
    if (name.rfind("jack_", 0) != 0 || digits == std::string::npos || digits + 1 == name.size()) return false;
    const std::string owner = "_" + uid + "_";
    return digits + 1 >= owner.size() && name.compare(digits + 1 - owner.size(), owner.size(), owner) == 0;
}

// A connection to a socket of the user's at path, or -1. `listens` says whether something takes
// connections there (a full queue takes none now, but listens). A name alone may be a dead server's
// leftover or another user's file: `why` says what is there, when something is.
int connect_own(const fs::path& path, uid_t uid, bool& listens, std::string& why)
{
    listens = false;
    struct stat st;
    sockaddr_un address{};
    const std::string name = path.string();
    if (::lstat(name.c_str(), &st) != 0) return -1;
    if (!S_ISSOCK(st.st_mode) || st.st_uid != uid || name.size() >= sizeof address.sun_path) {
        why = name + " is not a socket of this user's";
        return -1;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        why = std::string("no socket to reach ") + name + ": " + std::strerror(errno);
        return -1;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        listens = true;
        return fd;
    }
    listens = errno == EAGAIN;
    why = name + (listens ? " takes no more connections" : " takes no connection: " + std::string(std::strerror(errno)));
    ::close(fd);
    return -1;
}

bool listens_at(const fs::path& path, uid_t uid)
{
    bool listens = false;
    std::string ignored;
    const int fd = connect_own(path, uid, listens, ignored);
    if (fd >= 0) ::close(fd);
    return listens;
}

// The client library's first request on a new connection (jackd2's, its wire since 1.9.11: type, size,
// then the fields): whether a client of this name may open, asked without opening one. A jackd2
// server answers it at once, with a result or with an error of its own.
struct [[gnu::packed]] client_check_request {
    int32_t type = 22;  // ClientCheck
    int32_t size = sizeof(client_check_request) - 2 * sizeof(int32_t);
    char name[65] = "orvantel_probe";
    int32_t protocol = 9;
    int32_t options = 1;  // JackNoStartServer
    uint64_t uuid = 0;
    int32_t open = 0;
};
static_assert(sizeof(client_check_request) == 93, "the request's size on the wire");

// Its answer: a result, the name, a status. The server writes it in parts, and one whose connection
// was closed before it wrote all of it logs the broken pipe: the whole answer is read first.
struct [[gnu::packed]] client_check_reply {
    int32_t result;
    char name[65];
    int32_t status;
};
static_assert(sizeof(client_check_reply) == 73, "the reply's size on the wire");

// Whether what listens on the connected socket answers the request within the bound: its first byte
// does. The rest of the answer is then read, within the same bound, before the caller closes.
bool answers_within(int fd, std::chrono::milliseconds bound)
{
    const client_check_request request;
    if (::send(fd, &request, sizeof request, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof request)) return false;
    const auto deadline = std::chrono::steady_clock::now() + bound;
    char reply[sizeof(client_check_reply)];
    size_t got = 0;
    while (got < sizeof reply) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd ready{fd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(std::max<int64_t>(left.count(), 0)));
        if (polled < 0 && errno == EINTR) continue;
        if (polled <= 0) break;
        const ssize_t n = ::recv(fd, reply + got, sizeof reply - got, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) break;  // closed by the server, or an error: what came is the answer
        got += static_cast<size_t>(n);
    }
    return got > 0;
}

bool jack_server_runs(const fs::path& shared_memory, uid_t uid)
{
    const std::string id = std::to_string(uid);
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(shared_memory, error)) {
        if (named_as_servers(entry.path().filename().string(), id) && listens_at(entry.path(), uid)) return true;
    }
    return false;
}

// The lock file when it is a regular file of the user's, else -1 with the reason. Opened without
// waiting (a FIFO in its place would hold the open) and not through a link.
int open_own_file(const std::string& path, std::string& reason)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        reason = path + " cannot be opened: " + std::strerror(errno);
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) return fd;
    ::close(fd);
    reason = path + " is not a regular file of this user's";
    return -1;
}

bool lock_within(int fd, int kind, std::chrono::steady_clock::duration longest)
{
    const auto deadline = std::chrono::steady_clock::now() + longest;
    while (::flock(fd, kind | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(kLockPoll);
    }
    return true;
}

}  // namespace

bool own_jack_server_answers(const std::string& shared_memory, const std::string& server, std::string* why)
{
    const uid_t uid = ::getuid();
    const fs::path socket = fs::path(shared_memory) / ("jack_" + server + "_" + std::to_string(uid) + "_0");
    bool listens = false;
    std::string reason;
    const int fd = connect_own(socket, uid, listens, reason);
    const bool answered = fd >= 0 && answers_within(fd, kJackServerAnswerWithin);
    if (fd >= 0) ::close(fd);
    if (fd >= 0 && !answered)
        reason = socket.string() + " takes connections but does not answer within " +
                 std::to_string(kJackServerAnswerWithin.count()) + " s (a stopped server?)";
    if (why) *why = reason;
    return answered;
}

bool jack_database_is_private(const std::string& shared_memory)
{
    const uid_t uid = ::getuid();
    const fs::path database = fs::path(shared_memory) / ("jack_db-" + std::to_string(uid));
    struct stat st;
    if (::lstat(database.c_str(), &st) != 0) return errno == ENOENT;
    return S_ISDIR(st.st_mode) && st.st_uid == uid && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

jack_metadata_lock::jack_metadata_lock(const std::string& shared_memory)
{
    const uid_t uid = ::getuid();  // the client library names the database after the real user
    const fs::path database = fs::path(shared_memory) / ("jack_db-" + std::to_string(uid));
    const std::string lock_file = database.string() + ".lock";
    fd_ = open_own_file(lock_file, unguarded_);
    if (fd_ < 0) return;
    // Alone, the start may clear a database no server uses; then it opens it beside other starts.
    if (lock_within(fd_, LOCK_EX, kLongestWait)) {
        if (!jack_server_runs(shared_memory, uid)) {
            std::error_code ignored;
            fs::remove_all(database, ignored);
        }
        // Not atomic: another start may clear in between, before this one has opened anything.
        if (lock_within(fd_, LOCK_SH, kLongestWait)) return;
        unguarded_ = lock_file + " could not be shared after clearing the database";
    } else if (::flock(fd_, LOCK_SH | LOCK_NB) == 0) {
        // Other starts have held it that long: open the database as it is, beside them, and keep
        // later starts from clearing it under this one. The start has waited its while already.
        unguarded_ = lock_file + " is held for longer than " + std::to_string(kLongestWait.count()) +
                     " s: the database is not cleared";
        return;
    } else {
        unguarded_ = lock_file + " is held for longer than " + std::to_string(kLongestWait.count()) + " s";
    }
    ::close(fd_);
    fd_ = -1;
}

jack_metadata_lock::~jack_metadata_lock()
{
    if (fd_ >= 0) ::close(fd_);  // and with it the lock
}

}  // namespace platform
