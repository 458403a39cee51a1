/*
 * Checks the agent's text chats, its log upload rule and its speech-to-text control. The chat
 * table and the two helper functions are called directly with made-up ticks and strings. The other
 * tests use an agent whose fixture has initialised it and emptied the link, so that events() shows
 * just what the test caused. Commands go in through dispatch, chat deliveries straight into the
 * agent, and the results are read from the desktop link, the ACD peer's inbox or the process's
 * thread count.
 */
#include "service/protocol/IPCCMsgExchanger.h"
#include "service/protocol/control_link_args.h"
#include "service/protocol/control_link_ids.h"
#include "service/protocol/heartbeat_messages.h"
#include "service/session/chat_talks.h"
#include "service/session/log_upload_policy.h"
#include "service/session/login_info.h"
#include "service/session/session_peers.h"
#include "service/speech/att_engine.h"
#include "support/thread_count.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>
#include <string>
#include <vector>

namespace {

using namespace quorvex;
using session_test::agent_fixture;
using namespace std::chrono_literals;

struct fixture : agent_fixture {
    fixture()
    {
        // Set before any command is sent; the idle time report carries this account as its sender.
        agent->login_info->account = "a1@corp";
        send(dispidInitialize, [](link_frame_writer& w) { w.put_text("1234567"); });
        link.sent.clear();
    }

    bool send(int32_t dispid, const std::function<void(link_frame_writer&)>& args = {})
    {
        link_frame_writer w(Class_FuncCall, dispid, "call");
        if (args) args(w);
        return agent->dispatch(nullptr, Class_FuncCall, dispid, w.data(), w.size(), htonl(INADDR_LOOPBACK),
                               agent->control_port);
    }

