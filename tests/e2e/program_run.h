#pragma once
// A program started as a person starts it from a terminal: its standard input and output on pipes,
// the output kept for the test to look into; killed and reaped by the destructor.

#include "e2e/e2e_support.h"
#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace e2e {

const std::vector<std::string> kShell = {CORVANE_PROGRAM, QUORVEX_PROGRAM};

class program_run {
public:
    // With own_group, the program leads a process group of its own with SIGINT at its default, as a
    // terminal's foreground job: interrupt() is then the terminal's Ctrl-C.
    program_run(const std::vector<std::string>& env, std::vector<std::string> command, bool own_group = false)
        : own_group_(own_group)
    {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        if (own_group) {
            sigset_t defaults;
            sigemptyset(&defaults);
            sigaddset(&defaults, SIGINT);
            posix_spawnattr_setsigdefault(&attributes, &defaults);
            posix_spawnattr_setpgroup(&attributes, 0);
            posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
        }
        std::vector<char*> argv;
        for (std::string& word : command) argv.push_back(word.data());
        argv.push_back(nullptr);
        std::vector<std::string> environment = platform::environment_with(env);
        std::vector<char*> envp;
        for (std::string& e : environment) envp.push_back(e.data());
        envp.push_back(nullptr);
        if (posix_spawn(&pid_, command[0].c_str(), &actions, &attributes, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        input_ = in[1];
        output_ = out[0];
        reader_ = std::thread([this] {
            char buffer[4096];
            for (ssize_t got; (got = read(output_, buffer, sizeof buffer)) > 0;) {
                const std::lock_guard<std::mutex> lock(mutex_);
                text_.append(buffer, static_cast<size_t>(got));
            }
        });
    }
    ~program_run()
    {
        // A script is asked first, so that it ends what it started.
        if (pid_ > 0 && own_group_) {
            kill(pid_, SIGTERM);
            ended();
        }
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close_input();
        if (reader_.joinable()) reader_.join();
        close(output_);
    }

    pid_t pid() const { return pid_; }
    void line(const std::string& text) { (void)!write(input_, (text + "\n").data(), text.size() + 1); }
    void close_input()
    {
        if (input_ >= 0) close(input_);
        input_ = -1;
    }
    // SIGINT to the program's process group.
    void interrupt() { kill(-pid_, SIGINT); }
    std::string output()
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return text_;
    }
    bool shows(const std::string& text, std::chrono::milliseconds limit = kProcessWait) { return shows_after(0, text, limit); }
    // Whether the text comes in the output after its first `from` characters, within the limit.
    bool shows_after(size_t from, const std::string& text, std::chrono::milliseconds limit = kProcessWait)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (output().find(text, from) == std::string::npos) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
    // The program's exit status once it ended within the limit; -1 otherwise (or by a signal).
    int ended(std::chrono::milliseconds limit = kProcessWait)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        for (int status = 0; std::chrono::steady_clock::now() < end;
             std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
        }
        return -1;
    }

private:
    bool own_group_ = false;
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::thread reader_;
    std::mutex mutex_;
    std::string text_;
};

// The first loopback block 127.x.y. that a simulator could take, from a seed of the test's own.
inline std::string loopback_block(int attempt)
{
    const int block = (static_cast<int>(::getpid()) * 7 + attempt * 613) % 60000;
    return "127." + std::to_string(1 + block / 250) + "." + std::to_string(1 + block % 250) + ".";
}

// scripts/demo on this build, as a terminal's foreground job, keeping its run in `folder`; its
// simulator at the first free loopback block from `seed`. Null when no block was free.
inline std::unique_ptr<program_run> start_demo(const sandbox& box, const std::filesystem::path& folder, int seed = 0)
{
    using namespace std::chrono_literals;
    for (int attempt = 0; attempt < 20; ++attempt) {
        auto demo = std::make_unique<program_run>(
            box.env(),
            std::vector<std::string>{std::string(ORVANTEL_SOURCE_DIR) + "/scripts/demo", "--build", ORVANTEL_BINARY_DIR,
                                     "--folder", folder.string(), "--address-prefix", loopback_block(attempt + seed)},
            true);
        if (demo->shows("service found, access code handed over", 10s)) return demo;
    }
    return nullptr;
}

}  // namespace e2e
