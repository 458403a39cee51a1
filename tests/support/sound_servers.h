#pragma once
// Real sound servers of the user's own for the tests and benches: a JACK server (jackd with its dummy
// driver) and a PulseAudio server with a null sink, each in a child started as a user starts it, killed,
// stopped or ended as a user would, and ended cleanly with its owner. The programs around them
// (jack_lsp, pactl) run the same way.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace sound_servers {

constexpr std::chrono::seconds kServerStart{20};
// How long the engine may take to close its card after a call.
constexpr std::chrono::seconds kCardLetsGo{10};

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

// "NAME=value" settings put in the environment.
inline void set_environment(const std::vector<std::string>& settings)
{
    for (const std::string& s : settings) {
        const size_t equals = s.find('=');
        ::setenv(s.substr(0, equals).c_str(), s.substr(equals + 1).c_str(), 1);
    }
}

// The environment with `settings` ("NAME=value") put in it.
inline std::vector<std::string> environment_with(const std::vector<std::string>& settings)
{
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) {
        const std::string kept = *entry;
        const std::string name = kept.substr(0, kept.find('=') + 1);
        const auto replaces = [&](const std::string& s) { return s.compare(0, name.size(), name) == 0; };
        if (std::none_of(settings.begin(), settings.end(), replaces)) env.push_back(kept);
    }
    env.insert(env.end(), settings.begin(), settings.end());
    return env;
}

