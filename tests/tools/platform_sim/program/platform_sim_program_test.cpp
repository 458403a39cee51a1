// The platform_sim program as the demo runs it: a scenario file, an agent that logs in and gets
// its call, one printed line per message, and a clean stop on SIGTERM.

#include "../sim_test_support.h"
#include "platform/test_support.h"
#include "service/protocol/acd_signin_messages.h"
#include "service/protocol/call_messages.h"
#include "service/protocol/login_messages.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

// Runs the simulator as a child process and plays an agent against it from outside. program_run
// spawns the child with a pipe on its standard input and a file on its standard output. The test
// writes a scenario, tries further address blocks until a child stays up, then reaches it over the
// network through agent_link and over the pipe through command(). What the child printed is read
// back with read_all(), both while it runs and after stop() has reaped it.
extern char** environ;

namespace {

using namespace platform_sim;
using namespace sim_test;

// A file that is missing or still empty gives an empty string, which the start-up loop relies on
// when it polls for the first output.
std::string read_all(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// The program with its standard output in a file; stopped and reaped by the destructor.
class program_run {
public:
    program_run(const std::string& scenario, const std::string& output)
    {
        int input[2];
        // O_CLOEXEC keeps both pipe ends out of the child; the copy that dup2 makes on its
        // standard input loses the flag and stays open there. If the pipe fails, pid_ and input_
        // stay -1 and started() is false.
        if (pipe2(input, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        // O_TRUNC drops what an earlier attempt printed, so that output found later belongs to
        // this child.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        // Local copies, because argv needs writable char pointers and the parameters are const.
        std::string program = PLATFORM_SIM_PROGRAM;
        std::string argument = scenario;
        char* argv[] = {program.data(), argument.data(), nullptr};
        // posix_spawn reports failure by its return value and may leave pid_ unspecified, hence
        // the reset to -1. Passing environ hands the child this process's environment as it stands
        // now.
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(input[0]);
        // The write end stays open as long as this object lives, so the child sees no end of input
        // in the meantime.
        input_ = input[1];
    }
    ~program_run()
    {
        if (pid_ > 0) stop();
        if (input_ >= 0) ::close(input_);
    }

    // A command line on the program's standard input.
    void command(const std::string& line) { (void)!::write(input_, (line + "\n").data(), line.size() + 1); }

    bool started() const { return pid_ > 0; }
    // WNOHANG makes waitpid return 0 while the child lives. An exited child is reaped by this call
    // and gives its pid; a later call gives -1, so the answer stays false.
    bool running()
    {
        int status = 0;
        return pid_ > 0 && waitpid(pid_, &status, WNOHANG) == 0;
    }
    // SIGTERM; the exit status, or -1 when it did not end normally.
    int stop()
    {
        // Needs a pid_ above 0: kill with -1 would signal every process the user may signal.
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    int input_ = -1;
};

TEST(PlatformSimProgram, PlaysTheScenarioAndStopsOnSigterm)
{
    // Declared before run and so destroyed after it: the child is stopped before the directory
    // object that holds its files goes.
    const test_support::temp_dir dir;
    const test_support::scoped_env documents("ORVANTEL_COMMON_DOCUMENTS", dir.path().c_str());
    const std::string scenario = dir.path() + "/scenario.json";
    const std::string output = dir.path() + "/out.txt";

    // A block of addresses of its own: a taken block makes the program exit, and the next is tried.
    std::unique_ptr<program_run> run;
    std::string prefix;
    for (int attempt = 0; attempt < 20 && !run; ++attempt) {
        // Pid 12345 gives block 12345 and the prefix 127.50.96.; the second attempt gives 12958
        // and 127.52.209. The second number is at least 1, which keeps clear of the agent's own
        // 127.0.0.1.
        const int block = (static_cast<int>(::getpid()) + attempt * 613) % 60000;
        prefix = "127." + std::to_string(1 + block / 250) + "." + std::to_string(1 + block % 250) + ".";
        std::ofstream(scenario) << R"({"address_prefix":")" << prefix << R"(",
            "agents":[{"corp":"demo","agent":"1001","password":"pw-secret","department":"Sales"}],
            "calls":[{"agent":"1001","after_ready_ms":100,"caller":"13800000000"}]})";
        run = std::make_unique<program_run>(scenario, output);
        ASSERT_TRUE(run->started());
        // Waits up to 100 times 50 ms for a first line of output, and gives up early when the
        // child has exited.
        for (int wait = 0; wait < 100 && read_all(output).empty() && run->running(); ++wait)
            std::this_thread::sleep_for(50ms);
        if (!run->running()) run.reset();
    }
    ASSERT_TRUE(run) << "no free loopback block";

    // The program's roles stand at the library's places under the scenario's prefix.
    const auto place = [&](const char* role_name) {
        // inet_addr gives the address in network order, while the port stays in host order, as
        // send_to() expects.
        for (const role_place& p : role_places())
            if (std::string(role_name) == p.role) return std::make_pair(inet_addr((prefix + std::to_string(p.host)).c_str()), p.port);
        throw std::out_of_range(role_name);
    };
    agent_link agent;
    auto login = std::make_shared<SIPCCMsg_Client_UserLogin>();
    login->corpInfo = "demo";
    login->userName = "1001";
    login->token = "pw-secret";
    agent.send_to(place(roles::login).first, place(roles::login).second, login);
    ASSERT_TRUE(agent.wait_for(quorvex::Class_Login, quorvex::Type_Login_UserLoginSucc));

    auto sign_in = std::make_shared<SIPCCMsg_Client_AgentLogin>();
    sign_in->agentID = "1001";
    agent.send_to(place(roles::acd).first, place(roles::acd).second, sign_in);
    const std::optional<arrival> call = agent.wait_for(quorvex::Class_ACD, quorvex::Type_ACD_CallDelivered);
    ASSERT_TRUE(call);
    EXPECT_EQ(dynamic_cast<SIPCCMsg_ACD_CallDelivered&>(*call->message).callerName, "13800000000");

    // Another call on command, as the scenario's call for the agent describes it.
    run->command("call 1001");
    const std::optional<arrival> again = agent.wait_for(quorvex::Class_ACD, quorvex::Type_ACD_CallDelivered);
    ASSERT_TRUE(again);
    EXPECT_EQ(dynamic_cast<SIPCCMsg_ACD_CallDelivered&>(*again->message).callerName, "13800000000");
    // And one that waits for the agent to be ready: this agent waits already.
    run->command("call-when-ready 1001");
    ASSERT_TRUE(agent.wait_for(quorvex::Class_ACD, quorvex::Type_ACD_CallDelivered));
    run->command("call 9999");
    run->command("handover 9999");
    run->command("announce 1001 9999");
    run->command("announce 1001");
    run->command("fly");
    // Polls for up to 300 times 50 ms, that is 15 s, for the list of commands. The output is read
    // afresh after the stop, so lines printed until then count too.
    for (int wait = 0; wait < 300 && read_all(output).find("commands: call") == std::string::npos; ++wait)
        std::this_thread::sleep_for(50ms);

    // A process ended by SIGTERM's default action would give -1 here, so 0 shows that the program
    // caught the signal and exited by itself.
    EXPECT_EQ(run->stop(), 0);
    const std::string lines = read_all(output);
    // The entries are searched for as substrings, in no order. Those ending in an address stop at
    // the colon, because the agent's port is not fixed.
    for (const char* expected : {"login <- (7,0) Type_Client_UserLogin 127.0.0.1:", "login -> (0,15) ",
                                 "acd <- (7,5) ", "acd -> (2,25) ", "acd -> (2,31) Type_ACD_CallDelivered 127.0.0.1:",
                                 "platform_sim: call delivered to 1001\n",
                                 "platform_sim: no call delivered: agent 9999 is not signed in\n",
                                 "platform_sim: no hand-over: agent 9999 is not signed in\n",
                                 "platform_sim: nothing announced: the agent or a supervisor is not signed in\n",
                                 "platform_sim: supervisors announced to 1001\n",
                                 "platform_sim: a call waits for 1001 to be ready\n",
                                 "platform_sim: commands: call [AGENT], call-when-ready [AGENT], consult [AGENT], "
                                 "handover [AGENT], announce AGENT [SUPERVISOR...]\n"})
        EXPECT_NE(lines.find(expected), std::string::npos) << expected << " in\n" << lines;
    EXPECT_EQ(lines.find("INFO"), std::string::npos) << "log lines stay off standard output";
    // The login above carried this password in its token, so a line that printed the message's
    // fields in full would show it.
    EXPECT_EQ(lines.find("pw-secret"), std::string::npos) << "no password is printed";
}

}  // namespace
