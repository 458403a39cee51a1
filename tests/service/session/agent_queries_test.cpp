/*
 * Plays the control's part towards the agent: a request is framed as Class_FuncCall, handed to
 * on_message, and the reply on the recorded link is compared byte for byte with a Class_FuncReturn
 * frame built here. Tables of ids and expected values run through expect_answers, which uses
 * call() for the request and answer() for the reply. Configuration, login record and active call
 * are set directly on the agent, so no real login or call is needed. Two requests work
 * differently: setting the caller number changes stored trunk groups without a reply, and the
 * free-agent request goes to the ACD, whose answer returns to the control as an event.
 */
#include "service/foundation/public/log_capture.h"
#include "service/foundation/scrambler.h"
#include "service/protocol/IPCCMsgExchanger.h"
#include "service/protocol/agent_state_messages.h"
#include "service/protocol/control_link_ids.h"
#include "service/session/session_peers.h"

#include <gtest/gtest.h>

#include <json/json.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace {

using namespace quorvex;
using session_test::agent_fixture;

const uint32_t kControlIp = transport_test::kLoopback;

// The call as the control sends it, handed to the agent's map.
bool call(agent& a, int32_t dispid, const std::string& name = "Get", const std::string* text_argument = nullptr)
{
    link_frame_writer frame(Class_FuncCall, dispid, name);
    // A null pointer means the call has no argument, while a pointer to an empty string sends an
    // argument that is present but empty. The caller-number test relies on that difference.
    if (text_argument) frame.put_text(*text_argument);
    // Goes straight to on_message, so these tests need not present the access code that calls
    // through dispatch need.
    return a.on_message(nullptr, Class_FuncCall, dispid, frame.data(), frame.size(), kControlIp, htons(5000));
}

// The default name "Get" has to match the one in call(), because the agent copies the request's
// name into its reply.
std::string answer(int32_t dispid, const std::function<void(link_frame_writer&)>& put, const std::string& name = "Get")
{
    link_frame_writer frame(Class_FuncReturn, dispid, name);
    put(frame);
    return std::string(frame.data(), static_cast<size_t>(frame.size()));
}

// These helpers fix the type of an expected value as well as the value: 0 written as i16 and 0
// written as i32 give frames of different length, so an answer of the wrong width fails. The value
// is captured by copy, so it outlives the temporaries in the tables.
std::function<void(link_frame_writer&)> text(const std::string& v) { return [v](auto& w) { w.put_text(v); }; }
std::function<void(link_frame_writer&)> i32(int32_t v) { return [v](auto& w) { w.put_int32(v); }; }
std::function<void(link_frame_writer&)> i16(int16_t v) { return [v](auto& w) { w.put_int16(v); }; }
std::function<void(link_frame_writer&)> byte(uint8_t v) { return [v](auto& w) { w.put_byte(v); }; }

struct query_case {
    int32_t dispid;
    std::function<void(link_frame_writer&)> value;
};

void expect_answers(agent_fixture& f, const std::vector<query_case>& cases)
{
    for (const query_case& c : cases) {
        SCOPED_TRACE(c.dispid);
        // Earlier answers are dropped, so the count of one below belongs to this query alone and a
        // query that answers twice is noticed.
        f.link.sent.clear();
        EXPECT_TRUE(call(*f.agent, c.dispid));
        // A failed ASSERT leaves this helper only; the calling test carries on with its next step.
        ASSERT_EQ(f.link.sent.size(), 1u);
        EXPECT_EQ(f.link.sent[0], answer(c.dispid, c.value));
    }
}

// Replaces the whole Config.ini, so a test has to pass all the settings it wants in one text. The
// folder may exist already.
void write_config(const agent_fixture& f, const std::string& text)
{
    const std::filesystem::path folder = std::filesystem::path(f.documents.path()) / "Orvantel";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "Config.ini") << text;
}