inline std::vector<char*> c_strings(const std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (const std::string& s : strings) pointers.push_back(const_cast<char*>(s.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

// The program started with `env` added to its environment and its output in `output` (or nowhere);
// it dies with its starter, so that no server outlives a test that crashed. All is made ready before
// the fork: the starter may run threads, and the child calls only what is safe between fork and exec.
inline pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                   const std::string& output = "/dev/null")
{
    const std::vector<std::string> environment = environment_with(env);
    const std::vector<char*> argv = c_strings(args), envp = c_strings(environment);
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(in, STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(out, STDERR_FILENO);
    ::execvpe(argv[0], argv.data(), envp.data());
    ::_exit(127);
}

// Its exit status; -1 when it did not end normally.
inline int wait_for(pid_t pid)
{
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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

inline bool becomes_true(const std::function<bool()>& condition, std::chrono::milliseconds bound)
{
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// What a program printed, or empty when it failed.
inline std::string output_of(const std::vector<std::string>& args, const std::vector<std::string>& env,
                             const std::string& scratch)
{
    const bool ran = wait_for(spawn(args, env, scratch)) == 0;
    std::ifstream in(scratch);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(scratch);
    return ran ? text : "";
}

// A server its owner starts, kills or stops, and asks whether the engine's streams are on it.
class server {
public:
    server() = default;
    server(const server&) = delete;
    server& operator=(const server&) = delete;
    virtual ~server() { stop(SIGTERM); }

    // The device a call picks on it; empty: the default.
    virtual std::string device() const = 0;
    // Whether the engine's streams of both ways are open on it.
    virtual bool has_our_stream() const = 0;
    // What its clients' environment needs to reach it, as "NAME=value".
    virtual std::vector<std::string> env() const = 0;
    // Where it listens for its clients.
    virtual std::string socket() const = 0;
    // Whether it takes clients now.
    virtual bool answers() const { return listens(socket()); }

    // False too when another server listens at its socket already.
    bool start()
    {
        if (listens(socket())) return false;
        pid_ = spawn(arguments(), env(), output());
        return becomes_true([this] { return answers(); }, kServerStart);
    }
    // Sends `signal` and waits for its end; a stopped server is continued to take it.
    void stop(int signal)
    {
        if (pid_ <= 0) return;  // kill(-1) would reach every process of the user
        ::kill(pid_, signal);
        ::kill(pid_, SIGCONT);
        wait_for(pid_);
        pid_ = -1;
    }
    // SIGSTOP: it hangs, keeping its socket.
    void hang()
    {
        if (pid_ > 0) ::kill(pid_, SIGSTOP);
    }

protected:
    virtual std::vector<std::string> arguments() const = 0;
    virtual std::string output() const { return "/dev/null"; }

private:
    pid_t pid_ = -1;
};

// JACK_DEFAULT_SERVER points its clients at it. JACK keeps one table of at most eight servers for the
// whole machine, and a killed server keeps its place until one of its name starts again: each test
// case names its server alike every run, and ends it cleanly.
class jack_server final : public server {
public:
    // `dummy_options` are the dummy driver's, such as {"-p", "2048"}; its defaults are 48 kHz and
    // 1024 frames.
    explicit jack_server(std::string name, std::vector<std::string> dummy_options = {})
        : name_(std::move(name)), dummy_options_(std::move(dummy_options))
    {
    }
    static bool installed() { return on_path("jackd") && on_path("jack_lsp"); }
    static constexpr const char* kNotInstalled =
        "jackd and jack_lsp (Debian's jackd2) are not installed: scripts/bootstrap installs them";

    const std::string& name() const { return name_; }
    const std::vector<std::string>& dummy_options() const { return dummy_options_; }
    // Named after the user, as JACK names it: read in the process that starts the server.
    std::string socket() const override { return "/dev/shm/jack_" + name_ + "_" + uid() + "_0"; }
    std::string database() const { return "/dev/shm/jack_db-" + uid(); }

    std::string device() const override { return "system"; }
    std::vector<std::string> env() const override { return {"JACK_DEFAULT_SERVER=" + name_}; }
    // Its ports as jack_lsp lists them; empty when it cannot.
    std::string ports() const { return output_of({"jack_lsp", "-s", name_}, env(), database() + ".ports"); }
    bool clients_work() const { return ports().find("system:playback_1") != std::string::npos; }
    bool has_our_stream() const override
    {
        const std::string listed = ports();
        return listed.find("PortAudio:in_") != std::string::npos && listed.find("PortAudio:out_") != std::string::npos;
    }
    // Whether the engine let go of the server within a while: it closes its card on a thread of its own
    // after a call, and a server that ends while PortAudio closes a stream on it aborts the process.
    bool let_go() const
    {
        return becomes_true([this] { return ports().find("PortAudio") == std::string::npos; }, kCardLetsGo);
    }

protected:
    std::vector<std::string> arguments() const override
    {
        std::vector<std::string> args = {"jackd", "-n", name_, "-d", "dummy"};
        args.insert(args.end(), dummy_options_.begin(), dummy_options_.end());
        return args;
    }

private:
    static std::string uid() { return std::to_string(::getuid()); }

    const std::string name_;
    const std::vector<std::string> dummy_options_;
};

struct pulse_options {
    bool sine_source = false;  // a source of a steady tone beside the sink's monitor
    // The owner's folder; empty: a private one, removed at the server's end.
    std::string folder;
    // As a desktop's server shares its clients' sound; a killed one leaves its segments in /dev/shm.
    bool shared_memory = false;
};

// A null sink (its monitor a source), reached by the clients PULSE_SERVER points at it, and through
// ALSA's default device by the pulse plugin. Its runtime folder, home and socket are in `folder`.
class pulse_server final : public server {
public:
    static constexpr const char* kSineSource = "sine_input";

    explicit pulse_server(pulse_options o = {})
        : sine_source_(o.sine_source), shared_memory_(o.shared_memory), folder_(std::move(o.folder))
    {
        if (!folder_.empty()) return;
        std::string pattern = (std::filesystem::temp_directory_path() / "orvantel_pulse_XXXXXX").string();
        if (::mkdtemp(&pattern[0])) folder_ = private_folder_ = pattern;
    }
    ~pulse_server() override
    {
        stop(SIGTERM);
        std::error_code ignored;
        if (!private_folder_.empty()) std::filesystem::remove_all(private_folder_, ignored);
    }

    static bool installed() { return on_path("pulseaudio") && on_path("pactl"); }

    std::string socket() const override { return folder_ + "/pulse/native"; }
    std::string log() const { return folder_ + "/pulseaudio.log"; }

    std::string device() const override { return ""; }
    // Its clients need no cookie: they may keep a home of their own.
    std::vector<std::string> env() const override
    {
        return {"HOME=" + folder_, "XDG_RUNTIME_DIR=" + folder_, "PULSE_RUNTIME_PATH=" + folder_ + "/pulse",
                "PULSE_SERVER=unix:" + socket()};
    }
    // Listening is not enough: its modules load after its socket may take a connection.
    bool answers() const override
    {
        if (!listens(socket())) return false;
        const std::string sources = output_of({"pactl", "list", "short", "sources"}, env(), folder_ + "/pactl");
        return !sources.empty() && (!sine_source_ || sources.find(kSineSource) != std::string::npos);
    }
    bool has_our_stream() const override
    {
        return !output_of({"pactl", "list", "short", "source-outputs"}, env(), folder_ + "/pactl").empty() &&
               !output_of({"pactl", "list", "short", "sink-inputs"}, env(), folder_ + "/pactl").empty();
    }

protected:
    std::vector<std::string> arguments() const override
    {
        std::vector<std::string> args = {"pulseaudio", "-n", "--load=module-null-sink",
                                         "--load=module-native-protocol-unix auth-anonymous=1", "--daemonize=no",
                                         "--exit-idle-time=-1", "--use-pid-file=no"};
        if (sine_source_) args.push_back("--load=module-sine-source");
        if (!shared_memory_) args.push_back("--disable-shm");
        return args;
    }
    std::string output() const override { return log(); }

private:
    const bool sine_source_, shared_memory_;
    std::string folder_, private_folder_;
};

}  // namespace sound_servers
