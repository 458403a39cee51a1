#pragma once
// A PulseAudio server of the bench's own, as a desktop session runs one: a null sink (its monitor the
// default source), reached by every process the bench starts meanwhile through ALSA's default device
// (Debian's pulseaudio and libasound2-plugins route it there). PULSE_SERVER names it for them; JACK's
// client library starts no server of its own while ALSA's devices are probed.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace bench_pulse {

using namespace std::chrono_literals;

constexpr const char* kProgram = "/usr/bin/pulseaudio";
constexpr auto kStart = 20s;

// Why a server did not come up, for the bench's error.
inline const char* not_ready_reason()
{
    return ::access(kProgram, X_OK) == 0 ? "the PulseAudio server did not start"
                                         : "pulseaudio is not installed (scripts/bootstrap installs it)";
}

class server {
public:
    server()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "orvantel_bench_pulse_XXXXXX").string();
        if (!::mkdtemp(&pattern[0])) return;
        folder_ = pattern;
        socket_ = folder_ + "/native";
        const std::vector<std::string> args = {"/usr/bin/env", "XDG_RUNTIME_DIR=" + folder_, "HOME=" + folder_, kProgram,
                                               "-n", "--daemonize=no", "--exit-idle-time=-1", "--load=module-null-sink",
                                               "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket_};
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&files, 1, (folder_ + "/pulseaudio.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&files, 1, 2);
        if (posix_spawn(&pid_, argv[0], &files, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&files);
        const auto until = std::chrono::steady_clock::now() + kStart;
        while (pid_ > 0 && !listens() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(50ms);
        if (!listens()) return;
        ::setenv("PULSE_SERVER", ("unix:" + socket_).c_str(), 1);
        ::setenv("JACK_NO_START_SERVER", "1", 1);
        ready_ = true;
    }
    ~server()
    {
        ::unsetenv("PULSE_SERVER");
        ::unsetenv("JACK_NO_START_SERVER");
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    }
    server(const server&) = delete;
    server& operator=(const server&) = delete;

    bool ready() const { return ready_; }
    pid_t pid() const { return pid_; }

private:
    bool listens() const
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socket_.c_str(), sizeof address.sun_path - 1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        return connected;
    }

    std::string folder_, socket_;
    pid_t pid_ = -1;
    bool ready_ = false;
};

}  // namespace bench_pulse