// Before login the record's initial values go out, and the call-related rows their no-call values.
TEST(AgentQueries, BeforeLoginAndWithoutACall)
{
    agent_fixture f;
    // A default-made record supplies the expected role, so the table follows the record's own
    // initial value and not a copied number.
    const SIPCCMsg_Login_UserLoginSucc initial;
    // With no call, the two int16 call queries answer -1. The ACD query answers 0x31, the
    // character '1', whereas with an active call it answers the plain byte 1 or 0.
    expect_answers(f, {
                          {dispidGetDeptment, text("")},
                          {dispidGetCorp, text("")},
                          {dispidGetCallType, i16(-1)},
                          {dispidGetPrivateData, text("")},
                          {dispidGetCallPartyType, i16(-1)},
                          {dispidGetRoleInCompany, i32(initial.user_role)},
                          {dispidGetAgentAccount, text("")},
                          {dispidGetIsCCNUser, i32(0)},
                          {dispidGetAgentType, i16(0)},
                          {dispidGetIsSMSEnabled, i32(0)},
                          {dispidGetManagerID, text("")},
                          {dispidGetIsMonit, i32(0)},
                          {dispidGetIsCallFromACD, byte(0x31)},
                          {dispidGetIsOutDialOpenURL, i32(0)},
                          {dispidGetIsCallInOpenURL, i32(0)},
                          {dispidGetParkReasons, text("")},
                          {dispidGetIsOutDialMode, i32(0)},
                          {dispidGetCanConference, i32(0)},
                      });
}

TEST(AgentQueries, LoginValues)
{
    agent_fixture f;
    // A reference, so the assignments below change the agent's own configuration.
    conf& c = *f.agent->configuration;
    c.corpName = "corp";
    // The department query answers with the first entry, "sales", and not with the list.
    c.departments = {"sales", "support"};
    c.loginSucc.agentName_Return = "agent7";
    c.loginSucc.managerID = "m100";
    c.loginSucc.user_role = 3;
    // Too big for the int16 answer on purpose: 70000 - 65536 leaves 4464.
    c.loginSucc.agentType = 70000;
    c.loginSucc.iSms_Type = 1;
    // The two times go out as one text joined by "#.#", so 30 and 60 become "30#.#60".
    c.loginSucc.remindTalkTime = 30;
    c.loginSucc.remindProcessTime = 60;
    c.loginSucc.bOutDialOpenURL = 0xFF;
    c.loginSucc.bCallInOpenURL = 1;
    c.loginSucc.isOutDial = 1;
    // This id is what the dispidGetIVRReturn query answers.
    c.queryIncrementFuncConf.funcID = 9;
    c.parkReasonsConf.parkReasons = "1,lunch|2,meeting";
    c.notifyAgentLoginConf.CanConference = 1;
    expect_answers(f, {
                          {dispidGetDeptment, text("sales")},
                          {dispidGetCorp, text("corp")},
                          {dispidGetRoleInCompany, i32(3)},
                          {dispidGetAgentAccount, text("agent7")},
                          {dispidGetIsCCNUser, i32(0)},
                          {dispidGetAgentType, i16(4464)},  // the low 16 bits of 70000
                          {dispidGetIsSMSEnabled, i32(1)},
                          {dispidGetManagerID, text("m100")},
                          {dispidGetRemindTime, text("30#.#60")},
                          {dispidGetIsOutDialOpenURL, i32(-1)},  // the byte sign-extended
                          {dispidGetIVRReturn, i32(9)},
                          {dispidGetIsCallInOpenURL, i32(1)},
                          {dispidGetParkReasons, text("1,lunch|2,meeting")},
                          {dispidGetIsOutDialMode, i32(1)},
                          {dispidGetCanConference, i32(1)},
                      });
}

