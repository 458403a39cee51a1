#pragma once
// Real sound servers of the user's own for the tests and benches: a JACK server (jackd with its dummy
// driver), a PulseAudio server with null sinks and PipeWire's pulse server, each in children started as
// a user starts them, killed, stopped or ended as a user would, and ended cleanly with their owner. The
// programs around them (jack_lsp, pactl, pacat, parec) run the same way. Every wait is bounded.

#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cmath>
#include <cstdint>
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
// A server given a signal that has not ended by then is killed.
constexpr std::chrono::seconds kServerEnds{5};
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
                   const std::string& output = "/dev/null", const std::string& input = "/dev/null")
{
    const std::vector<std::string> environment = environment_with(env);
    const std::vector<char*> argv = c_strings(args), envp = c_strings(environment);
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int in = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(in, STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(out, STDERR_FILENO);
    ::execvpe(argv[0], argv.data(), envp.data());
    ::_exit(127);
}

// Sends `signal` (continuing a stopped child, so that it takes it) and reaps the child; one that has not
// ended within `bound` is killed.
inline void end_child(pid_t pid, int signal, std::chrono::milliseconds bound = kServerEnds)
{
    if (pid <= 0) return;  // kill(-1) would reach every process of the user
    ::kill(pid, signal);
    ::kill(pid, SIGCONT);
    const auto end = std::chrono::steady_clock::now() + bound;
    while (::waitpid(pid, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= end) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// A folder the user alone owns and may write: a folder given by someone else, or one others may
// write, may hold their sockets and files under the names a server uses.
inline bool private_folder(const std::string& path)
{
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// A new folder of the user's own in the temporary folder; empty when it cannot be made.
inline std::string make_private_folder(const std::string& prefix)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "_XXXXXX")).string();
    return ::mkdtemp(&pattern[0]) ? pattern : "";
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

// The child's exit status once it ended within `bound`; -1 when it did not end normally, or hung and
// was killed.
inline int status_within(pid_t pid, std::chrono::milliseconds bound = kServerStart)
{
    int status = 0;
    if (!becomes_true([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, bound)) {
        end_child(pid, SIGKILL);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline bool runs(const std::vector<std::string>& args, const std::vector<std::string>& env)
{
    return status_within(spawn(args, env)) == 0;
}

// What a program printed, or empty when it failed.
inline std::string output_of(const std::vector<std::string>& args, const std::vector<std::string>& env,
                             const std::string& scratch)
{
    const bool ran = status_within(spawn(args, env, scratch)) == 0;
    std::ifstream in(scratch);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(scratch);
    return ran ? text : "";
}

// A server its owner starts, kills, stops and continues, and asks whether the engine's streams are on
// it. A server may be several processes (its `programs`), each given the signals; its helpers (a bus,
// a client feeding it) only end with it.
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
        if (!launch() || !becomes_true([this] { return answers(); }, kServerStart) || !prepare()) return false;
        started_ = std::chrono::steady_clock::now();
        return true;
    }
    // Sends `signal` to its programs and waits for their end (a stopped one is continued to take it);
    // then ends its helpers.
    void stop(int signal)
    {
        for (auto pid = pids_.rbegin(); pid != pids_.rend(); ++pid) end_child(*pid, signal);
        for (auto pid = helpers_.rbegin(); pid != helpers_.rend(); ++pid) end_child(*pid, SIGTERM);
        pids_.clear();
        helpers_.clear();
    }
    // SIGSTOP: it hangs, keeping its socket.
    void hang() { signal_all(SIGSTOP); }
    void resume() { signal_all(SIGCONT); }
    bool running() const { return !pids_.empty(); }
    std::chrono::steady_clock::time_point started() const { return started_; }

protected:
    // One program's arguments: the server, when it is one process.
    virtual std::vector<std::string> arguments() const = 0;
    virtual std::string output() const { return "/dev/null"; }
    // Starts its programs; the server answers within kServerStart after.
    virtual bool launch()
    {
        run(arguments());
        return true;
    }
    // What the server needs once it answers (its sinks, a client feeding it).
    virtual bool prepare() { return true; }

    void run(const std::vector<std::string>& program) { pids_.push_back(spawn(program, env(), output())); }
    void run_helper(const std::vector<std::string>& program, const std::string& input = "/dev/null",
                    const std::vector<std::string>& with = {})
    {
        helpers_.push_back(spawn(program, with.empty() ? env() : with, "/dev/null", input));
    }

private:
    void signal_all(int signal)
    {
        for (const pid_t pid : pids_)
            if (pid > 0) ::kill(pid, signal);
    }

    std::vector<pid_t> pids_, helpers_;
    std::chrono::steady_clock::time_point started_{};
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
    ~jack_server() override { stop(SIGTERM); }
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

// What a pulse server's default source (the microphone a call opens) is.
enum class microphone {
    idle_monitor,  // the speaker's monitor: silence unless something plays
    fed_tone,      // a null sink's monitor, a client playing a steady tone into the sink
};

struct pulse_options {
    bool sine_source = false;  // a source of a steady tone beside the sink's monitor
    // The owner's folder; empty: a private one, removed at the server's end.
    std::string folder;
    // As a desktop's server shares its clients' sound; a killed one leaves its segments in /dev/shm.
    bool shared_memory = false;
    // With microphone::fed_tone, its tone and the latency its client asks: at 740 ms a null sink's
    // monitor delivers in blocks that long.
    microphone mic = microphone::idle_monitor;
    int mic_hz = 1000;
    int mic_latency_ms = 20;
};

// What a pulse server (PulseAudio's own or PipeWire's) shares: its runtime folder and home in the
// owner's private folder, a null sink "speaker" as the default sink, the microphone as asked, and what
// reached the speaker recorded from its monitor.
class pulse_protocol : public server {
public:
    static constexpr const char* kSpeaker = "speaker";
    static constexpr const char* kMicrophoneSink = "microphone";
    static constexpr int kRecordRate = 8000;

    explicit pulse_protocol(pulse_options o)
        : options_(std::move(o)), folder_(options_.folder)
    {
        if (folder_.empty()) folder_ = private_folder_ = make_private_folder("orvantel_pulse");
    }
    ~pulse_protocol() override
    {
        stop(SIGTERM);
        std::error_code ignored;
        if (!private_folder_.empty()) std::filesystem::remove_all(private_folder_, ignored);
    }

    const std::string& folder() const { return folder_; }
    std::string socket() const override { return folder_ + "/pulse/native"; }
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
        const std::string sources = pactl({"list", "short", "sources"});
        return !sources.empty() && (!options_.sine_source || sources.find("sine_input") != std::string::npos);
    }
    bool has_our_stream() const override
    {
        return !pactl({"list", "short", "source-outputs"}).empty() && !pactl({"list", "short", "sink-inputs"}).empty();
    }
    // parec recording the speaker's monitor as 8 kHz mono 16-bit samples into `path`, until the
    // server ends or stop_recording.
    bool record_speaker(const std::string& path)
    {
        stop_recording();
        recorder_ = spawn({"parec", "-d", std::string(kSpeaker) + ".monitor", "--raw", "--format=s16le",
                           "--rate=" + std::to_string(kRecordRate), "--channels=1", "--latency-msec=20"},
                          env(), path);
        return recorder_ > 0;
    }
    void stop_recording()
    {
        end_child(recorder_, SIGTERM);
        recorder_ = -1;
    }

protected:
    std::string pactl_scratch() const { return folder_ + "/pactl.out"; }
    std::string pactl(std::vector<std::string> args) const
    {
        args.insert(args.begin(), "pactl");
        return output_of(args, env(), pactl_scratch());
    }
    bool folder_is_private() const { return private_folder(folder_); }
    bool prepare() override
    {
        // A server that started with the speaker has it as its one sink, and its monitor as its source.
        if (pactl({"list", "short", "sinks"}).find(kSpeaker) == std::string::npos &&
            (!load_null_sink(kSpeaker) || !pactl_runs({"set-default-sink", kSpeaker}) ||
             !pactl_runs({"set-default-source", std::string(kSpeaker) + ".monitor"})))
            return false;
        if (options_.mic == microphone::idle_monitor) return true;
        if (!load_null_sink(kMicrophoneSink) ||
            !pactl_runs({"set-default-source", std::string(kMicrophoneSink) + ".monitor"}))
            return false;
        const std::string tone = write_tone();
        if (tone.empty()) return false;
        run_helper({"pacat", "--raw", "--format=s16le", "--rate=" + std::to_string(kRecordRate), "--channels=1",
                    "--latency-msec=" + std::to_string(options_.mic_latency_ms), "-d", kMicrophoneSink},
                   tone);
        return true;
    }

private:
    static constexpr int kToneSeconds = 600;

    bool pactl_runs(std::vector<std::string> args) const
    {
        args.insert(args.begin(), "pactl");
        return runs(args, env());
    }
    bool load_null_sink(const std::string& name) const
    {
        return pactl_runs({"load-module", "module-null-sink", "sink_name=" + name});
    }
    // Ten minutes of the microphone's tone, raw, as the feeding client reads it.
    std::string write_tone() const
    {
        const std::string path = folder_ + "/microphone.raw";
        if (std::filesystem::exists(path)) return path;
        std::vector<int16_t> samples(static_cast<size_t>(kRecordRate) * kToneSeconds);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * options_.mic_hz * double(i) / kRecordRate));
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 2));
        return out ? path : "";
    }

    const pulse_options options_;
    std::string folder_, private_folder_;
    pid_t recorder_ = -1;
};

