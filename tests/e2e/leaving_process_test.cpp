// Leaving the service any way a user or a script does: stop signals log the agent out as the exit
// call does, and the access code does not stay readable in the service's environment.

#include "e2e/service_session.h"

#include "service/protocol/msg_numbers.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>

using namespace std::chrono_literals;
using namespace platform_sim;

namespace {

struct session : e2e::service_session {
    explicit session(const char* name) : service_session(name, 440) {}

    bool logged_in()
    {
        return command("login acme 7001 s3cret " + sim->get(roles::redirect).address()) &&
               wait_event("event 5 eventidOnClientStateChange: 1");
    }
    bool talking()
    {
        scripted_call call;
        call.agent = "7001";
        return sim->deliver_call(call) && wait_event("event 5 eventidOnClientStateChange: 2") && command("answer") &&
               wait_event("event 5 eventidOnClientStateChange: 4");
    }
    bool received(const char* role_name, int32_t msg_class, int32_t msg_type)
    {
        return sim->get(role_name).wait_for({msg_class, msg_type}, e2e::kProcessWait).has_value();
    }
};

}  // namespace

// SIGTERM, SIGINT and SIGHUP: the call in progress is hung up, the agent logged out at the ACD and the
// user-state server, and the service ends with status 0.
TEST(LeavingProcess, StopSignalsLogTheAgentOut)
{
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        session s(("signal_" + std::to_string(signal)).c_str());
        ASSERT_TRUE(s.start());
        ASSERT_TRUE(s.logged_in());
        const bool in_call = signal == SIGTERM;
        if (in_call) {
            ASSERT_TRUE(s.talking());
        }

        ASSERT_EQ(kill(s.c.service_pid(), signal), 0);
        int status = -1;
        ASSERT_TRUE(s.c.wait_for_exit(e2e::kProcessWait, status));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        if (in_call) {
            EXPECT_TRUE(s.received(roles::user_state, 7, quorvex::Type_Client_AgentHangupCall));
        }
        EXPECT_TRUE(s.received(roles::acd, 7, quorvex::Type_Client_AgentLogout));
        EXPECT_TRUE(s.received(roles::user_state, 7, quorvex::Type_Client_UserLogoutStateSvr));
        EXPECT_NE(s.box.log().find("signal " + std::to_string(signal) + " received"), std::string::npos);
    }
}

TEST(LeavingProcess, AccessCodeIsNotLeftInTheEnvironment)
{
    e2e::sandbox box("environ");
    corvane::control c(nullptr);
    ASSERT_TRUE(c.open() && c.start_service(QUORVEX_PROGRAM, box.env()));
    ASSERT_TRUE(c.wait_for_heart_beats(1, e2e::kProcessWait));
    std::ifstream in("/proc/" + std::to_string(c.service_pid()) + "/environ", std::ios::binary);
    const std::string environment((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_NE(environment.find("ORVANTEL_COMMON_DOCUMENTS="), std::string::npos) << "the environment was read";
    EXPECT_EQ(environment.find(c.access_code()), std::string::npos);
}
