#pragma once
// A real JACK server of the user's for the sound tests (Debian's jackd2 with its dummy driver), and
// the programs around it: started as a user would, waited for at most a while, ended with the test.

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
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace jack_test {

constexpr std::chrono::seconds kServerStart{20};

inline bool on_path(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    for (size_t start = 0; start <= folders.size();) {
        const size_t end = std::min(folders.find(':', start), folders.size());
        if (::access((folders.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

inline bool installed() { return on_path("jackd") && on_path("jack_lsp"); }
constexpr const char* kNotInstalled = "jackd and jack_lsp (Debian's jackd2) are not installed: scripts/bootstrap installs them";

// The program started with its output in `output` (or nowhere).
inline pid_t spawn(const std::vector<std::string>& args, const std::string& output = "/dev/null")
{
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // a server outlives no test that crashed
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(out, STDERR_FILENO);
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
}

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

struct server {
    std::string name;
    std::vector<std::string> dummy_options = {};  // the dummy driver's, such as {"-p", "2048"}
    std::string uid = std::to_string(::getuid());
    std::string socket() const { return "/dev/shm/jack_" + name + "_" + uid + "_0"; }
    std::string database() const { return "/dev/shm/jack_db-" + uid; }

    pid_t start() const
    {
        std::vector<std::string> args = {"jackd", "-n", name, "-d", "dummy"};
        args.insert(args.end(), dummy_options.begin(), dummy_options.end());
        return spawn(args);
    }
    bool ready() const
    {
        const auto end = std::chrono::steady_clock::now() + kServerStart;
        while (!listens(socket()) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return listens(socket());
    }
    // The server's ports as jack_lsp lists them; empty when it cannot.
    std::string ports() const
    {
        const std::string listing = database() + ".ports";
        const bool listed = wait_for(spawn({"jack_lsp", "-s", name}, listing)) == 0;
        std::ifstream in(listing);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::filesystem::remove(listing);
        return listed ? text : "";
    }
    bool clients_work() const { return ports().find("system:playback_1") != std::string::npos; }
};

}  // namespace jack_test