// A PulseAudio server, reached by the clients PULSE_SERVER points at it, and through ALSA's default
// device by the pulse plugin.
class pulse_server final : public pulse_protocol {
public:
    static constexpr const char* kSineSource = "sine_input";

    explicit pulse_server(pulse_options o = {}) : pulse_protocol(o), sine_source_(o.sine_source), shared_memory_(o.shared_memory) {}
    ~pulse_server() override { stop(SIGTERM); }

    static bool installed() { return on_path("pulseaudio") && on_path("pactl"); }
    std::string log() const { return folder() + "/pulseaudio.log"; }

protected:
    bool launch() override { return folder_is_private() && pulse_protocol::launch(); }
    std::vector<std::string> arguments() const override
    {
        std::vector<std::string> args = {"pulseaudio", "-n", std::string("--load=module-null-sink sink_name=") + kSpeaker,
                                         "--load=module-native-protocol-unix auth-anonymous=1", "--daemonize=no",
                                         "--exit-idle-time=-1", "--use-pid-file=no"};
        if (sine_source_) args.push_back("--load=module-sine-source");
        if (!shared_memory_) args.push_back("--disable-shm");
        return args;
    }
    std::string output() const override { return log(); }

private:
    const bool sine_source_, shared_memory_;
};

// PipeWire with its session manager and its pulse server, as a desktop session runs them, on a session
// bus of their own; with no card, PipeWire's dummy driver runs the graph. A kill or stop reaches all
// three.
class pipewire_server final : public pulse_protocol {
public:
    // `nss_wrapper`: the stand-in password database library, which gives the bus a user of the test's
    // own who has no entry in the machine's (the bus refuses to start without one).
    explicit pipewire_server(pulse_options o = {}, std::string nss_wrapper = "")
        : pulse_protocol(o), nss_wrapper_(std::move(nss_wrapper))
    {
    }
    ~pipewire_server() override { stop(SIGTERM); }

