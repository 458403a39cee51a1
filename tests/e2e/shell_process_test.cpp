// The corvane shell as a user meets it: an answer to every command, the exit call sent and waited
// for on quit, at the end of the input and on Ctrl-C, and the reason a service could not run.

#include "e2e/service_session.h"

#include "platform/process.h"
#include "service/protocol/msg_numbers.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mutex>
#include <thread>

using namespace std::chrono_literals;

namespace {

const std::vector<std::string> kShell = {CORVANE_PROGRAM, QUORVEX_PROGRAM};

// The shell (or a program that starts it) with its standard input and output on pipes; killed and
// reaped by the destructor.
class shell_run {
public:
    explicit shell_run(const std::vector<std::string>& env, std::vector<std::string> command = kShell)
    {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        std::vector<char*> argv;
        for (std::string& word : command) argv.push_back(word.data());
        argv.push_back(nullptr);
        std::vector<std::string> environment = platform::environment_with(env);
        std::vector<char*> envp;
        for (std::string& e : environment) envp.push_back(e.data());
        envp.push_back(nullptr);
        if (posix_spawn(&pid_, command[0].c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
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
    ~shell_run()
    {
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
    std::string output()
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return text_;
    }
    bool shows(const std::string& text, std::chrono::milliseconds limit = e2e::kProcessWait)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (output().find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }
    // The shell's exit status once it ended within the limit; -1 otherwise.
    int ended(std::chrono::milliseconds limit = e2e::kProcessWait)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        for (int status = 0; std::chrono::steady_clock::now() < end; std::this_thread::sleep_for(20ms)) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
        }
        return -1;
    }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::thread reader_;
    std::mutex mutex_;
    std::string text_;
};

}  // namespace

// Each command gets a line back: refused ones say why in the command's words; quit sends the exit call
// and waits for the service to end.
TEST(ShellProcess, EveryCommandIsAnsweredAndQuitEndsTheService)
{
    e2e::sandbox box("shell_answers");
    shell_run shell(box.env());
    ASSERT_TRUE(shell.shows("service found, access code handed over"));
    const struct {
        const char* line;
        const char* answer;
    } cases[] = {
        {"answer", "> answer\nnot sent: not logged in"},
        {"hold", "> hold\nnot sent: not logged in"},
        {"agent a2", "> agent a2\nnot sent: not logged in"},
        {"dtmf x", "> dtmf x\nnot sent: dtmf takes the keys 0-9, * and #"},
        {"mute 99999", "> mute 99999\nnot sent: mute takes 1 or 0"},
        {"fly", "> fly\nnot sent: unknown command: fly ('help' lists the commands)"},
        {"call GetCorp", "> call GetCorp\nsent: call (GetCorp)"},
        {"login acme 7001 s3cret 127.0.0.1", "> login acme 7001 **** 127.0.0.1\nsent: login (ActionLogon2)"},
    };
    for (const auto& c : cases) {
        shell.line(c.line);
        EXPECT_TRUE(shell.shows(c.answer)) << shell.output();
    }
    EXPECT_EQ(shell.output().find("s3cret"), std::string::npos) << "the echo hides the password";
    shell.line("quit");
    EXPECT_TRUE(shell.shows("the service has ended, status 0")) << shell.output();
    EXPECT_LT(shell.output().find("sent: exit; waiting for the service to end"),
              shell.output().find("the service has ended, status 0"));
    EXPECT_EQ(shell.ended(), 0);
}

// Ctrl-C (SIGINT) and the end of the input leave as quit does: the agent is logged out at the platform.
TEST(ShellProcess, CtrlCAndEndOfInputLogTheAgentOut)
{
    for (const bool interrupt : {true, false}) {
        SCOPED_TRACE(interrupt ? "Ctrl-C" : "end of input");
        e2e::service_session s(interrupt ? "shell_ctrl_c" : "shell_eof");
        shell_run shell(s.box.env());
        ASSERT_TRUE(shell.shows("service found, access code handed over"));
        shell.line("login acme 7001 s3cret " + s.sim->get(platform_sim::roles::redirect).address());
        ASSERT_TRUE(shell.shows("event 5 eventidOnClientStateChange: 1 Waiting")) << shell.output();
        if (interrupt) {
            kill(shell.pid(), SIGINT);
        } else {
            shell.close_input();
        }
        EXPECT_TRUE(shell.shows("sent: exit; waiting for the service to end")) << shell.output();
        EXPECT_EQ(shell.ended(), 0);
        EXPECT_TRUE(s.sim->get(platform_sim::roles::acd).wait_for({7, quorvex::Type_Client_AgentLogout}, e2e::kProcessWait));
        EXPECT_NE(shell.output().find("the service has ended, status 0"), std::string::npos) << shell.output();
    }
}

TEST(ShellProcess, SecondServiceOnOneDataFolderSaysWhy)
{
    e2e::sandbox box("shell_second");
    corvane::control first(nullptr);
    ASSERT_TRUE(first.open() && first.start_service(QUORVEX_PROGRAM, box.env()));
    ASSERT_TRUE(first.wait_for_heart_beats(1, e2e::kProcessWait));
    shell_run shell(box.env());
    EXPECT_TRUE(shell.shows("the service has ended: another service already runs on this data folder; 'start' starts it again"))
        << shell.output();
    shell.line("answer");
    EXPECT_TRUE(shell.shows("not sent: the service has ended; 'start' starts it again")) << shell.output();

    // Once the folder is free, the shell starts its own service again.
    ASSERT_EQ(kill(first.service_pid(), SIGTERM), 0);
    int status = -1;
    ASSERT_TRUE(first.wait_for_exit(e2e::kProcessWait, status));
    shell.line("start");
    EXPECT_TRUE(shell.shows("service started again\nservice found, access code handed over")) << shell.output();
    shell.line("quit");
    EXPECT_TRUE(shell.shows("the service has ended, status 0")) << shell.output();
    EXPECT_EQ(shell.ended(), 0);
}

// The program that started the shell is killed: the shell leaves as on Ctrl-C, and the service ends.
TEST(ShellProcess, EndOfItsParentEndsTheShellAndTheService)
{
    e2e::sandbox box("shell_parent");
    const std::string line = std::string(CORVANE_PROGRAM) + " " + QUORVEX_PROGRAM + "; true";
    shell_run parent(box.env(), {"/bin/sh", "-c", line});
    ASSERT_TRUE(parent.shows("service found, access code handed over")) << parent.output();
    ASSERT_EQ(kill(parent.pid(), SIGKILL), 0);
    EXPECT_TRUE(parent.shows("sent: exit; waiting for the service to end")) << parent.output();
    EXPECT_TRUE(parent.shows("the service has ended, status 0")) << parent.output();
}
