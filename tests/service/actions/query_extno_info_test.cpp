#include "call_fixture.h"

#include "service/actions/query_extno_info.h"
#include "service/protocol/dialling_messages.h"
#include "service/protocol/gateway_messages.h"
#include "service/session/agent_states.h"
#include "service/session/transaction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using namespace actions_test;
using namespace std::chrono_literals;
using kind = std::pair<int32_t, int32_t>;

constexpr const char* kExtensionAgent = "agent9";

// An agent in after-call work with a data center on loopback, about to dial extension 801.
struct lookup_fixture : call_fixture {
    session_test::server_peer data_center;
    session_test::server_peer stranger;
    std::shared_ptr<query_extno_info> lookup;

    explicit lookup_fixture(int32_t state = BackProcess)
    {
        conf& c = *agent->configuration;
        c.corpName = "acme";
        c.loginSucc.dataCenterServerIP = data_center.ip();
        c.serverPorts[conf::kDataCenterPort] = data_center.port();
        agent->agent_state = state;
    }

    std::vector<transport_test::received> sent_to(session_test::server_peer& p, size_t n,
                                                  std::chrono::milliseconds within = 5000ms)
    {
        return p.inbox.wait_from(transport_test::net_port(agent->transport->local_port()), n, within);
    }
    bool dial_extension(const char* text)
    {
        link_frame_writer w(Class_FuncCall, dispidActionCallExtNum, "ActionCallExtNum");
        w.put_text(text);
        const bool handled = agent->dispatch(nullptr, Class_FuncCall, dispidActionCallExtNum, w.data(), w.size(),
                                             htonl(INADDR_LOOPBACK), agent->control_port);
        lookup = std::dynamic_pointer_cast<query_extno_info>(agent->get_current_action());
        return handled && lookup != nullptr;
    }
    // The look-up request that reached the data center, the n-th of them.
    SIPCCMsg_PhoneSearch_ExtNoInfo asked(size_t n = 1)
    {
        const auto got = sent_to(data_center, n);
        return got.size() == n ? decode<SIPCCMsg_PhoneSearch_ExtNoInfo>(got.back()) : SIPCCMsg_PhoneSearch_ExtNoInfo();
    }
    SIPCCMsg_PhoneSearch_ExtNoInfoConf found(const std::string& agent_id, const std::string& numbers,
                                             const std::string& invoke_id)
    {
        SIPCCMsg_PhoneSearch_ExtNoInfoConf m;
        m.invokeID = invoke_id;
        m.realNoList = numbers;
        m.agentId = agent_id;
        return m;
    }
    static SIPCCMsg_ACD_IsAgentLoginConf logged_in(const std::string& agent_id, int32_t state, int32_t login_type = 0)
    {
        SIPCCMsg_ACD_IsAgentLoginConf m;
        m.agentID = agent_id;
        m.bIsAgentLogin = true;
        m.agentState = state;
        m.loginType = login_type;
        return m;
    }
    bool from_data_center(const SIPCCMessage& m) { return from(m, data_center.ip(), data_center.port()); }
    // The requests still waiting for their replies, as (class, type).
    std::vector<kind> waiting() const
    {
        std::vector<kind> out;
        for (const auto& entry : lookup->get_transaction()->pending())
            out.emplace_back(entry.first->request_class, entry.first->request_type);
        return out;
    }
    std::shared_ptr<dial_pstn> dial() const
    {
        return std::dynamic_pointer_cast<dial_pstn>(agent->get_current_action());
    }
};

// The extension is the typed text without its closing character; an empty text stays empty.
TEST(QueryExtNoInfo, ExtensionDropsTheLastCharacter)
{
    lookup_fixture f;
    for (const auto& c : {std::pair<std::string, std::string>{"8001#", "8001"}, {"5", ""}, {"", ""}}) {
        const query_extno_info lookup(f.agent.get(), f.agent.get(), query_extno_info::kName, nullptr, c.first);
        EXPECT_EQ(lookup.ext_no, c.second) << c.first;
    }
}

