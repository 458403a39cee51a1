/*
 * Checks that calls on the agent come out on the recorded link as the right event frames, and that
 * a state change or a report from a media thread leads to the right traffic. The tests build an
 * agent_fixture, call the agent, then compare raw frames in link.sent or their readable form from
 * events(). Entering the waiting state has a second receiver, the ACD peer's inbox, where the
 * queue query must arrive. The cross-thread case also has to run the loop's queued task itself,
 * since no loop is running in the test.
 */
#include "service/foundation/public/log_capture.h"
#include "service/protocol/IPCCMsgExchanger.h"
#include "service/protocol/agent_state_messages.h"
#include "service/session/agent_states.h"
#include "service/session/session_peers.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace
{

using namespace quorvex;
using session_test::agent_fixture;

// Takes ints so that an expected frame can be listed as plain numbers and letters without casts.
// Zero values become real bytes of the string, so comparisons cover terminators and padding too.
std::string bytes_of(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out.push_back(static_cast<char>(v));
    return out;
}

// Each writer's event as the control stand-in reads it.
TEST(AgentEvents, EachWriterSendsItsEventInItsLayout)
{
    // The order in a frame is not always the order of the arguments: agent_login_succ(2, 5,
    // "dept") goes out as 2, "dept", 5, and the chat message's leading 4 goes out last. The loss
    // rate is a fraction sent as percent text with two decimals, so 0.0123 becomes "1.23".
    const struct {
        std::function<void(agent&)> write;
        const char* shown;
    } cases[] = {
        {[](agent& a) { a.notify_event_login(1, 3); }, "event 1 eventidOnLogin: 1 | 3"},
        {[](agent& a) { a.notify_event_agent_login_succ(2, 5, "dept"); },
         "event 2 eventidOnAgentLoginSucc: 2 | \"dept\" | 5"},
        {[](agent& a) { a.notify_event_agent_make_call_conf(7); }, "event 4 eventidOnAgentMakeCallConf: 7"},
        {[](agent& a) { a.notify_call_delivered("c1", "u1", "a1", "od"); },
         "event 6 eventidOnCallDelivered: \"c1\" | \"u1\" | \"a1\" | \"od\""},
        {[](agent& a) { a.notify_chat_msg_delivered(4, "bob", "hi"); },
         "event 8 eventidOnChatMsgDelivered: \"bob\" | \"hi\" | 4"},
        {[](agent& a) { a.notify_system_msg("<LC>STRING_HOLD_CALL</LC>"); },
         "event 8 eventidOnChatMsgDelivered: \"system\" | \"<LC>STRING_HOLD_CALL</LC>\" | 0"},
        {[](agent& a) { a.notify_queue_size(12); }, "event 9 eventidOnQueueSize: 12"},
        {[](agent& a) { a.on_audio_lost_rate(0.0123f); }, "event 14 eventidOnAudioLostRate: \"1.23\""},
        {[](agent& a) { a.on_audio_lost_rate(0.0f); }, "event 14 eventidOnAudioLostRate: \"0.00\""},
        {[](agent& a) { a.notify_event_agent_login_failed("why"); }, "event 15 eventidOnAgentLoginFailed: \"why\""},
        {[](agent& a) { a.notify_event_pre_out_dial_end(""); }, "event 17 eventidOnPreOutDialEnd: \"\""},
        {[](agent& a) { a.notify_event_user_login_info(54, "800"); }, "event 18 eventidOnUserLoginInfo: 54 | \"800\""},
        {[](agent& a) { a.notify_event_agent_out_dial_conf("id9"); }, "event 19 eventidOnAgentOutdialConf: \"id9\""},
        {[](agent& a) { a.notify_add_talk_to_webchat("1", "2", "3", "4", "5", "6", "7"); },
         "event 24 eventidOnAddTalkToWebChat: \"1\" | \"2\" | \"3\" | \"4\" | \"5\" | \"6\" | \"7\""},
    };
    for (const auto& c : cases) {
        // A fresh fixture for each case keeps earlier frames out of link.sent, so index 0 is the
        // event under test.
        agent_fixture f;
        c.write(*f.agent);
        ASSERT_EQ(f.link.sent.size(), 1u) << c.shown;
        EXPECT_EQ(f.events()[0], c.shown);
    }
}

TEST(AgentEvents, LengthsOfTheFixedLayouts)
{
    agent_fixture f;
    f.agent->notify_event_login(1, 3);
    f.agent->notify_system_msg("");
    f.agent->notify_event_agent_login_succ(2, 5, "d");
    // The frames are indexed below, so the count has to hold first. Numbers are little-endian, and
    // the head takes nine bytes here: 33 in four, the event number in four, then one zero.
    ASSERT_EQ(f.link.sent.size(), 3u);
    // Event 1: head, outcome, flag and two zero bytes.
    EXPECT_EQ(f.link.sent[0], bytes_of({33, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0}));
    EXPECT_EQ(f.link.sent[1].size(), 21u); // 9 + "system" + NUL + NUL + 4
    // Event 2 carries its int16 after the text.
    EXPECT_EQ(f.link.sent[2], bytes_of({33, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 'd', 0, 5, 0}));
}

// A text that would run past the 4096-byte buffer refuses the event instead of cutting it.
TEST(AgentEvents, OversizeEventIsRefusedWithALogLine)
{
    agent_fixture f;
    log_capture log;
    f.agent->notify_system_msg(std::string(4096, 'x'));
    // The text is 4075 characters long: 9 for the head, 7 for "system" and its NUL, 4075, 1 for
    // its NUL and 4 for the number make 4096. A full buffer is therefore still accepted, and the
    // single frame counted below is this one.
    f.agent->notify_system_msg(std::string(4096 - 9 - 7 - 1 - 4, 'x')); // exactly fills the buffer
    ASSERT_EQ(f.link.sent.size(), 1u);
    EXPECT_EQ(f.link.sent[0].size(), 4096u);
    EXPECT_NE(log.lines().find("refused"), std::string::npos);
}

// From a media thread the loss rate only queues its event; the loop sends it.
TEST(AgentEvents, LossRateFromAnotherThreadGoesOutOnTheLoop)
{
    agent_fixture f;
    std::thread media([&] { f.agent->on_audio_lost_rate(0.5f); });
    // Joining first proves that the call has finished, so an empty link means the event was queued
    // and not merely late.
    media.join();
    EXPECT_TRUE(f.link.sent.empty());
    // take() hands over the queued task and the second pair of parentheses runs it on the test's
    // thread, which stands for the loop.
    f.loop.take()();
    ASSERT_EQ(f.link.sent.size(), 1u);
    EXPECT_EQ(f.events()[0], "event 14 eventidOnAudioLostRate: \"50.00\"");
}

// Only a change is reported; entering the waiting state also asks the ACD for its queue, after the event.
TEST(AgentState, ChangeOnlyAndQueueQueryOnWaiting)
{
    agent_fixture f;
    f.agent->configuration->loginSucc.agentName_Return = "agent7";
    // Two departments are configured, but the query checked below names just the first.
    f.agent->configuration->departmentItems = {"corp%^#sales", "corp%^#support"};

    f.agent->set_agent_state(Talking);
    f.agent->set_agent_state(Talking);
    EXPECT_EQ(f.events(), std::vector<std::string>{"event 5 eventidOnClientStateChange: 4"});
    EXPECT_TRUE(f.agent->is_in_call_state());

    f.agent->set_agent_state(Waiting);
    EXPECT_EQ(f.events().back(), "event 5 eventidOnClientStateChange: 1");
    const auto arrived = f.acd.inbox.wait(1);
    ASSERT_EQ(arrived.size(), 1u);
    SIPCCMsg_Client_GetCallingQueueInfo query;
    CIPCCMsgExchanger().Deserialize(arrived[0].bytes.data(), static_cast<int32_t>(arrived[0].bytes.size()), query);
    EXPECT_EQ(query.theDepartment, "corp%^#sales");
    EXPECT_EQ(query.userName, "agent7");

    // Repeating the state must add neither an event nor a query. Asking the inbox for two messages
    // with a 300 ms limit gives a wrong second query time to arrive before the count is checked.
    f.agent->set_agent_state(Waiting);
    EXPECT_EQ(f.link.sent.size(), 2u);
    EXPECT_EQ(f.acd.inbox.wait(2, std::chrono::milliseconds(300)).size(), 1u);
    EXPECT_FALSE(f.agent->is_in_call_state());
}

TEST(AgentState, InCallStates)
{
    std::vector<int32_t> in_call;
    // Runs through the whole range 0 to 17, so a state wrongly added to the in-call set fails the
    // test just as a missing one does. Talking (4) belongs to it, Waiting (1) does not.
    for (int32_t s = 0; s <= 17; ++s)
        if (is_in_call_state(s))
            in_call.push_back(s);
    EXPECT_EQ(in_call, (std::vector<int32_t>{2, 4, 5, 8, 9, 10, 11, 12, 15, 16}));
}

} // namespace