TEST(AgentQueries, ActiveCallValues)
{
    agent_fixture f;
    auto call_record = std::make_shared<local_call>();
    call_record->remote = "u1";
    connection remote;
    // The same id as the call's remote, which marks this connection as the far end; its device
    // type 5 is the expected party type.
    remote.party_id = "u1";
    remote.device.type = 5;
    call_record->connections.push_back(remote);
    call_record->attributes[call_key::kPrivateData] = std::string("pd");
    call_record->attributes[call_key::kIsAcdCall] = char{1};
    call_record->monitoring_call = true;
    f.agent->set_active_call(call_record);
    expect_answers(f, {
                          {dispidGetCallType, i16(0)},
                          {dispidGetPrivateData, text("pd")},
                          {dispidGetCallPartyType, i16(5)},
                          {dispidGetIsMonit, i32(1)},
                          {dispidGetIsCallFromACD, byte(1)},
                      });

    // The agent shares this record, so changes made here show in the next answers without setting
    // the active call again. Together with the login type below they turn the call type from 0 to
    // -1 and the party type from 5 to 2, though the connection still says 5.
    call_record->direction = 1;
    // With a call but no such attribute the answer is 0, unlike the 0x31 given when there is no
    // call.
    call_record->attributes.erase(call_key::kIsAcdCall);
    f.agent->configuration->loginType = 1;  // through a bound phone
    expect_answers(f, {
                          {dispidGetCallType, i16(-1)},
                          {dispidGetCallPartyType, i16(2)},
                          {dispidGetIsCallFromACD, byte(0)},
                      });
}

TEST(AgentQueries, PrivateDataEncodedOnlyWithACall)
{
    agent_fixture f;
    write_config(f, "[OutDialMode]\nEncodeUUIData=1\n");
    // Encoding is switched on, yet without a call the answer stays an empty text and is not an
    // encoded empty string.
    expect_answers(f, {{dispidGetPrivateData, text("")}});

    auto call_record = std::make_shared<local_call>();
    call_record->attributes[call_key::kPrivateData] = std::string("order=42");
    f.agent->set_active_call(call_record);
    expect_answers(f, {{dispidGetPrivateData, text(scramble_and_base64("order=42"))}});
}

TEST(AgentQueries, NameIsCopiedBackAndOversizeAnswersAreRefused)
{
    agent_fixture f;
    // An empty name in the request must give an empty name in the reply, which shows that the name
    // is copied and not a constant.
    EXPECT_TRUE(call(*f.agent, dispidGetIsCCNUser, ""));
    ASSERT_EQ(f.link.sent.size(), 1u);
    EXPECT_EQ(f.link.sent[0], answer(dispidGetIsCCNUser, i32(0), ""));

    f.agent->configuration->parkReasonsConf.parkReasons = std::string(100, 'r');
    log_capture log;
    // The request still fits: 4 + 4 + 4000 + 1 makes 4009 bytes. The answer adds 100 letters and a
    // NUL, 4110 in all, and is refused whole. The handler still returns true, and the one frame on
    // the link is the earlier answer.
    EXPECT_TRUE(call(*f.agent, dispidGetParkReasons, std::string(4000, 'n')));
    EXPECT_EQ(f.link.sent.size(), 1u);
    EXPECT_NE(log.lines().find("refused"), std::string::npos);
}

