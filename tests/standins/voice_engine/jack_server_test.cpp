// PortAudio's start as the service makes it, beside a real JACK server of the user's (jackd with its
// dummy driver), under the default name and another: the server's metadata database stays and its
// clients keep working. A killed server's leftovers do not keep the database from being cleaned.
// Run as another user where the test may, so that the servers meet none of the tests beside it.

#include "standins/voice_engine/sound_library_notes.h"

#include "support/users.h"

#include <gtest/gtest.h>

#include <portaudio.h>

#include <fcntl.h>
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
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr std::chrono::seconds kServerStart{20};

// What went wrong in the child, by its exit status.
enum outcome {
    kAllWell = 0,
    kServerDidNotStart,
    kStartFailed,
    kDatabaseRemoved,
    kClientsBroken,
    kStaleDatabaseKept,
    kServerOfThatNameRuns,
};

const char* describe(int status)
{
    switch (status) {
    case kAllWell: return "all well";
    case kServerDidNotStart: return "jackd did not start";
    case kStartFailed: return "PortAudio did not start";
    case kDatabaseRemoved: return "the running server's database was removed";
    case kClientsBroken: return "jack_lsp no longer lists the server's ports";
    case kStaleDatabaseKept: return "a killed server's database was kept";
    case kServerOfThatNameRuns: return "a server of that name runs already";
    default: return "the child hung or failed";
    }
}

bool on_path(const std::string& program)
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

// The program started with its output in `output` (or nowhere).
pid_t spawn(const std::vector<std::string>& args, const std::string& output = "/dev/null")
{
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(out, STDERR_FILENO);
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
}

int wait_for(pid_t pid)
{
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool listens(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

struct jack_server {
    std::string name;
    std::string uid = std::to_string(::getuid());
    std::string socket() const { return "/dev/shm/jack_" + name + "_" + uid + "_0"; }
    std::string database() const { return "/dev/shm/jack_db-" + uid; }

    pid_t start() const { return spawn({"jackd", "-n", name, "-d", "dummy"}); }
    bool ready() const
    {
        const auto end = std::chrono::steady_clock::now() + kServerStart;
        while (!listens(socket()) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return listens(socket());
    }
    bool clients_work() const
    {
        const std::string listing = database() + ".ports";
        const bool listed = wait_for(spawn({"jack_lsp", "-s", name}, listing)) == 0;
        std::ifstream in(listing);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        fs::remove(listing);
        return listed && text.find("system:playback_1") != std::string::npos;
    }
};

int sound_start()
{
    const int started = webrtc::voe::initialize_portaudio_into_log();
    if (started == paNoError) webrtc::voe::terminate_portaudio();
    return started;
}

// The sound start beside the running server keeps its database (a file of ours in it marks it); once
// the server is killed, the next start removes it.
int server_and_sound_start(const jack_server& server, bool then_killed)
{
    if (listens(server.socket())) return kServerOfThatNameRuns;
    const pid_t jackd = server.start();
    if (!server.ready()) {
        test_users::stop(jackd);
        return kServerDidNotStart;
    }
    const std::string mark = server.database() + "/orvantel_mark";
    std::ofstream(mark) << "kept";
    int outcome = kAllWell;
    if (sound_start() != paNoError) outcome = kStartFailed;
    else if (!fs::exists(mark)) outcome = kDatabaseRemoved;
    else if (!server.clients_work()) outcome = kClientsBroken;
    if (outcome != kAllWell || !then_killed) {
        ::kill(jackd, SIGTERM);
        wait_for(jackd);
        return outcome;
    }
    test_users::stop(jackd);  // its socket and database stay behind
    if (sound_start() != paNoError) outcome = kStartFailed;
    else if (fs::exists(mark)) outcome = kStaleDatabaseKept;
    // A new server of the name clears the killed one's leftovers, and its own at its end.
    const pid_t again = server.start();
    server.ready();
    ::kill(again, SIGTERM);
    wait_for(again);
    return outcome;
}

TEST(JackServer, TheSoundStartKeepsARunningServersDatabaseAndCleansAKilledOnes)
{
    if (!on_path("jackd") || !on_path("jack_lsp"))
        GTEST_SKIP() << "jackd and jack_lsp (Debian's jackd2) are not installed: scripts/bootstrap installs them";
    struct Case {
        const char* name;
        bool then_killed;
    };
    const std::string other_name = "orvantel_test_" + std::to_string(::getpid());
    for (const Case& c : {Case{"default", false}, Case{other_name.c_str(), true}}) {
        SCOPED_TRACE(c.name);
        const pid_t child = test_users::start_as(test_users::other_user(), [&] {
            ::unsetenv("JACK_DEFAULT_SERVER");
            return server_and_sound_start(jack_server{c.name}, c.then_killed);
        }, 120);
        const int status = test_users::finish(child);
        EXPECT_EQ(status, kAllWell) << describe(status);
    }
}

}  // namespace