// In after-call work the look-up goes out at once; the agent behind the extension is asked about at
// the ACD; the reply of its real kind (24, 261) frees the look-up request. What is dialled then
// follows what the ACD says of that agent.
TEST(QueryExtNoInfo, FindsTheAgentThenChoosesWhatToDial)
{
    const struct {
        const char* label;
        SIPCCMsg_ACD_IsAgentLoginConf agent_reply;
        extension_target expected;
    } cases[] = {
        {"waiting, agent login", lookup_fixture::logged_in(kExtensionAgent, Waiting), {kExtensionAgent, ""}},
        {"talking", lookup_fixture::logged_in(kExtensionAgent, Talking), {"", "800123"}},
        {"waiting on a bound phone", lookup_fixture::logged_in(kExtensionAgent, Waiting, 1), {"", "800123"}},
        {"logged out", SIPCCMsg_ACD_IsAgentLoginConf(), {"", "800123"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        lookup_fixture f;
        ASSERT_TRUE(f.dial_extension("801#"));
        EXPECT_TRUE(f.sent_to(f.acd, 1, 200ms).empty());  // no state query in after-call work
        const SIPCCMsg_PhoneSearch_ExtNoInfo request = f.asked();
        EXPECT_EQ(request.extNo, "801");
        EXPECT_EQ(request.corpName, "acme");
        EXPECT_EQ(request.invokeID, "");  // the look-up names no request identifier
        EXPECT_EQ(f.waiting(), (std::vector<kind>{{24, 260}}));

        // The data center may put its own id there: the reply is the one this step waits for.
        ASSERT_TRUE(f.from_data_center(f.found(kExtensionAgent, "800123;800456", "ps-77")));
        const auto check = f.sent_to(f.acd, 1);
        ASSERT_EQ(kinds(check), (std::vector<kind>{{16, 297}}));
        const auto question = decode<SIPCCMsg_Gateway_IsAgentLogin>(check[0]);
        EXPECT_EQ(question.agentID, kExtensionAgent);
        EXPECT_EQ(question.invokeType, 0);
        EXPECT_EQ(f.waiting(), (std::vector<kind>{{16, 297}}));

        SIPCCMsg_ACD_IsAgentLoginConf reply = c.agent_reply;
        reply.agentID = kExtensionAgent;
        ASSERT_TRUE(f.from_acd(reply));
        EXPECT_TRUE(f.lookup->outcome_reported());
        const extension_target target = f.lookup->target();
        EXPECT_EQ(target.agent, c.expected.agent);
        EXPECT_EQ(target.number, c.expected.number);
        if (c.expected.number.empty()) {
            EXPECT_EQ(f.dial(), nullptr);
            ASSERT_NE(f.agent->get_current_action(), nullptr);
            EXPECT_EQ(f.agent->get_current_action()->name(), "dial agent action");
        } else {
            ASSERT_NE(f.dial(), nullptr);
            EXPECT_EQ(f.dial()->number, c.expected.number);
        }
        EXPECT_EQ(f.all_events().find("error:2300"), std::string::npos);
    }
}

// No agent behind the extension: event 17 with 2300, then the first real number alone is dialled,
// or nothing when there is none.
TEST(QueryExtNoInfo, WithoutAnAgentDialsTheFirstRealNumber)
{
    for (const char* numbers : {"800123;800456", "800123", ""}) {
        SCOPED_TRACE(numbers);
        lookup_fixture f;
        ASSERT_TRUE(f.dial_extension("801#"));
        f.asked();
        // Its shortest form: no agentId at all.
        ASSERT_TRUE(f.shortest_from(f.found("", numbers, ""), f.data_center.ip(), f.data_center.port()));
        EXPECT_NE(f.all_events().find("event 17 eventidOnPreOutDialEnd: \"error:2300\""), std::string::npos);
        const auto at_acd = kinds(f.sent_to(f.acd, 1, 200ms));
        EXPECT_EQ(std::count(at_acd.begin(), at_acd.end(), kind{16, 297}), 0);
        if (*numbers == '\0') {
            EXPECT_EQ(f.agent->get_current_action(), nullptr);
        } else {
            ASSERT_NE(f.dial(), nullptr);
            EXPECT_EQ(f.dial()->number, "800123");
        }
    }
}

// Waiting: the ACD is asked for ForeProcess first; whatever state it grants is recorded and the
// look-up follows. A refusal ends the look-up with its notices and nothing is looked up. A lone "#"
// still sends its empty extension.
TEST(QueryExtNoInfo, FromWaitingAsksForForeProcessFirst)
{
    for (const bool granted : {true, false}) {
        SCOPED_TRACE(granted ? "granted" : "refused");
        lookup_fixture f(Waiting);
        ASSERT_TRUE(f.dial_extension("#"));
        const auto state = f.sent_to(f.acd, 1);
        ASSERT_EQ(kinds(state), (std::vector<kind>{{7, 66}}));
        EXPECT_EQ(decode<SIPCCMsg_Client_AgentQueryState>(state[0]).agentState, ForeProcess);
        EXPECT_TRUE(f.sent_to(f.data_center, 1, 200ms).empty());
        SIPCCMsg_ACD_AgentQueryStateConf reply;
        reply.bQuerySucess = granted;
        reply.agentState = BackProcess;  // not the state asked for: taken all the same
        ASSERT_TRUE(f.from_acd(reply));
        if (granted) {
            EXPECT_EQ(f.agent->agent_state, BackProcess);
            EXPECT_EQ(f.asked().extNo, "");
            EXPECT_EQ(f.agent->get_current_action(), f.lookup);
        } else {
            EXPECT_EQ(f.agent->agent_state, Waiting);
            EXPECT_NE(f.all_events().find("<LC>STRING_GET_STATE_FAIL</LC>"), std::string::npos);
            EXPECT_NE(f.all_events().find("error:3002"), std::string::npos);
            EXPECT_EQ(f.agent->get_current_action(), nullptr);
            EXPECT_TRUE(f.sent_to(f.data_center, 1, 200ms).empty());
        }
    }
}

// Replies that come early, from the wrong server or of the request's own kind change nothing: the
// look-up keeps waiting with its request pending, and only the right reply moves it on.
TEST(QueryExtNoInfo, StrayRepliesChangeNothing)
{
    const struct {
        const char* label;
        std::function<bool(lookup_fixture&, const std::string& invoke_id)> stray;
    } cases[] = {
        {"the agent check before its request",
         [](lookup_fixture& f, const std::string&) {
             return f.from_acd(lookup_fixture::logged_in(kExtensionAgent, Waiting));
         }},
        {"a look-up reply from the ACD",
         [](lookup_fixture& f, const std::string& id) { return f.from_acd(f.found(kExtensionAgent, "800123", id)); }},
        {"a look-up reply from a stranger",
         [](lookup_fixture& f, const std::string& id) {
             return f.from(f.found(kExtensionAgent, "800123", id), f.stranger.ip(), f.stranger.port());
         }},
        {"the request's own kind",
         [](lookup_fixture& f, const std::string&) {
             SIPCCMsg_PhoneSearch_ExtNoInfo echoed;
             echoed.extNo = "801";
             f.from_data_center(echoed);
             return true;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        lookup_fixture f;
        ASSERT_TRUE(f.dial_extension("801#"));
        const std::string id = f.asked().invokeID;
        ASSERT_TRUE(c.stray(f, id));
        EXPECT_EQ(f.agent->get_current_action(), f.lookup);
        EXPECT_FALSE(f.lookup->outcome_reported());
        EXPECT_EQ(f.waiting(), (std::vector<kind>{{24, 260}}));
        EXPECT_TRUE(f.sent_to(f.acd, 1, 200ms).empty());
        EXPECT_EQ(f.all_events().find("error:2300"), std::string::npos);

        ASSERT_TRUE(f.from_data_center(f.found(kExtensionAgent, "800123", id)));
        EXPECT_EQ(kinds(f.sent_to(f.acd, 1)), (std::vector<kind>{{16, 297}}));
    }
}

// At the agent check: a look-up reply twice, an answer about another agent or from the data center
// are dropped; the right answer twice starts one dial.
TEST(QueryExtNoInfo, RepeatedOrForeignAgentAnswers)
{
    lookup_fixture f;
    ASSERT_TRUE(f.dial_extension("801#"));
    const std::string id = f.asked().invokeID;
    ASSERT_TRUE(f.from_data_center(f.found(kExtensionAgent, "800123", id)));
    ASSERT_TRUE(f.from_data_center(f.found("agent7", "800999", id)));
    f.sent_to(f.acd, 1);
    EXPECT_EQ(f.sent_to(f.acd, 2, 200ms).size(), 1u);  // one agent check only
    EXPECT_EQ(f.lookup->ext_info_conf.agentId, kExtensionAgent);

    ASSERT_TRUE(f.from_acd(lookup_fixture::logged_in("agent7", Talking)));
    ASSERT_TRUE(f.from(lookup_fixture::logged_in(kExtensionAgent, Talking), f.data_center.ip(), f.data_center.port()));
    EXPECT_FALSE(f.lookup->outcome_reported());
    EXPECT_EQ(f.waiting(), (std::vector<kind>{{16, 297}}));

    ASSERT_TRUE(f.from_acd(lookup_fixture::logged_in(kExtensionAgent, Talking)));
    const std::shared_ptr<dial_pstn> first = f.dial();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->number, "800123");
    f.from_acd(lookup_fixture::logged_in(kExtensionAgent, Talking));
    EXPECT_EQ(f.dial(), first);
}

// An unanswered look-up ends the action at its first expiry; the reply that comes after that
// dials nothing.
TEST(QueryExtNoInfo, LateReplyAfterTheTimeOutDialsNothing)
{
    lookup_fixture f;
    ASSERT_TRUE(f.dial_extension("801#"));
    const std::string id = f.asked().invokeID;
    f.timers.advance(transaction::kResendInterval);
    EXPECT_EQ(f.agent->get_current_action(), nullptr);
    f.from_data_center(f.found("", "800123", id));
    EXPECT_EQ(f.agent->get_current_action(), nullptr);
    EXPECT_EQ(f.all_events().find("error:2300"), std::string::npos);
}

}  // namespace
