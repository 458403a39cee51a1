// The simulator's conferences and extension look-ups: what the ACD reports to a host, and what the
// data center and the ACD say about an extension.

#include "service/protocol/acd_signin_messages.h"
#include "service/protocol/conference_messages.h"
#include "service/protocol/dialling_messages.h"
#include "service/protocol/gateway_messages.h"
#include "sim_test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace platform_sim;
using namespace sim_test;
using namespace quorvex;

// Drives a simulated platform with one agent and one extension over an agent link and checks what
// comes back. Each test opens its own platform, so no session or conference carries over into the
// other. The conference test keeps a fixed order, sign-in, start, leave, end, because leaving and
// ending return false while no conference runs. The extension test looks numbers up at the data
// center without any session, then asks the ACD about the agent before and after its sign-in.
std::unique_ptr<platform_sim::platform> with_extensions()
{
    platform_config config;
    config.agents.push_back(test_agent());
    config.extensions["801"] = extension_record{"7001", "800123;800456"};
    return open_platform(config);
}

// ASSERT_TRUE returns only from this function, so after a failed sign-in the calling test goes on
// and fails at its later checks.
void signed_in(platform_sim::platform& sim, agent_link& agent)
{
    auto login = std::make_shared<SIPCCMsg_Client_AgentLogin>();
    login->agentID = "7001";
    agent.send(sim.get(roles::acd), login);
    ASSERT_TRUE(agent.wait_for(Class_ACD, Type_ACD_AgentLoginSucc));
}

// The host's conference is confirmed with the mixer's port; the ACD's reports name its members and
// go only while it lasts.
TEST(SimConference, StartLeaveAndEnd)
{
    const auto sim = with_extensions();
    agent_link agent;
    signed_in(*sim, agent);
    // A session alone is not enough: the agent is signed in here, and both calls must still return
    // false until a conference has been started.
    EXPECT_FALSE(sim->leave_conference("7001", "line-2"));
    EXPECT_FALSE(sim->end_conference("7001"));

    auto start = std::make_shared<SIPCCMsg_Client_ConferenceStart>();
    start->firstName = "7001";
    start->firstLineNo = "line-1";
    start->thirdName = "line-2";
    start->conferenceType = 2;
    // The request goes to the user-state role, but its confirmation is an ACD message and must
    // come from the ACD's address.
    agent.send(sim->get(roles::user_state), start);
    const std::optional<arrival> confirmed = agent.wait_for(Class_ACD, Type_ACD_ConferenceStartConf);
    ASSERT_TRUE(confirmed);
    EXPECT_EQ(confirmed->ip, sim->get(roles::acd).ip());
    const auto& conf = dynamic_cast<SIPCCMsg_ACD_ConferenceStartConf&>(*confirmed->message);
    EXPECT_EQ(conf.bSucc, 1);
    EXPECT_EQ(conf.ConferencePort, sim->conference_mixer().port());
    // The other party is the thirdName of the request, not the agent's own line-1.
    EXPECT_EQ(conf.theOtherPartyLineNo, "line-2");

    ASSERT_TRUE(sim->leave_conference("7001", "line-2"));
    const std::optional<arrival> left = agent.wait_for(Class_ACD, Type_ACD_UserLeaveConference);
    ASSERT_TRUE(left);
    EXPECT_EQ(dynamic_cast<SIPCCMsg_ACD_UserLeaveConference&>(*left->message).leaveUserName, "line-2");
    ASSERT_TRUE(sim->end_conference("7001"));
    const std::optional<arrival> ended = agent.wait_for(Class_ACD, Type_ACD_ConferenceEnd);
    ASSERT_TRUE(ended);
    EXPECT_EQ(dynamic_cast<SIPCCMsg_ACD_ConferenceEnd&>(*ended->message).firstLineNo, "line-1");
    EXPECT_FALSE(sim->end_conference("7001"));
}

// A known extension names its agent and numbers, an unknown one nothing; the ACD tells a signed-in
// agent from one that is not.
TEST(SimExtension, LookUpAndAgentCheck)
{
    const auto sim = with_extensions();
    agent_link agent;
    // Clearing first keeps an earlier answer from being taken for this one. The answer is returned
    // by value because the arrival ends with the call; when none comes in time, a default message
    // takes its place and the checks on the known extension fail.
    const auto look_up = [&](const char* extension) {
        auto request = std::make_shared<SIPCCMsg_PhoneSearch_ExtNoInfo>();
        request->invokeID = "ext-1";
        request->extNo = extension;
        agent.clear();
        agent.send(sim->get(roles::data_center), request);
        const std::optional<arrival> got = agent.wait_for(Class_PhoneSearch, Type_PhoneSearch_ExtNoInfoConf);
        return got ? dynamic_cast<SIPCCMsg_PhoneSearch_ExtNoInfoConf&>(*got->message)
                   : SIPCCMsg_PhoneSearch_ExtNoInfoConf();
    };
    const auto check = [&] {
        auto request = std::make_shared<SIPCCMsg_Gateway_IsAgentLogin>();
        request->agentID = "7001";
        agent.clear();
        agent.send(sim->get(roles::acd), request);
        const std::optional<arrival> got = agent.wait_for(Class_ACD, Type_ACD_IsAgentLoginConf);
        return got ? dynamic_cast<SIPCCMsg_ACD_IsAgentLoginConf&>(*got->message) : SIPCCMsg_ACD_IsAgentLoginConf();
    };

    const SIPCCMsg_PhoneSearch_ExtNoInfoConf known = look_up("801");
    EXPECT_EQ(known.invokeID, "ext-1");
    EXPECT_EQ(known.agentId, "7001");
    EXPECT_EQ(known.realNoList, "800123;800456");
    const SIPCCMsg_PhoneSearch_ExtNoInfoConf unknown = look_up("999");
    EXPECT_EQ(unknown.agentId, "");
    EXPECT_EQ(unknown.realNoList, "");

    // This check must come before the sign-in, as the platform is the same one and the agent is
    // never signed out.
    EXPECT_FALSE(check().bIsAgentLogin);
    signed_in(*sim, agent);
    const SIPCCMsg_ACD_IsAgentLoginConf in = check();
    EXPECT_TRUE(in.bIsAgentLogin);
    EXPECT_EQ(in.agentID, "7001");
    EXPECT_EQ(in.agentState, test_agent().login_succ_mode);
}

}  // namespace
