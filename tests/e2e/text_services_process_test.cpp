#include "e2e/service_session.h"

#include "service/protocol/call_messages.h"
#include "service/protocol/chat_messages.h"
#include "service/protocol/msg_numbers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace std::chrono_literals;
using namespace platform_sim;
using namespace quorvex;

namespace {

struct session : e2e::service_session {
    explicit session(const char* name) : service_session(name, 440) {}

    void write_config(const std::string& text)
    {
        const std::filesystem::path folder = std::filesystem::path(box.env()[0].substr(26)) / "Orvantel";
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "Config.ini") << text;
    }

    bool log_in_ready()
    {
        return command("login acme 7001 s3cret " + sim->get(roles::redirect).address()) &&
               wait_event("event 5 eventidOnClientStateChange: 1");
    }

    // A web-chat visitor's talk delivered to the agent; its call id as the agent's answer names it.
    std::string deliver_web_chat(const std::string& visitor)
    {
        scripted_call talk;
        talk.agent = "7001";
        talk.caller = visitor;
        talk.caller_type = 7;
        talk.talk_type = 1;
        if (!sim->deliver_call(talk)) return "";
        const auto answer = sim->get(roles::acd).wait_for({Class_Client, Type_Client_AgentAnswerCall}, e2e::kProcessWait);
        const auto* a = answer ? answer->template as<SIPCCMsg_Client_AgentAnswerCall>() : nullptr;
        return a ? a->callId : "";
    }
};

// A chat line from the far party reaches the control as event 8; the agent's own line goes to the
// text-chat server addressed to the call's other party, whose echo comes back.
TEST(TextServicesProcess, ChatLinesBothWays)
{
    session s("chat_lines");
    ASSERT_TRUE(s.start());
    ASSERT_TRUE(s.log_in_ready());
    scripted_call call;
    call.agent = "7001";
    call.caller = "peer";
    call.caller_type = 1;
    ASSERT_TRUE(s.sim->deliver_call(call));
    ASSERT_TRUE(s.wait_event("event 5 eventidOnClientStateChange: 2"));
    ASSERT_TRUE(s.command("chat \"hello there\""));
    const auto line = s.sim->get(roles::text_chat).wait_for({Class_Client, Type_Client_TextChat}, e2e::kProcessWait);
    ASSERT_TRUE(line);
    const auto* chat = line->as<SIPCCMsg_Client_TextChat>();
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(chat->Sender, "7001");
    EXPECT_EQ(chat->Receiver, "peer");
    EXPECT_EQ(chat->ChatWords, "hello there");
    EXPECT_TRUE(s.wait_event("event 8 eventidOnChatMsgDelivered: \"peer\" | \"echo: hello there\" | 0"));
    ASSERT_TRUE(s.command("exit"));
}

// Web chats: each is announced (event 24) and answered to the ACD at once; the desktop's clear tells
// the ACD, the ACD's release does not need telling, and both end the talk at the desktop (event 18 kind 51).
TEST(TextServicesProcess, WebChatTalksOpenedAndEnded)
{
    session s("web_chat");
    ASSERT_TRUE(s.start());
    ASSERT_TRUE(s.log_in_ready());
    const std::string first = s.deliver_web_chat("visitor@site");
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(s.wait_event("event 24 eventidOnAddTalkToWebChat: \"1\" | \"visitor@site\" | \"7001\" | \"" + first +
                             "\" | \"\" | \"7\" | \"\""));
    ASSERT_TRUE(s.command("call ActionWebChatClear " + first + " 0"));
    const auto hangup = s.sim->get(roles::acd).wait_for({Class_Client, Type_Client_AgentHangupCall}, e2e::kProcessWait);
    ASSERT_TRUE(hangup);
    const auto* h = hangup->as<SIPCCMsg_Client_AgentHangupCall>();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->callID.value_or(""), first);
    EXPECT_EQ(h->talkType, 1);
    EXPECT_TRUE(s.wait_event("event 18 eventidOnUserLoginInfo: 51 | \"" + first + "|$|visitor@site\""));

    const std::string second = s.deliver_web_chat("other@site");
    ASSERT_FALSE(second.empty());
    ASSERT_TRUE(s.sim->release_chat_talk("7001", second, 1));
    EXPECT_TRUE(s.wait_event("event 18 eventidOnUserLoginInfo: 51 | \"" + second + "|$|other@site\""));
    // Nothing further goes to the ACD for a released talk, and the agent stays ready.
    EXPECT_EQ(s.sim->get(roles::acd).received({Class_Client, Type_Client_AgentHangupCall}).size(), 1u);
    ASSERT_TRUE(s.command("exit"));
}

// Log uploads: only to a destination the site's configuration allows.
TEST(TextServicesProcess, LogUploadOnlyToAnAllowedDestination)
{
    session s("log_upload");
    s.write_config("[LogUpload]\nAllowedDestinations=logs.acme.invalid\n");
    ASSERT_TRUE(s.start());
    ASSERT_TRUE(s.log_in_ready());
    ASSERT_TRUE(s.sim->request_log_upload("7001", "2026-01-01 0|2026-01-01 23", "ops@elsewhere.invalid"));
    EXPECT_TRUE(s.box.wait_for_log("log upload to ops@elsewhere.invalid refused"));
    ASSERT_TRUE(s.sim->request_log_upload("7001", "2026-01-01 0|2026-01-01 23", "ops@logs.acme.invalid"));
    EXPECT_TRUE(s.box.wait_for_log("AddLogTransFile, description = 2026-01-01 0|2026-01-01 23 address=ops@logs.acme.invalid"));
    EXPECT_EQ(s.box.log().find("address=ops@elsewhere.invalid"), std::string::npos);
    ASSERT_TRUE(s.command("exit"));
}

}  // namespace
