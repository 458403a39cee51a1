// What a test script changes: overridden, withheld, delayed and doubled answers, unasked pushes,
// scripted calls, and two simulators side by side.

#include "service/protocol/acd_signin_messages.h"
#include "service/protocol/agent_state_messages.h"
#include "service/protocol/call_messages.h"
#include "service/protocol/dialling_messages.h"
#include "service/protocol/login_messages.h"
#include "service/protocol/transfer_messages.h"
#include "sim_test_support.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace platform_sim;
using namespace sim_test;
using namespace quorvex;

// Plays the agent's side against running simulators while the test changes how their roles behave,
// and checks both what reaches the agent and what the simulator keeps. Requests go from an agent
// link to a role; the role stores each one, where its own wait_for finds it, and answers by
// default or as the test has set for that message key. Calls and pushes run through the agent's
// session, so those tests sign in first and wait for the confirmation or for what follows from it.
// Each test opens its own simulators, so settings and sessions do not leak between tests.
const role::key kSearch{Class_Redirect, Type_Redirect_SearchPlatform};

std::shared_ptr<SIPCCMessage> search()
{
    auto request = std::make_shared<SIPCCMsg_Redirect_SearchPlatform>();
    request->corpName = "acme";
    request->agentID = "7001";
    return request;
}

std::shared_ptr<SIPCCMessage> sign_in()
{
    auto login = std::make_shared<SIPCCMsg_Client_AgentLogin>();
    login->agentID = "7001";
    return login;
}

// The calls are part of the configuration, so they must be given before the platform opens; a test
// that wants a call later uses deliver_call instead.
std::unique_ptr<platform_sim::platform> one_agent(std::vector<scripted_call> calls = {})
{
    platform_config config;
    config.agents.push_back(test_agent());
    config.calls = std::move(calls);
    return open_platform(config);
}

// One role goes through all the settings in turn, each phase starting with a restore so that the
// setting before it no longer acts on the same key.
TEST(ScenarioControl, OverrideWithholdDelayRepeatAndRestore)
{
    const auto sim = one_agent();
    role& redirect = sim->get(roles::redirect);
    agent_link agent;

    redirect.override_answer(kSearch, [](const received_message&) {
        auto conf = std::make_shared<SIPCCMsg_Redirect_SearchPlatformConf>();
        conf->platformIP = "127.9.9.9";
        return std::vector<outgoing>{{conf, nullptr}};
    });
    // The count is the total of answers, not extra ones: one request with repeat 2 brings two
    // messages, and both carry the overriding address.
    redirect.repeat(kSearch, 2);
    agent.send(redirect, search());
    std::vector<arrival> got = agent.wait(2);
    ASSERT_EQ(got.size(), 2u);
    for (const arrival& a : got)
        EXPECT_EQ(dynamic_cast<SIPCCMsg_Redirect_SearchPlatformConf&>(*a.message).platformIP, "127.9.9.9");

    agent.clear();
    redirect.restore(kSearch);
    redirect.withhold(kSearch);
    agent.send(redirect, search());
    // The role still holds the request of the first phase, which nobody has taken. Messages are
    // handed out in order, so the first wait takes that one and only the second proves that the
    // withheld request arrived.
    ASSERT_TRUE(redirect.wait_for(kSearch, kWait)) << "first request";
    ASSERT_TRUE(redirect.wait_for(kSearch, kWait)) << "the withheld one still arrives and is kept";
    EXPECT_TRUE(agent.wait(1, kQuiet).empty());

    // Delayed: the login server's answer to a later request overtakes it.
    redirect.restore(kSearch);
    redirect.delay(kSearch, 1500ms);
    agent.send(redirect, search());
    // Waiting until the role has the search makes sure it came in before the login server is
    // asked, so the order of the answers below is due to the delay alone.
    ASSERT_TRUE(redirect.wait_for(kSearch, kWait));
    agent.send(sim->get(roles::login), std::make_shared<SIPCCMsg_Client_GetParkReasons>());
    got = agent.wait(2);
    ASSERT_EQ(got.size(), 2u);
    // The search was sent first, but its answer is held for 1500 ms, so the park reasons come
    // first and the search answer second.
    EXPECT_EQ(got[0].msg_type, Type_Login_GetParkReasonsConf);
    ASSERT_EQ(got[1].msg_type, Type_Redirect_SearchPlatformConf);
    EXPECT_EQ(dynamic_cast<SIPCCMsg_Redirect_SearchPlatformConf&>(*got[1].message).platformIP,
              sim->get(roles::login).address())
        << "back to the default answer";
}