    static bool installed()
    {
        return on_path("pipewire") && on_path("pipewire-pulse") && on_path("wireplumber") && on_path("dbus-daemon") &&
               on_path("pactl");
    }
    static constexpr const char* kNotInstalled =
        "pipewire, pipewire-pulse, wireplumber, dbus-daemon or pactl is not installed: scripts/bootstrap installs them";

    std::vector<std::string> env() const override
    {
        std::vector<std::string> e = pulse_protocol::env();
        e.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + bus());
        e.push_back("XDG_CONFIG_HOME=" + folder() + "/config");
        e.push_back("XDG_STATE_HOME=" + folder() + "/state");
        e.push_back("PIPEWIRE_RUNTIME_DIR=" + folder());
        return e;
    }
    std::string log() const { return folder() + "/pipewire.log"; }
    // It has no sink of its own until one is loaded: its pulse server answering is enough.
    bool answers() const override { return listens(socket()) && !pactl({"info"}).empty(); }

protected:
    std::vector<std::string> arguments() const override { return {"pipewire"}; }
    std::string output() const override { return log(); }
    bool launch() override
    {
        if (!folder_is_private()) return false;
        run_helper({"dbus-daemon", "--session", "--address=unix:path=" + bus(), "--nofork", "--nopidfile"},
                   "/dev/null", bus_env());
        if (!becomes_true([this] { return listens(bus()); }, kServerStart)) return false;
        run({"pipewire"});
        if (!becomes_true([this] { return listens(folder() + "/pipewire-0"); }, kServerStart)) return false;
        run({"wireplumber"});
        run({"pipewire-pulse"});
        return true;
    }

private:
    std::string bus() const { return folder() + "/bus"; }
    std::vector<std::string> bus_env() const
    {
        std::vector<std::string> e = env();
        if (::getpwuid(::geteuid()) || nss_wrapper_.empty()) return e;
        const std::string id = std::to_string(::geteuid());
        std::ofstream(folder() + "/passwd") << "tester:x:" << id << ":" << ::getegid() << "::" << folder() << ":/bin/sh\n";
        std::ofstream(folder() + "/group") << "tester:x:" << ::getegid() << ":\n";
        e.insert(e.end(), {"LD_PRELOAD=" + nss_wrapper_, "NSS_WRAPPER_PASSWD=" + folder() + "/passwd",
                           "NSS_WRAPPER_GROUP=" + folder() + "/group"});
        return e;
    }

    const std::string nss_wrapper_;
};

}  // namespace sound_servers
