#pragma once
// Real sound servers of the user's own for the tests: a JACK server (jackd with its dummy driver) and a
// PulseAudio server with a null sink, each in a child the test kills or stops as a user would.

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

namespace sound_servers {

constexpr std::chrono::seconds kServerStart{20};

inline bool on_path(const std::string& program) {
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
inline void set_environment(const std::vector<std::string>& settings) {
  for (const std::string& s : settings) {
    const size_t equals = s.find('=');
    ::setenv(s.substr(0, equals).c_str(), s.substr(equals + 1).c_str(), 1);
  }
}

// The program started with `env` added to its environment and its output in `output` (or nowhere);
// it dies with the test.
inline pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                   const std::string& output = "/dev/null") {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  set_environment(env);
  const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ::dup2(out, STDOUT_FILENO);
  ::dup2(out, STDERR_FILENO);
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  ::execvp(argv[0], argv.data());
  ::_exit(127);
}

inline int wait_for(pid_t pid) {
  int status = 0;
  return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline bool listens(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

inline bool becomes_true(const std::function<bool()>& condition, std::chrono::milliseconds bound) {
  const auto end = std::chrono::steady_clock::now() + bound;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// What a program printed, or empty when it failed.
inline std::string output_of(const std::vector<std::string>& args, const std::vector<std::string>& env,
                             const std::string& scratch) {
  const bool ran = wait_for(spawn(args, env, scratch)) == 0;
  std::ifstream in(scratch);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(scratch);
  return ran ? text : "";
}

// A server the test starts, kills or stops, and asks whether the engine's stream is on it.
class server {
 public:
  virtual ~server() { stop(SIGTERM); }
  // The device a call picks on it; empty: the default.
  virtual std::string device() const = 0;
  // Whether the engine's streams of both ways are open on it.
  virtual bool has_our_stream() const = 0;
  // What its clients' environment needs to reach it, as "NAME=value".
  virtual std::vector<std::string> env() const = 0;

  bool start() {
    pid = spawn(arguments(), env());
    return becomes_true([this] { return listens(socket()); }, kServerStart);
  }
  void stop(int signal) {
    if (pid <= 0) return;
    ::kill(pid, signal);
    wait_for(pid);
    pid = -1;
  }

 protected:
  virtual std::vector<std::string> arguments() const = 0;
  virtual std::string socket() const = 0;

 private:
  pid_t pid = -1;
};

// JACK_DEFAULT_SERVER points its clients at it. A killed server keeps its place in JACK's table of
// servers (eight for the whole machine) until one of its name starts again: each test names its own
// server alike every run, and ends it cleanly.
class jack_server final : public server {
 public:
  explicit jack_server(const std::string& test) : name("orvantel_" + test) {}
  std::string device() const override { return "system"; }
  std::vector<std::string> env() const override { return {"JACK_DEFAULT_SERVER=" + name}; }
  bool has_our_stream() const override {
    const std::string ports = output_of({"jack_lsp", "-s", name}, env(), folder() + ".lsp");
    return ports.find("PortAudio:in_") != std::string::npos && ports.find("PortAudio:out_") != std::string::npos;
  }

 protected:
  std::vector<std::string> arguments() const override {
    return {"jackd", "-n", name, "-d", "dummy", "-r", "48000", "-p", "1024"};
  }
  std::string socket() const override { return "/dev/shm/jack_" + name + "_" + std::to_string(::getuid()) + "_0"; }

 private:
  std::string folder() const { return "/dev/shm/jack_db-" + std::to_string(::getuid()); }
  const std::string name;
};

// Its runtime folder, home and sockets in a private folder of the test's; ALSA's default device
// reaches it through the pulse plugin.
class pulse_server final : public server {
 public:
  pulse_server() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvantel_pulse_XXXXXX").string();
    if (::mkdtemp(&pattern[0])) folder = pattern;
  }
  ~pulse_server() override {
    stop(SIGTERM);
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
  }
  std::string device() const override { return ""; }
  // Its clients share its home, where it keeps its cookie.
  std::vector<std::string> env() const override {
    return {"HOME=" + folder, "XDG_RUNTIME_DIR=" + folder, "PULSE_RUNTIME_PATH=" + folder + "/pulse",
            "PULSE_SERVER=unix:" + socket()};
  }
  bool has_our_stream() const override {
    return !output_of({"pactl", "list", "short", "source-outputs"}, env(), folder + "/pactl").empty() &&
           !output_of({"pactl", "list", "short", "sink-inputs"}, env(), folder + "/pactl").empty();
  }

 protected:
  std::vector<std::string> arguments() const override {
    return {"pulseaudio", "-n", "--load=module-null-sink", "--load=module-native-protocol-unix auth-anonymous=1",
            "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--disable-shm"};
  }
  std::string socket() const override { return folder + "/pulse/native"; }

 private:
  std::string folder;
};

}  // namespace sound_servers
