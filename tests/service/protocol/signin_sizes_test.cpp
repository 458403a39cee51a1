/*
 * Checks that sign-in, redirect, logout and control-link messages report the length they really
 * encode to. Each row of one table holds a name, a maker that fills a few fields, and the expected
 * byte count. The loop builds a message from each row and compares that count with both
 * EncodedLength and the result of Encode. Only lengths are compared, so two fields swapped on the
 * wire would pass here. Fields a maker leaves alone keep their defaults and are covered by the
 * fixed part of the sum.
 */
#include "service/protocol/acd_signin_messages.h"
#include "service/protocol/control_link_messages.h"
#include "service/protocol/login_messages.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

// Encoded lengths: each class's fixed size plus its blocks, texts and lists, as stated for it.
TEST(SigninEncodedSizes, FixedPartPlusVariableParts)
{
    struct size_case {
        const char* name;
        // Each lambda returns a unique_ptr to its own message class, which converts to the base
        // pointer, so unlike messages fit one table.
        std::function<std::unique_ptr<SIPCCMessage>()> make;
        int32_t expected;
    };
    // The first number of each sum is the fixed part, the rest is what the filled fields add. For
    // SearchPlatform that is 1 + 2 + 3 characters, so 13 + 6 = 19.
    const size_case cases[] = {
        {"SearchPlatform", [] {
             auto m = std::make_unique<SIPCCMsg_Redirect_SearchPlatform>();
             m->managerID = "m";
             m->corpName = "ac";
             m->agentID = "100";
             return m;
         }, 13 + 6},
        {"SearchPlatformConf", [] {
             auto m = std::make_unique<SIPCCMsg_Redirect_SearchPlatformConf>();
             m->platformIP = "10.0.0.1";
             return m;
         }, 10 + 8},
        {"GetService", [] {
             auto m = std::make_unique<SIPCCMsg_Redirect_GetService>();
             m->domainName = "d.example";
             m->queryServiceList = "51";
             m->netPath = "test123";
             return m;
         }, 16 + 18},
        {"GetServiceConf", [] {
             auto m = std::make_unique<SIPCCMsg_Redirect_GetServiceConf>();
             m->serviceList = "a,b,c,d";
             m->netPath = "p";
             return m;
         }, 11 + 8},
        {"UserLogin", [] {
             auto m = std::make_unique<SIPCCMsg_Client_UserLogin>();
             // The user name adds 5 bytes for four characters, while the password adds exactly its
             // 6 and the last two texts 4 + 1. Whether a text brings an extra byte differs by
             // field, so work it out per field when changing a sum.
             m->SetUserName("1001");
             m->password = "abc123";
             m->corpInfo = "acme";
             m->localtime = "t";
             return m;
         }, 40 + 5 + 6 + 5},
        {"UserLoginSucc", [] {
             auto m = std::make_unique<SIPCCMsg_Login_UserLoginSucc>();
             // The one-character department adds 2 bytes, the agent ID only its 4 characters: 204
             // + 2 + 4 = 210.
             m->departmentInfo = "x";
             m->agentID = "1001";
             return m;
         }, 204 + 2 + 4},
        {"UserLoginFailed", [] {
             auto m = std::make_unique<SIPCCMsg_Login_UserLoginFailed>();
             // "busy" adds 5 bytes here but 4 in AgentLoginFailed, where the 8 covers two
             // four-character texts.
             m->failedCause = "busy";
             return m;
         }, 13 + 5},
        {"NotifyAgentLogin", [] {
             auto m = std::make_unique<SIPCCMsg_Client_NotifyAgentLogin>();
             m->agentName = "a";
             m->departmentName = "b";
             m->corpName = "c";
             m->managerID = "d";
             return m;
         }, 12 + 4},
        {"NotifyAgentLoginConf", [] {
             auto m = std::make_unique<SIPCCMsg_Login_NotifyAgentLoginConf>();
             // Two default entries cost 16 bytes apiece and xnum its 2 characters. The stream
             // description adds 4 bytes plus both texts with one extra byte each, 1 + 1 and 7 + 1,
             // so the total is 108 + 2 + 32 + 14 = 156.
             m->entries.resize(2);
             m->xnum = "x1";
             m->audioStreamDescription.Add("p", "udp/rtp");
             return m;
         }, 108 + 2 + 2 * 16 + (4 + 2 + 8)},
        {"NotifyAgentLogin2", [] {
             auto m = std::make_unique<SIPCCMsg_Client_NotifyAgentLogin2>();
             // The backslashes exist only in the source; the text itself is 15 characters long.
             m->requestJson = "{\"callerNo\":\"\"}";
             return m;
         }, 12 + 15},
        {"NotifyAgentLogin2Conf", [] {
             auto m = std::make_unique<SIPCCMsg_Login_NotifyAgentLogin2Conf>();
             m->serviceList = "{}";
             return m;
         }, 16 + 2},
        {"QueryIncrementFunc", [] {
             auto m = std::make_unique<SIPCCMsg_Client_QueryIncrementFunc>();
             m->agentName = "a";
             m->departName = "bb";
             return m;
         }, 11 + 3},
        {"QueryIncrementFuncConf", [] {
             auto m = std::make_unique<SIPCCMsg_Login_QueryIncrementFuncConf>();
             m->funcName = "f";
             m->ivrLangType = "zh";
             return m;
         }, 23 + 3},
        {"GetParkReasons", [] {
             auto m = std::make_unique<SIPCCMsg_Client_GetParkReasons>();
             m->managerid = "m1";
             return m;
         }, 10 + 2},
        {"GetParkReasonsConf", [] {
             auto m = std::make_unique<SIPCCMsg_Login_GetParkReasonsConf>();
             m->parkReasons = "1,lunch";
             return m;
         }, 9 + 7},
        {"AgentLogin", [] {
             auto m = std::make_unique<SIPCCMsg_Client_AgentLogin>();
             m->agentID = "1001";
             m->agentPhoneNo = "555";
             return m;
         }, 61 + 5 + 3},
        {"AgentLoginSucc", [] {
             auto m = std::make_unique<SIPCCMsg_ACD_AgentLoginSucc>();
             m->agentId = "1001";
             return m;
         }, 16 + 4},
        {"AgentLoginFailed", [] {
             auto m = std::make_unique<SIPCCMsg_ACD_AgentLoginFailed>();
             m->agentId = "1001";
             m->failedCause = "busy";
             return m;
         }, 11 + 8},
        {"AgentLogout", [] {
             auto m = std::make_unique<SIPCCMsg_Client_AgentLogout>();
             m->agentID = "1001";
             return m;
         }, 18 + 5},
        {"UserLogoutStateSvr", [] {
             auto m = std::make_unique<SIPCCMsg_Client_UserLogoutStateSvr>();
             m->userName = "1001";
             return m;
         }, 12 + 5},
        {"ForceLogout", [] {
             auto m = std::make_unique<SIPCCMsg_ACD_ForceLogout>();
             m->agentName = "1001";
             return m;
         }, 13 + 4},
        {"QueryNowVersion", [] {
             auto m = std::make_unique<SIPCCMsg_Client_QueryNowVersion>();
             m->serviceVersion = "1.0.0.1";
             m->controlVersion = "2.0";
             m->desktopVersion = "3";
             return m;
         }, 14 + 11},
        {"RunTimeInfo", [] {
             auto m = std::make_unique<SIPCCMsg_Client_RunTimeInfo>();
             m->requestInvokeID = "n1";
             m->agentName = "1001";
             m->version = "1.0";
             return m;
         }, 15 + 9},
        {"OCXFuncHead", [] {
             auto m = std::make_unique<SIPCCMsg_OCXFuncHead>(quorvex::Class_FuncCall, 9);
             m->name = "CallPstnNumber";
             return m;
         }, 9 + 14},
        {"OCXHeartSend", [] {
             auto m = std::make_unique<SIPCCMsg_OCXHeartSend>();
             // The sender is already inside the 50 bytes, so this sum has no second term.
             m->theSender = SIPCCMsg_OCXHeartSend::kSender;
             return m;
         }, 50},
        {"SubTrans", [] {
             auto m = std::make_unique<SIPCCMsg_OCXService_SubTrans>();
             m->payload = std::string(800, 'a');
             return m;
         }, 16 + 800},
    };
    for (const size_case& c : cases) {
        // Puts the row's name into the failure output, as every row fails on the same source
        // lines.
        SCOPED_TRACE(c.name);
        const std::unique_ptr<SIPCCMessage> m = c.make();
        std::unique_ptr<char[]> out;
        // A field added to the encoding but not to the length, or the reverse, makes these two
        // results differ, so at least one misses the expected sum.
        EXPECT_EQ(m->EncodedLength(), c.expected);
        EXPECT_EQ(m->Encode(out), c.expected);
    }
}
