#pragma once
// Work done as another user of the machine, in a child process, and a folder every user can write
// (as /dev/shm and /tmp are) where such users meet. Only root can become another user: as anyone else
// the children stay the test's user.

#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

#include <csignal>
#include <cstdlib>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace test_users {

constexpr uid_t kOtherUser = 65534;  // nobody
constexpr int kChildFailed = 120;

inline bool can_be_another_user() { return ::geteuid() == 0; }

// The user a test's "other user" runs as: `as_root` (a user of the test's own, when tests that may run
// beside it must not meet it) when the test runs as root, else the test's own user.
inline uid_t other_user(uid_t as_root = kOtherUser) { return can_be_another_user() ? as_root : ::geteuid(); }

// Starts body in a child that runs as uid (when the test may become it); its value is the child's
// exit status. The child ends on its own after `alarm_seconds` when it hangs.
inline pid_t start_as(uid_t uid, const std::function<int()>& body, unsigned alarm_seconds = 60)
{
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    ::alarm(alarm_seconds);
    if (uid != ::geteuid() && (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0))
        ::_exit(kChildFailed);
    ::_exit(body());
}

// The child's exit status; -1 when it was killed (its alarm: it hung) or did not end normally.
inline int finish(pid_t pid)
{
    int status = 0;
    if (pid <= 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline void stop(pid_t pid)
{
    if (pid <= 0) return;  // kill(-1) would reach every process of the user
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// A scratch folder that every user may write and only a file's owner may remove from.
class shared_folder {
public:
    shared_folder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "orvantel_shared_XXXXXX").string();
        if (::mkdtemp(&pattern[0]) && ::chmod(pattern.c_str(), 01777) == 0) path_ = pattern;
    }
    ~shared_folder()
    {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    shared_folder(const shared_folder&) = delete;
    shared_folder& operator=(const shared_folder&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace test_users