// The chosen number stays active, alone, in every group that owns it; other groups with numbers lose them.
TEST(AgentQueries, CallerNumberForDialling)
{
    agent_fixture f;
    Json::Value groups(Json::arrayValue);
    for (const auto& [name, numbers] : std::vector<std::pair<std::string, std::string>>{
             {"A", "111;222"}, {"B", "222"}, {"C", "333"}, {"D", ""}}) {
        Json::Value g;
        g["trunkGroupName"] = name;
        g["callerNumbersActive"] = numbers;
        groups.append(g);
    }
    dial_setting& dialling = f.agent->configuration->dialSetting;
    dialling.trunk_groups = groups;

    const std::string unknown = "999", empty;
    EXPECT_FALSE(call(*f.agent, dispidSetCallerSendingInDialing, "Set", &unknown));
    // An empty number must not match group D, whose list is empty too. Comparing the whole JSON
    // afterwards shows that neither refused call changed a group.
    EXPECT_FALSE(call(*f.agent, dispidSetCallerSendingInDialing, "Set", &empty));
    EXPECT_EQ(dialling.trunk_groups, groups);

    const std::string chosen = "222";
    // Worked through: A goes from "111;222" to "222", B keeps "222", C loses "333" because it does
    // not own the number, and D stays empty.
    EXPECT_TRUE(call(*f.agent, dispidSetCallerSendingInDialing, "Set", &chosen));
    std::vector<std::string> active;
    for (const Json::Value& g : dialling.trunk_groups) active.push_back(g["callerNumbersActive"].asString());
    EXPECT_EQ(active, (std::vector<std::string>{"222", "222", "", ""}));
    EXPECT_EQ(dialling.trunk_groups[0]["trunkGroupName"], "A");
    EXPECT_TRUE(f.link.sent.empty());  // no answer to this call
}

TEST(AgentQueries, FullFreeAgentListFromTheAcdBecomesEvent12)
{
    agent_fixture f;
    conf& c = *f.agent->configuration;
    c.corpName = "corp";
    c.departments = {"sales"};
    c.departmentItems = {"corp%^#sales"};

    // Returns true once the request is on its way to the ACD. No Class_FuncReturn follows, so the
    // link stays empty until the ACD replies.
    EXPECT_TRUE(call(*f.agent, dispidActionGetFullFreeAgentInfo));
    const auto arrived = f.acd.inbox.wait(1);
    ASSERT_EQ(arrived.size(), 1u);
    SIPCCMsg_Client_GetDepartNAgentInfo request;
    CIPCCMsgExchanger().Deserialize(arrived[0].bytes.data(), static_cast<int32_t>(arrived[0].bytes.size()), request);
    EXPECT_EQ(request.getMode, 3);
    EXPECT_EQ(request.invokeID, "");
    EXPECT_EQ(request.corporationName, "corp");
    EXPECT_EQ(request.theDepartment, "sales");
    EXPECT_TRUE(f.link.sent.empty());

    // The reply is given no corporation or department id here, so the "corp%^#sales" in the event
    // comes from the agent's own configuration. The parts are joined by "::", with the end flag as
    // a leading 1.
    SIPCCMsg_ACD_DepartNAgentInfo reply;
    reply.bEnd = true;
    reply.deptNickname = "Sales";
    reply.freeAgentInfo = "a1,a2";
    const std::string bytes = session_test::encoded(reply);
    // From another sender: dropped.
    f.agent->on_message(nullptr, Class_ACD, Type_ACD_DepartNAgentInfo, bytes.data(), static_cast<int32_t>(bytes.size()),
                        inet_addr("10.6.6.6"), f.acd.port());
    // The port was the ACD's and the address was not, so a matching port alone does not let a
    // reply through.
    EXPECT_TRUE(f.link.sent.empty());
    f.agent->on_message(nullptr, Class_ACD, Type_ACD_DepartNAgentInfo, bytes.data(), static_cast<int32_t>(bytes.size()),
                        f.acd.ip(), f.acd.port());
    ASSERT_EQ(f.link.sent.size(), 1u);
    EXPECT_EQ(session_test::described(f.link.sent[0]),
              "event 12 eventidOnGetFullFreeAgentInfo: \"1::corp%^#sales::Sales::a1,a2\"");

    // Cut inside its last block, from the ACD: malformed, so nothing half-filled reaches the desktop.
    f.agent->on_message(nullptr, Class_ACD, Type_ACD_DepartNAgentInfo, bytes.data(),
                        static_cast<int32_t>(bytes.size() - 2), f.acd.ip(), f.acd.port());
    EXPECT_EQ(f.link.sent.size(), 1u);
}

}  // namespace
