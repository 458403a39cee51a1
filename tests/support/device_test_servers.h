#pragma once
// Sound servers a test starts for itself, as a user starts them: a JACK server of a name of its own
// (jackd's dummy driver) and a PulseAudio server in the test's runtime folder (null sinks), each
// ended with the test. Programs that are not installed make the test skip.

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace sound_servers {

constexpr std::chrono::seconds kServerStart{20};

inline bool on_path(const std::string& program)
{
    const char* path = std::getenv("PATH");
    const std::string folders = path ? path : "/usr/bin:/bin";
    for (size_t start = 0; start <= folders.size();) {
        const size_t end = std::min(folders.find(':', start), folders.size());
        if (::access((folders.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// The program started with its output in `output`; it dies with the test.
inline pid_t spawn(const std::vector<std::string>& args, const std::string& output = "/dev/null")
{
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(out, STDERR_FILENO);
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
}

inline void end(pid_t pid)
{
    if (pid <= 0) return;  // kill(-1) would reach every process of the user
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
}

inline bool listens(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

inline bool wait_listening(const std::string& path)
{
    const auto until = std::chrono::steady_clock::now() + kServerStart;
    while (!listens(path) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return listens(path);
}

// jackd -d dummy at 48 kHz, 1024 frames, under `name`; the caller makes it JACK's default.
class jack_server {
public:
    explicit jack_server(std::string name) : name_(std::move(name))
    {
        if (!listens(socket())) pid_ = spawn({"jackd", "-n", name_, "-d", "dummy", "-r", "48000", "-p", "1024"});
    }
    ~jack_server() { end(pid_); }
    jack_server(const jack_server&) = delete;
    jack_server& operator=(const jack_server&) = delete;

    static bool installed() { return on_path("jackd") && on_path("jack_lsp"); }
    bool ready() const { return pid_ > 0 && wait_listening(socket()); }
    const std::string& name() const { return name_; }

private:
    std::string socket() const { return "/dev/shm/jack_" + name_ + "_" + std::to_string(::getuid()) + "_0"; }

    std::string name_;
    pid_t pid_ = -1;
};

// pulseaudio with a null sink (its monitor a source) and a sine source, for the user whose
// XDG_RUNTIME_DIR is `runtime` (which the caller sets, with HOME, for the clients).
class pulse_server {
public:
    explicit pulse_server(const std::string& runtime) : socket_(runtime + "/pulse/native")
    {
        pid_ = spawn({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--load=module-null-sink",
                      "--load=module-sine-source", "--load=module-native-protocol-unix"},
                     runtime + "/pulseaudio.log");
    }
    ~pulse_server() { end(pid_); }
    pulse_server(const pulse_server&) = delete;
    pulse_server& operator=(const pulse_server&) = delete;

    static bool installed() { return on_path("pulseaudio") && on_path("pactl"); }
    bool ready() const { return wait_listening(socket_); }
    static constexpr const char* kSineSource = "sine_input";

private:
    std::string socket_;
    pid_t pid_ = -1;
};

}  // namespace sound_servers
