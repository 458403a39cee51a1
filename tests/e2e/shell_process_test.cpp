// The corvane shell as a user meets it: an answer to every command, the exit call sent and waited
// for on quit, at the end of the input and on Ctrl-C, and the reason a service could not run.

#include "e2e/program_run.h"
#include "e2e/service_session.h"

#include "platform/process.h"
#include "service/protocol/msg_numbers.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

using namespace std::chrono_literals;

namespace {

using shell_run = e2e::program_run;

}  // namespace

// Each command gets a line back: refused ones say why in the command's words; quit sends the exit call
// and waits for the service to end.
TEST(ShellProcess, EveryCommandIsAnsweredAndQuitEndsTheService)
{
    e2e::sandbox box("shell_answers");
    shell_run shell(box.env(), e2e::kShell);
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
        shell_run shell(s.box.env(), e2e::kShell);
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
    shell_run shell(box.env(), e2e::kShell);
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