TEST(ScenarioControl, WaitForHandsOutEachMessageOnceInOrder)
{
    const auto sim = one_agent();
    role& redirect = sim->get(roles::redirect);
    agent_link agent;
    for (const char* corp : {"first", "second"}) {
        auto request = std::make_shared<SIPCCMsg_Redirect_SearchPlatform>();
        request->corpName = corp;
        agent.send(redirect, request);
    }
    for (const char* corp : {"first", "second"}) {
        const std::optional<received_message> got = redirect.wait_for(kSearch, kWait);
        ASSERT_TRUE(got);
        EXPECT_EQ(got->as<SIPCCMsg_Redirect_SearchPlatform>()->corpName, corp);
    }
    // Both messages have been handed out, so a third wait runs out its 50 ms and returns nothing.
    EXPECT_FALSE(redirect.wait_for(kSearch, 50ms));
    // Handing a message out does not remove it from the record: received() still counts both.
    EXPECT_EQ(redirect.received().size(), 2u);
}

TEST(ScenarioControl, PushesGoToTheSignedInAgentFromTheRolesAddress)
{
    const auto sim = one_agent();
    agent_link agent;
    auto logout = std::make_shared<SIPCCMsg_ACD_ForceLogout>();
    logout->agentName = "7001";
    // A push finds its target through the session, so it returns false until the agent has signed
    // in; the same message goes through afterwards.
    EXPECT_FALSE(sim->push(roles::acd, "7001", logout)) << "no session before the sign-in";

    agent.send(sim->get(roles::acd), sign_in());
    ASSERT_TRUE(agent.wait_for(Class_ACD, Type_ACD_AgentLoginSucc));
    ASSERT_TRUE(sim->push(roles::acd, "7001", logout));
    const std::optional<arrival> got = agent.wait_for(Class_ACD, Type_ACD_ForceLogout);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->ip, sim->get(roles::acd).ip());
    EXPECT_EQ(dynamic_cast<SIPCCMsg_ACD_ForceLogout&>(*got->message).agentName, "7001");
}

TEST(ScenarioControl, ScriptedCallIsDeliveredOnceAfterTheAgentBecomesReady)
{
    scripted_call call;
    call.agent = "7001";
    call.after_ready = 100ms;
    call.caller = "13900000001";
    const auto sim = one_agent({call});
    agent_link agent;

    // No separate ready request is needed: signing in already puts the agent in the waiting state,
    // which starts the call's 100 ms.
    agent.send(sim->get(roles::acd), sign_in());  // the record's sign-in state is 1, waiting
    const std::optional<arrival> got = agent.wait_for(Class_ACD, Type_ACD_CallDelivered);
    ASSERT_TRUE(got);
    const auto& delivered = dynamic_cast<SIPCCMsg_ACD_CallDelivered&>(*got->message);
    // Type 2 goes with a caller from outside; a call from another agent carries 1, as the
    // agent-to-agent test checks.
    EXPECT_EQ(delivered.callerType, 2);
    EXPECT_EQ(delivered.callerName, "13900000001");
    EXPECT_EQ(delivered.audioIP, sim->gateway().ip());
    // The message carries the audio port in network byte order, while port() gives it in host
    // order, hence the ntohs on one side only.
    EXPECT_EQ(ntohs(delivered.audioPort), sim->gateway().port());
    EXPECT_EQ(delivered.SkillGroupID, "1");
    EXPECT_EQ(delivered.SkillGroupName, "Support");
    EXPECT_EQ(sim->session("7001")->call_id, delivered.callID);

    // The customer hangs up: the release names the line the call record knows the caller by.
    ASSERT_TRUE(sim->release_call("7001"));
    const std::optional<arrival> released = agent.wait_for(Class_ACD, Type_ACD_CallReleased);
    ASSERT_TRUE(released);
    EXPECT_EQ(dynamic_cast<SIPCCMsg_ACD_CallReleased&>(*released->message).releasedParty, delivered.userLineNo);

    // Ready again later: the call is not offered a second time.
    agent.clear();
    auto ready = std::make_shared<SIPCCMsg_Client_AgentQueryState>();
    ready->agentID = "7001";
    ready->agentState = 1;
    agent.send(sim->get(roles::acd), ready);
    // The state answer shows that the ACD has handled the ready request, so the quiet wait that
    // follows covers the time after it.
    ASSERT_TRUE(agent.wait_for(Class_ACD, Type_ACD_AgentQueryStateConf));
    EXPECT_FALSE(agent.wait_for(Class_ACD, Type_ACD_CallDelivered, kQuiet));
}