    // Hands the delivery to the agent without a network message, as if the ACD had sent it. The
    // agent still answers the ACD over the real connection, so a test can count those answers.
    void deliver(const std::string& call_id, const std::string& caller, int32_t talk_type = 1)
    {
        auto d = std::make_shared<SIPCCMsg_ACD_CallDelivered>();
        d->callID = call_id;
        d->callerName = caller;
        d->callerType = 7;
        d->talkType = talk_type;
        agent->on_chat_talk_delivered(d);
    }
};

TEST(ChatTalks, ReplacedByIdAndAgedOut)
{
    chat_talks table;
    std::vector<std::string> aged;
    // Receives the talks that the table drops by itself. A talk replaced under its own id is not
    // reported, as the empty list further down shows.
    const auto note = [&](const std::string& id, const chat_talk&) { aged.push_back(id); };
    chat_talk first;
    first.caller = "one";
    table.open("c1", first, 1000, note);
    chat_talk again;
    again.caller = "two";
    table.open("c1", again, 2000, note);
    ASSERT_NE(table.find("c1"), nullptr);
    EXPECT_EQ(table.find("c1")->caller, "two");
    EXPECT_EQ(table.size(), 1u);

    // A talk whose end never came leaves once it is older than a shift; the tick may wrap meanwhile.
    table.open("c2", chat_talk{}, 2000 + chat_talks::kMaxAgeMs, note);
    EXPECT_TRUE(aged.empty());
    table.open("c3", chat_talk{}, 2001 + chat_talks::kMaxAgeMs, note);
    EXPECT_EQ(aged, std::vector<std::string>{"c1"});
    EXPECT_EQ(table.size(), 2u);

    chat_talks full;
    aged.clear();
    // One talk more than the table holds, so the last open pushes out the oldest, t0, and reports
    // it like an aged one. The ticks start 256 below the 32-bit limit, so from the 257th talk on
    // they begin again at 0, and ages must come from unsigned differences.
    for (size_t i = 0; i < chat_talks::kMaxTalks + 1; ++i)
        full.open("t" + std::to_string(i), chat_talk{}, static_cast<uint32_t>(0xFFFFFF00u + i), note);
    EXPECT_EQ(full.size(), chat_talks::kMaxTalks);
    EXPECT_EQ(aged, std::vector<std::string>{"t0"});
}

TEST(ChatTalks, CallerAccountIsThePartBeforeTheFirstAtSign)
{
    // A name without an at sign has no account part, so the answer is empty and not the whole
    // name.
    EXPECT_EQ(caller_account_of("visitor"), "");
    EXPECT_EQ(caller_account_of("v@a@b"), "v");
    EXPECT_EQ(caller_account_of("@x"), "");
}

TEST(LogUploadPolicy, AnyHostUnlessTheSiteNamesSome)
{
    // The list is split at semicolons and hosts are compared without regard to case. Empty entries
    // do not count: ";" alone restricts nothing, and the empty entry after "logs.acme;" does not
    // match the empty host of "ops@".
    const struct {
        const char* address;
        const char* allowed;
        bool ok;
    } cases[] = {
        {"ops@logs.acme", "logs.acme", true},
        {"ops@LOGS.acme", "x;logs.acme", true},
        {"ops@logs.acme", "", true},  // no list: no restriction
        {"ops@anywhere", ";", true},
        {"ops@evil", "logs.acme", false},
        {"logs.acme", "logs.acme", false},          // no at sign
        {"ops@", "logs.acme;", false},              // empty host
        {"logs.acme@evil", "logs.acme", false},     // the host is after the last at sign
    };
    for (const auto& c : cases)
        EXPECT_EQ(log_upload_destination_allowed(c.address, c.allowed), c.ok) << c.address << " / " << c.allowed;
}

TEST(AgentChat, TalksOpenedAnsweredAndEnded)
{
    fixture f;
    f.deliver("c1", "first@site");
    f.deliver("c1", "second@site");  // the same id: one talk, the second delivery's
    EXPECT_EQ(f.agent->chat_talk_table.size(), 1u);
    EXPECT_EQ(f.agent->chat_talk_table.find("c1")->caller_account, "second");
    // The inbox fills from another connection, so the test waits for both answers before going on.
    EXPECT_EQ(f.acd.inbox.wait(2).size(), 2u);  // each delivery answered once

    f.link.sent.clear();
    EXPECT_TRUE(f.send(dispidActionWebChatClear, [](link_frame_writer& w) { w.put_text("c1").put_int32(1); }));
    EXPECT_EQ(f.events(), std::vector<std::string>{"event 18 eventidOnUserLoginInfo: 51 | \"c1|$|second@site\""});
    // Flag 1 ends the talk here only: nothing more reaches the ACD.
    EXPECT_EQ(f.acd.inbox.wait(3, 300ms).size(), 2u);
    // The talk is already gone, and ending an unknown id returns false.
    EXPECT_FALSE(f.agent->end_chat_talk("c1"));

    f.deliver("a", "x");
    f.deliver("b", "y");
    f.link.sent.clear();
    f.agent->end_all_chat_talks();
    EXPECT_EQ(f.events(), (std::vector<std::string>{"event 18 eventidOnUserLoginInfo: 51 | \"a|$|x\"",
                                                   "event 18 eventidOnUserLoginInfo: 51 | \"b|$|y\""}));
    EXPECT_EQ(f.agent->chat_talk_table.size(), 0u);
}

TEST(AgentChat, IdleTimeReport)
{
    fixture f;
    // Text that is not JSON leaves the command unhandled and sends nothing to the ACD.
    EXPECT_FALSE(f.send(dispidActionWebChatReportTimeOut, [](link_frame_writer& w) { w.put_text("{not json"); }));
    EXPECT_TRUE(f.acd.inbox.wait(1, 300ms).empty());

    EXPECT_TRUE(f.send(dispidActionWebChatReportTimeOut, [](link_frame_writer& w) {
        w.put_text(R"({"sessionInfo":[{"callID":"c1","idelTime":12.9},{"callID":"c2","idelTime":-3}]})");
    }));
    const auto got = f.acd.inbox.wait(1);
    ASSERT_EQ(got.size(), 1u);
    SIPCCMsg_HeartBeat beat;
    ASSERT_TRUE(CIPCCMsgExchanger().Deserialize(got[0].bytes.data(), static_cast<int32_t>(got[0].bytes.size()), beat));
    EXPECT_EQ(beat.sender(), "a1@corp");
    ASSERT_EQ(beat.chatIdle.size(), 2u);
    EXPECT_EQ(beat.chatIdle[0].callID, "c1");
    // Fractions are cut off, not rounded, so 12.9 becomes 12, and a negative time becomes 0.
    EXPECT_EQ(beat.chatIdle[0].idleTime, 12);
    EXPECT_EQ(beat.chatIdle[1].idleTime, 0);
}

TEST(AgentSpeech, CommandsAndResults)
{
    fixture f;
    // Only text that can't be parsed is unhandled. The well-formed commands below all count as
    // handled, even with an unknown name, an object as param or a number too large for 32 bits.
    EXPECT_FALSE(f.send(dispidActionSendCmd, [](link_frame_writer& w) { w.put_text("nope"); }));
    for (const char* command : {R"({"name":"ATTEngineChangeState","param":"1"})",
                                R"({"name":"ATTEngineSetCutTime","param":"99999999999"})",
                                R"({"name":"ATTEngineSetAudioTransfer","param":"UDP"})",
                                R"({"name":"other","param":{"x":1}})"}) {
        EXPECT_TRUE(f.send(dispidActionSendCmd, [&](link_frame_writer& w) { w.put_text(command); })) << command;
    }
    // The second argument picks the speaker: 1 gives the role Customer, 0 gives Agent. The count
    // of two events below also shows that the four commands above sent none.
    f.agent->notify_attengine_result("hello", 1);
    f.agent->notify_attengine_result("hi", 0);
    const std::vector<std::string> events = f.events();
    ASSERT_EQ(events.size(), 2u);
    // The param is the result's JSON as a JSON string, each with its line feed.
    EXPECT_EQ(events[0], R"(event 25 eventidOnReceiveInfo: "{"name":"ATTEngineOnResult","param":"{\"content\":\"hello\",\"role\":\"Customer\",\"time\":\"\"}\n"}
")");
    EXPECT_NE(events[1].find("Agent"), std::string::npos);
}

// Speech to text costs no thread until the desktop switches a direction on, and none is left after
// the logout.
TEST(AgentSpeech, EngineThreadsFollowTheSwitchesAndEndAtLogout)
{
    fixture f;
    const std::string data = f.documents.path() + "/Orvantel";
    // The directory and both files must exist before the engine starts, as Config.ini names the
    // file that holds the network address.
    std::filesystem::create_directories(data);
    test_support::write_file(data + "/net.txt", "127.0.0.1");
    test_support::write_file(data + "/Config.ini", "[ATTEngine]\nNetConfigFile=" + data + "/net.txt\n");
    // Counted once the fixture is up, so its own threads are part of the base and only later ones
    // show as a difference.
    const size_t idle = thread_count();
    const auto switch_to = [&](const std::string& param) {
        // The param is pasted into the JSON unescaped, so it must hold no quotes or backslashes.
        const std::string command = R"({"name":"ATTEngineChangeState","param":")" + param + R"("})";
        EXPECT_TRUE(f.send(dispidActionSendCmd, [&](link_frame_writer& w) { w.put_text(command); }));
    };

    f.agent->start_att_engine();
    EXPECT_EQ(thread_count(), idle);
    switch_to("01");
    EXPECT_EQ(thread_count(), idle + 3);
    f.agent->stop_logged_in_machinery();
    // The threads may still be winding down after the logout call returns, so the count is polled
    // every 5 ms for up to 10 s. Comparing at once could fail on a thread about to end.
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (thread_count() > idle && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(thread_count(), idle);
    // Called after the last count, so it can't hide a thread that the logout left running.
    quorvex::att_engine_stop();
}

}  // namespace
