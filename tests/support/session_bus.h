#pragma once
// A session bus of the test's own (dbus-daemon --session) on a socket in a private folder, so that
// what a test offers or asks on it meets no other session; ended with its owner.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace test_bus {

constexpr int kStartMs = 20000;

class private_session_bus {
public:
    private_session_bus()
    {
        std::string folder = (std::filesystem::temp_directory_path() / "orvantel_bus_XXXXXX").string();
        if (!::mkdtemp(&folder[0])) return;  // 0700: the socket is this user's alone
        folder_ = folder;
        int pipe_fds[2];
        if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(pipe_fds[1], 3);  // dup2 clears close-on-exec
            const std::string listen = "--address=unix:path=" + folder + "/bus";
            ::execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nosyslog", listen.c_str(),
                     "--print-address=3", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(pipe_fds[1]);
        address_ = read_line(pipe_fds[0]);
        ::close(pipe_fds[0]);
    }
    ~private_session_bus()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    }
    private_session_bus(const private_session_bus&) = delete;
    private_session_bus& operator=(const private_session_bus&) = delete;

    // Empty when the bus did not come up.
    const std::string& address() const { return address_; }

private:
    // The address the daemon prints once it listens; empty when it ends or stays silent first.
    static std::string read_line(int fd)
    {
        std::string line;
        pollfd p{fd, POLLIN, 0};
        char c = 0;
        while (::poll(&p, 1, kStartMs) == 1 && ::read(fd, &c, 1) == 1) {
            if (c == '\n') return line;
            line += c;
        }
        return {};
    }

    std::string folder_;
    std::string address_;
    pid_t pid_ = -1;
};

}  // namespace test_bus