// A held call keeps its gateway line through repeated holds, and the retrieve makes it the agent's
// call again: the customer's hang-up then names that line.
TEST(ScenarioControl, HeldCallKeepsItsLineUntilRetrieved)
{
    const auto sim = one_agent();
    agent_link agent;
    agent.send(sim->get(roles::acd), sign_in());
    ASSERT_TRUE(agent.wait_for(Class_ACD, Type_ACD_AgentLoginSucc));
    scripted_call call;
    call.agent = "7001";
    ASSERT_TRUE(sim->deliver_call(call));
    const std::optional<arrival> delivered = agent.wait_for(Class_ACD, Type_ACD_CallDelivered);
    ASSERT_TRUE(delivered);
    // The line is copied out because it is needed for the holds, the retrieve and the release,
    // long after this arrival has served.
    const std::string line = dynamic_cast<SIPCCMsg_ACD_CallDelivered&>(*delivered->message).userLineNo;

    // The first hold moves the line from party to held_party and leaves party empty. The second
    // finds party already empty and must not carry that empty value over into held_party, or the
    // retrieve would have no line to bring back.
    for (int sent = 0; sent < 2; ++sent) {  // the service re-sends the hold until its state changes
        // Without this the second round could take the first round's confirmation for its own.
        agent.clear();
        auto hold = std::make_shared<SIPCCMsg_Client_AgentHoldCall>();
        hold->heldParty = line;
        agent.send(sim->get(roles::user_state), hold);
        const std::optional<arrival> held = agent.wait_for(Class_UState, Type_UState_AgentHoldCallConf);
        ASSERT_TRUE(held);
        EXPECT_EQ(held->ip, sim->get(roles::user_state).ip());
        EXPECT_EQ(dynamic_cast<SIPCCMsg_UState_AgentHoldCallConf&>(*held->message).bHoldSucc, 1);
        EXPECT_EQ(sim->session("7001")->held_party, line);
        EXPECT_EQ(sim->session("7001")->party, "");
    }
    auto holding = std::make_shared<SIPCCMsg_Client_AgentQueryState>();
    holding->agentID = "7001";
    holding->agentState = 8;
    agent.send(sim->get(roles::acd), holding);
    const std::optional<arrival> state = agent.wait_for(Class_ACD, Type_ACD_AgentQueryStateConf);
    ASSERT_TRUE(state);
    EXPECT_EQ(dynamic_cast<SIPCCMsg_ACD_AgentQueryStateConf&>(*state->message).agentState, 8);

    auto retrieve = std::make_shared<SIPCCMsg_Client_AgentUnHoldCall>();
    retrieve->heldParty = line;
    agent.send(sim->get(roles::user_state), retrieve);
    // The role keeps the request before it answers: wait for the answer's effect.
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    // Polls every 10 ms until the line is back in party or kWait has passed. The loop itself never
    // fails the test; the checks after it do.
    while (sim->session("7001")->party != line && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(sim->session("7001")->party, line);
    EXPECT_EQ(sim->session("7001")->held_party, "");
    ASSERT_TRUE(sim->release_call("7001"));
    const std::optional<arrival> released = agent.wait_for(Class_ACD, Type_ACD_CallReleased);
    ASSERT_TRUE(released);
    EXPECT_EQ(dynamic_cast<SIPCCMsg_ACD_CallReleased&>(*released->message).releasedParty, line);
}

// A call from one signed-in agent to another: the callee's service is offered it with the caller's
// address, the caller learns the callee's address once the callee has the call, hears of its answer,
// and a hang-up reaches the other side.
TEST(ScenarioControl, AgentCallsAnotherSignedInAgent)
{
    platform_config config;
    config.agents.push_back(test_agent());
    config.agents.push_back(test_agent());
    // The second record is a copy that differs only in its agent id, so both agents share every
    // other setting.
    config.agents.back().agent = "7002";
    const auto sim = open_platform(config);
    agent_link a;
    agent_link b;
    a.send(sim->get(roles::acd), sign_in());
    auto b_login = std::make_shared<SIPCCMsg_Client_AgentLogin>();
    b_login->agentID = "7002";
    b.send(sim->get(roles::acd), b_login);
    ASSERT_TRUE(a.wait_for(Class_ACD, Type_ACD_AgentLoginSucc));
    ASSERT_TRUE(b.wait_for(Class_ACD, Type_ACD_AgentLoginSucc));
    // Copies taken once both are signed in: they hold the address and port under which the
    // simulator knows each agent, and each must later be told to the other side.
    const agent_session at_a = *sim->session("7001");
    const agent_session at_b = *sim->session("7002");

    auto call = std::make_shared<SIPCCMsg_Client_AgentMakeCall>();
    call->agentID = "7001";
    call->targetType = 1;
    call->targetPosition = "7002";
    // The caller picks the call id, and the same c-1 must come back in the arrival and in the
    // established message, which ties them to this call.
    call->callID = "c-1";
    a.send(sim->get(roles::acd), call);
    const std::optional<arrival> ringing = a.wait_for(Class_ACD, Type_ACD_AgentMakeCallConf);
    ASSERT_TRUE(ringing);
    EXPECT_EQ(dynamic_cast<SIPCCMsg_ACD_AgentMakeCallConf&>(*ringing->message).callingState, 7);
    const std::optional<arrival> offered = b.wait_for(Class_ACD, Type_ACD_CallDelivered);
    ASSERT_TRUE(offered);
    const auto& delivered = dynamic_cast<SIPCCMsg_ACD_CallDelivered&>(*offered->message);
    EXPECT_EQ(delivered.callerName, "7001");
    EXPECT_EQ(delivered.callerType, 1);
    // The callee is given the caller's address here, with the offer; the caller has to wait for
    // the callee's until the callee reports the call received.
    EXPECT_EQ(delivered.lanIP, at_a.ip);
    EXPECT_EQ(delivered.lanMainSockPort, at_a.port);
    EXPECT_FALSE(a.wait_for(Class_ACD, Type_ACD_CallArriveToAgent, kQuiet)) << "not before the callee has the call";

    auto received = std::make_shared<SIPCCMsg_Client_AgentCallReceived>();
    received->agentID = "7002";
    // This report is what releases the callee's address to the caller, so it must come after the
    // quiet check above.
    b.send(sim->get(roles::acd), received);
    const std::optional<arrival> arrived = a.wait_for(Class_ACD, Type_ACD_CallArriveToAgent);
    ASSERT_TRUE(arrived);
    const auto& arrival_message = dynamic_cast<SIPCCMsg_ACD_CallArriveToAgent&>(*arrived->message);
    EXPECT_EQ(arrival_message.callID, "c-1");
    EXPECT_EQ(arrival_message.lanIP, at_b.ip);
    EXPECT_EQ(arrival_message.lanMainSockPort, at_b.port);

    auto answer = std::make_shared<SIPCCMsg_Client_AgentAnswerCall>();
    answer->callId = "c-1";
    b.send(sim->get(roles::acd), answer);
    const std::optional<arrival> established = a.wait_for(Class_ACD, Type_ACD_CallEstablished);
    ASSERT_TRUE(established);
    EXPECT_EQ(dynamic_cast<SIPCCMsg_ACD_CallEstablished&>(*established->message).callID, "c-1");

    auto hang_up = std::make_shared<SIPCCMsg_Client_AgentHangupCall>();
    hang_up->agentID = "7001";
    hang_up->theOtherParty = "7002";
    // The caller hangs up, so the release goes to the callee and names 7001, the side that left.
    a.send(sim->get(roles::acd), hang_up);
    const std::optional<arrival> released = b.wait_for(Class_ACD, Type_ACD_CallReleased);
    ASSERT_TRUE(released);
    EXPECT_EQ(dynamic_cast<SIPCCMsg_ACD_CallReleased&>(*released->message).releasedParty, "7001");
}

// An agent that takes a rest before the call's delay ends is not offered it until it is ready again.
TEST(ScenarioControl, ScriptedCallWaitsWhileTheAgentRests)
{
    scripted_call call;
    call.agent = "7001";
    call.after_ready = 300ms;
    const auto sim = one_agent({call});
    agent_link agent;
    // Sends a state and waits for its confirmation, so the next step starts with the state in
    // force. The ASSERT leaves only the lambda, not the test.
    const auto state = [&](int32_t value) {
        auto request = std::make_shared<SIPCCMsg_Client_AgentQueryState>();
        request->agentID = "7001";
        request->agentState = value;
        agent.send(sim->get(roles::acd), request);
        ASSERT_TRUE(agent.wait_for(Class_ACD, Type_ACD_AgentQueryStateConf));
    };

    agent.send(sim->get(roles::acd), sign_in());  // waiting
    ASSERT_TRUE(agent.wait_for(Class_ACD, Type_ACD_AgentLoginSucc));
    // The rest has to be in force before the 300 ms that began at the sign-in are over, or the
    // call would already be offered.
    state(3);  // rest
    // 600 ms is twice the call's delay, so the delay has run out well within this wait and only
    // the rest holds the call back.
    EXPECT_FALSE(agent.wait_for(Class_ACD, Type_ACD_CallDelivered, 600ms));
    state(1);
    EXPECT_TRUE(agent.wait_for(Class_ACD, Type_ACD_CallDelivered));
}

// The same request goes to two simulators from one link, and only the first withholds its answer.
// A setting shared between them would silence both, and a shared address would make the answers
// impossible to tell apart.
TEST(ScenarioControl, TwoSimulatorsRunSideBySide)
{
    const auto first = one_agent();
    const auto second = one_agent();
    ASSERT_NE(first->get(roles::acd).address(), second->get(roles::acd).address());
    first->get(roles::redirect).withhold(kSearch);

    agent_link agent;
    agent.send(first->get(roles::redirect), search());
    agent.send(second->get(roles::redirect), search());
    const std::vector<arrival> got = agent.wait(1);
    ASSERT_EQ(got.size(), 1u);
    // The sender's address tells which simulator answered, and the platform address inside must
    // name that simulator's own login role, not the first one's.
    EXPECT_EQ(got[0].ip, second->get(roles::redirect).ip());
    EXPECT_EQ(dynamic_cast<SIPCCMsg_Redirect_SearchPlatformConf&>(*got[0].message).platformIP,
              second->get(roles::login).address());
    EXPECT_TRUE(first->get(roles::redirect).wait_for(kSearch, kWait)) << "the first kept its request";
    // The answer already seen still counts, as the link was not cleared: waiting for two and
    // getting one means that nothing more came from the first simulator.
    EXPECT_TRUE(agent.wait(2, kQuiet).size() == 1u);
}

}  // namespace
