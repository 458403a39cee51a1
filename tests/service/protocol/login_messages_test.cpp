/*
 * Checks the login, login answer and follow-up messages against golden bytes kept as lists of
 * pieces, where the end of each piece is a point at which the message may stop. Tests join the
 * pieces for a full encode and decode, pass them to golden::expect_stop_points to try each cut, or
 * take only the first few to see which defaults remain. The full_ builders hold the same values as
 * the lists, so a changed field must be changed in both. Tests also pick pieces by position, so
 * inserting one shifts the counts they use. Dumps are compared as whole texts, which fixes their
 * order and what they omit.
 */
#include "service/protocol/login_messages.h"

#include "service/protocol/golden_bytes.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <json/json.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using golden::bytes;
using golden::decode;
using golden::encode;

namespace {

// The user login, cut at its stop points: class 7, type 0, then userName "1001" as a block with its NUL.
const std::vector<std::string> kUserLogin = {
    bytes("\x07\0\0\0" "\0\0\0\0" "\x05\0\0\0"),  // an older sender may stop after the length
    bytes("1001\0"),
    bytes("\x06\0\0\0"),                  // and after the password's length
    bytes("abc123"),                      // password: its bytes, no NUL
    bytes("\x0A\x01\x02\x03" "\x13\xC4"),  // localIP, localPort 5060
    bytes("\x03\0\0\0"),                  // userType
    bytes("\x02\0\0\0"),                  // loginType
    bytes("acme\0" "web\0"),              // corpInfo, userOrigin
    bytes("\x05\0\0\0"),                  // versionType
    bytes("\x01"),                        // bMultiGroup
    bytes("20240501083000\0"),            // localtime
    bytes("x\0"),                         // extraText1
    bytes("tok9\0"),                      // token
};

SIPCCMsg_Client_UserLogin full_user_login()
{
    SIPCCMsg_Client_UserLogin m;
    m.SetUserName("1001");
    m.password = "abc123";
    m.localIP = 0x0302010A;
    m.localPort = htons(5060);
    m.userType = 3;
    m.loginType = 2;
    m.corpInfo = "acme";
    m.userOrigin = "web";
    m.versionType = 5;
    m.bMultiGroup = 1;
    m.localtime = "20240501083000";
    m.extraText1 = "x";
    m.token = "tok9";
    return m;
}

// The login answer, cut at its stop points: the mandatory head, then one piece per optional group.
const std::vector<std::string> kUserLoginSucc = {
    bytes("\0\0\0\0" "\x0F\0\0\0"                       // class 0, type 15
          "\x0E\0\0\0" "acme%^#sales|\0"                // departmentInfo
          "\x0A\0\0\x01" "\x0A\0\0\x02" "\x0A\0\0\x03" "\x0A\0\0\x04"  // guide, ACD, relay, mark
          "\x01\x02\x03\x04"                            // recModel, checkCallerIDFL, two flags
          "\x0A\0\0\x05" "\x0A\0\0\x06"                 // natServer2IP, uStateServerIP
          "\x0A\0\0\x07" "\x0A\0\0\x08" "\x0A\0\0\x09" "\x0A\0\0\x0A"),  // transmit .. textChat
    bytes("\x0A\0\0\x0B"),                  // dlyStrategyServerIP
    bytes("8001\0"),                        // callerNoForSend
    bytes("\x0A\0\0\x0C"),                  // tollQueryServerIP
    bytes("\x0A\0\0\x0D"),                  // phoneBookServerIP
    bytes("1001\0"),                        // agentID
    bytes("13800\0"),                       // agentPhoneNo
    bytes("\x0A\0\0\x0E"),                  // dataCenterServerIP
    bytes("\x0A\0\0\x0F"),                  // dataRouteServerIP
    bytes("m1\0" "sp\0" "ac\0"),            // managerID, spNumber, shortName
    bytes("\x1E\0\0\0"),                    // autoFinishProcess 30
    bytes("\x01"),                          // bIsSuper
    bytes("Ann\0"),                         // nickName
    bytes("9\0"),                           // outdialPrefixNo
    bytes("\0"),                            // bAutoTransfer
    bytes("\0"),                            // bHasSMS
    bytes("\x0A\0\0\x10"),                  // transSererIp
    bytes("\x1B\x58"),                      // transServerPort 7000
    bytes("\x01"),                          // bPermitPlayAgentID
    bytes("\x01"),                          // bIsMasterSuper
    bytes("ann\0"),                         // agentName_Return
    bytes("\x3C\0\0\0"),                    // remindTalkTime 60
    bytes("\x03\0\0\0"),                    // user_role
    bytes("\x04\0\0\0"),                    // agentType
    bytes("\x5A\0\0\0"),                    // remindProcessTime 90
    bytes("\0\0\0\0"),                      // managerFlag
    bytes("\x01\0\0\0"),                    // isOutDial
    bytes("pk-777\0"),                      // managerPassKey
    bytes("\x01\0\0\0"),                    // iNeedDisposal
    bytes("\x05\0\0\0"),                    // funcConfigure
    bytes("801\0"),                         // extNo
    bytes("\x01\x01"),                      // bClientNeedUpdate, bOutDialOpenURL
    bytes("\x02\0\0\0"),                    // iSms_Type
    bytes("\x0A\0\0\x11" "\x1B\x59" "\x0A\0\0\x12" "\x1B\x5A"),  // main and audio proxies
    bytes("\x01"),                          // bSelectSkillGroup
    bytes("\x02\0\0\0"),                    // iLoginSuccMode
    bytes("\x01"),                          // bCallInOpenURL
    bytes("\x01"),                          // isPhoneNoEditBoxDisabled
    bytes("\x01"),                          // internationalCallUnallowed
    bytes("\x01"),                          // bHidePhone
    bytes("d7\0"),                          // departmentID
    bytes("\x0A\0\0\x13"),                  // samplerServerIP
    bytes("\x01\0\0\0"),                    // iReDailUseBackupTG
    bytes("\x0A\0\0\x14" "\x1B\x5B" "\x0A\0\0\x15" "\x1B\x5C"),  // register servers A and B
    bytes("acd1\0"),                        // ACDServerID
    bytes("\x06\0\0\0"),                    // MuiltACDServerID
    bytes("\x01\0\0\0"),                    // calloutByIAD
    bytes("g1\0"),                          // SkillGroupID
    bytes("h1\0"),                          // handleId
    bytes("\x07\0"),                        // extraValue1
    bytes("\x08\0\0\0"),                    // extraValue2
    bytes("\x09\0\0\0" "t\0"),              // extraValue3, extraText1
};

uint32_t ip(const char* dotted) { return inet_addr(dotted); }

SIPCCMsg_Login_UserLoginSucc full_user_login_succ()
{
    SIPCCMsg_Login_UserLoginSucc m;
    m.departmentInfo = "acme%^#sales|";
    m.guideServerIP = ip("10.0.0.1");
    m.acdServerIP = ip("10.0.0.2");
    m.relayServerIP = ip("10.0.0.3");
    m.markServerIP = ip("10.0.0.4");
    m.recModel = 1;
    m.checkCallerIDFL = 2;
    m.extraFlag1 = 3;
    m.extraFlag2 = 4;
    m.natServer2IP = ip("10.0.0.5");
    m.uStateServerIP = ip("10.0.0.6");
    m.transmitServerIP = ip("10.0.0.7");
    m.routeServerIP = ip("10.0.0.8");
    m.gwMgrServerIP = ip("10.0.0.9");
    m.textChatServerIP = ip("10.0.0.10");
    m.dlyStrategyServerIP = ip("10.0.0.11");
    m.callerNoForSend = "8001";
    m.tollQueryServerIP = ip("10.0.0.12");
    m.phoneBookServerIP = ip("10.0.0.13");
    m.agentID = "1001";
    m.agentPhoneNo = "13800";
    m.dataCenterServerIP = ip("10.0.0.14");
    m.dataRouteServerIP = ip("10.0.0.15");
    m.managerID = "m1";
    m.spNumber = "sp";
    m.shortName = "ac";
    m.autoFinishProcess = 30;
    m.bIsSuper = 1;
    m.nickName = "Ann";
    m.outdialPrefixNo = "9";
    m.bAutoTransfer = 0;
    m.bHasSMS = 0;
    m.transSererIp = ip("10.0.0.16");
    m.transServerPort = htons(7000);
    m.bPermitPlayAgentID = 1;
    m.bIsMasterSuper = 1;
    m.agentName_Return = "ann";
    m.remindTalkTime = 60;
    m.user_role = 3;
    m.agentType = 4;
    m.remindProcessTime = 90;
    m.managerFlag = 0;
    m.isOutDial = 1;
    m.managerPassKey = "pk-777";
    m.iNeedDisposal = 1;
    m.funcConfigure = 5;
    m.extNo = "801";
    m.bClientNeedUpdate = 1;
    m.bOutDialOpenURL = 1;
    m.iSms_Type = 2;
    m.mainproxyip = ip("10.0.0.17");
    m.mainproxyport = htons(7001);
    m.audioproxyip = ip("10.0.0.18");
    m.audioproxyport = htons(7002);
    m.bSelectSkillGroup = 1;
    m.iLoginSuccMode = 2;
    m.bCallInOpenURL = 1;
    m.isPhoneNoEditBoxDisabled = 1;
    m.internationalCallUnallowed = 1;
    m.bHidePhone = 1;
    m.departmentID = "d7";
    m.samplerServerIP = ip("10.0.0.19");
    m.iReDailUseBackupTG = 1;
    m.RegisterServerA_Ip = ip("10.0.0.20");
    m.RegisterServerA_Port = htons(7003);
    m.RegisterServerB_Ip = ip("10.0.0.21");
    m.RegisterServerB_Port = htons(7004);
    m.ACDServerID = "acd1";
    m.MuiltACDServerID = 6;
    m.calloutByIAD = 1;
    m.SkillGroupID = "g1";
    m.handleId = "h1";
    m.extraValue1 = 7;
    m.extraValue2 = 8;
    m.extraValue3 = 9;
    m.extraText1 = "t";
    return m;
}

// The login settings with no list records, cut at their stop points.
const std::vector<std::string> kNotifyAgentLoginConf = {
    bytes("\0\0\0\0" "\xD5\x01\0\0" "sales\0" "\0" "sms1\0"),        // class 0, type 469; three texts
    bytes("\x01" "10.9.9.9\0" "rec\0"),                             // recording
    bytes("t1\0" "\x05\0\0\0" "\xC8\0\0\0" "\x1E\0\0\0"),            // transfer list, thresholds
    bytes("\x28\x23\0\0" "10.9.9.8\0" "\x29\x23\0\0"),               // recording port, transfer server
    bytes("\x0A\0\0\x1E" "\x23\x2A" "\x01\0\0\0" "\x01\0\0\0"),      // capture address and port, flags
    bytes("pu\0"),                                                  // primary_username
    bytes("\x02\0\0\0"),                                            // TGRouteType
    bytes("\x01\0\0\0"),                                            // iHaveBlackList_Callout
    bytes("\x01\0\0\0"),                                            // canredundancy
    bytes("\x01\0"),                                                // procedures in and out
    bytes("\x0A\0\0\x1F" "\x23\x2B" "tg0\0" "\x01\0\0\0"),           // TCP proxy, trunk group, question
    bytes("\0\0\0\0" "\0\0\0\0" "10.0.0.32:9004\0"),                 // heart-beat flags, register server
    bytes("{}\0"),                                                  // generalConfiguration
    bytes("\x0A\0\0\x21" "\x23\x2D" "\0\0\0\0"),                     // route select, no records
    bytes("\x06\0"),                                                // extraValue1
    bytes("\x07\0\0\0"),                                            // extraValue2
    bytes("d2.example\0"),                                          // the2ndDomainName
    bytes("\0" "\x01" "\x03"),                                      // audio, text chats, most chats
    bytes("\0"),                                                    // extraText1
    bytes("x12\0"),                                                 // xnum
    bytes("\0\0\0\x01" "p\0" "udp/rtp\0"),                          // one media pair
};

// Gives the message of kNotifyAgentLoginConf. Ports come in two forms: agentRecServerPort and
// managerTransPort are plain 32-bit numbers, so 9000 goes out as 28 23 00 00, while the 16-bit
// ports are in network order, so 9002 goes out as 23 2A. popScript, bProcedure_CallOut and
// extraText1 are left at their defaults and still take a byte each in the golden data. The record
// list stays empty; other tests add records by hand.
SIPCCMsg_Login_NotifyAgentLoginConf full_notify_agent_login_conf()
{
    SIPCCMsg_Login_NotifyAgentLoginConf m;
    m.departName = "sales";
    m.smsServer = "sms1";
    m.cIsAgentRecord = 1;
    m.strAgentRecServerIP = "10.9.9.9";
    m.strRecServerSymbol = "rec";
    m.transserverList = "t1";
    m.threshold_packetlossrate = 5;
    m.threshold_delay = 200;
    m.threshold_jitter = 30;
    m.agentRecServerPort = 9000;
    m.managerTransIP = "10.9.9.8";
    m.managerTransPort = 9001;
    m.CaptureNetInfoDataCollectIP = ip("10.0.0.30");
    m.CaptureNetInfoDataCollectPort = htons(9002);
    m.needCollectNetInfo = 1;
    m.CanConference = 1;
    m.primary_username = "pu";
    m.TGRouteType = 2;
    m.iHaveBlackList_Callout = 1;
    m.canredundancy = 1;
    m.bProcedure_CallIn = 1;
    m.tcpProxyServerIP = ip("10.0.0.31");
    m.tcpProxyServerPort = htons(9003);
    m.defaultTG_DialUnderHold = "tg0";
    m.haveCallerNoQuestion = 1;
    m.HaveHBtoACD = 0;
    m.HaveHBtoHBServer = 0;
    m.RegisterServerAdd = "10.0.0.32:9004";
    m.generalConfiguration = "{}";
    m.RouteSelectIp = ip("10.0.0.33");
    m.RouteSelectPort = htons(9005);
    m.extraValue1 = 6;
    m.extraValue2 = 7;
    m.the2ndDomainName = "d2.example";
    m.allowAudioCall = false;
    m.allowTXTCall = true;
    m.maxTXTDialogCount = 3;
    m.xnum = "x12";
    m.audioStreamDescription.Add("p", "udp/rtp");
    return m;
}

// A 16-byte list record of the login settings: 1, 2, 3 and the 16-bit 4 and 5.
const std::string kConfEntry = bytes("\x01\0\0\0" "\x02\0\0\0" "\x03\0\0\0" "\x04\0" "\x05\0");

}  // namespace

TEST(UserLogin, EncodesToItsBytes)
{
    const SIPCCMsg_Client_UserLogin m = full_user_login();
    EXPECT_EQ(encode(m), golden::join(kUserLogin));

    // The byte comparison at the end covers the whole message, and the field checks before it show
    // that the values landed under the right names.
    SIPCCMsg_Client_UserLogin back;
    ASSERT_TRUE(decode(back, golden::join(kUserLogin)));
    EXPECT_EQ(back.userName, "1001");
    EXPECT_EQ(back.password, "abc123");
    EXPECT_EQ(back.localtime, "20240501083000");
    EXPECT_EQ(back.token, "tok9");
    EXPECT_EQ(encode(back), golden::join(kUserLogin));
}

TEST(UserLogin, StopsAtEachStopPoint)
{
    // Tries each length from zero to the full message; decoding must succeed only where a piece
    // ends. For this message that includes the two places right after a length field, before any
    // byte of its text.
    golden::expect_stop_points<SIPCCMsg_Client_UserLogin>(kUserLogin);

    // Seven pieces end with loginType. corpInfo is then empty and versionType is 4, its default,
    // not the 5 that the full bytes carry.
    const auto m = golden::decoded_from<SIPCCMsg_Client_UserLogin>(kUserLogin, 7);  // up to loginType
    EXPECT_EQ(m.loginType, 2);
    EXPECT_EQ(m.corpInfo, "");
    EXPECT_EQ(m.versionType, 4);

    // One piece stops after the length 5 with no text behind it. The decoder accepts this and
    // leaves the name empty, but only when nothing at all follows; a text begun and not finished
    // is refused by the stop-point check above.
    const auto no_name = golden::decoded_from<SIPCCMsg_Client_UserLogin>(kUserLogin, 1);
    EXPECT_EQ(no_name.userName, "");
    const auto no_password = golden::decoded_from<SIPCCMsg_Client_UserLogin>(kUserLogin, 3);
    EXPECT_EQ(no_password.userName, "1001");
    EXPECT_EQ(no_password.password, "");
    // The full bytes carry userType 3, so 1 shows that the default was kept.
    EXPECT_EQ(no_password.userType, 1);
}

TEST(UserLogin, PasswordIsABlockWithoutNulAndUserNameATextBlock)
{
    SIPCCMsg_Client_UserLogin m;
    m.SetUserName("1001");
    m.password = "secret";
    const std::string out = encode(m);
    // The 8 bytes of head come first. The name takes 4 bytes of length and 5 of text, as its
    // length counts the NUL, so the password block starts at 8 + 9 = 17. Its length is 6, exactly
    // the letters of secret, with no NUL. A reader must therefore take the password by its length
    // and cannot look for an end mark.
    EXPECT_EQ(out.substr(8, 9), bytes("\x05\0\0\0" "1001\0"));
    EXPECT_EQ(out.substr(17, 10), bytes("\x06\0\0\0" "secret"));
}

TEST(UserLogin, DumpNeverShowsThePasswordOrTheToken)
{
    const SIPCCMsg_Client_UserLogin m = full_user_login();
    // localIP is printed as the raw number and not in dotted form: 0x0302010A is 50462986. The
    // port is turned back to host order first. The password, the token and extraText1 have no
    // line, and userName comes last although it is first on the wire.
    EXPECT_EQ(m.Dump(),
              "SIPCCMsg_Client_UserLogin\n"
              "localIP     = 50462986\n"
              "localPort   = 5060\n"
              "userType    = 3\n"
              "loginType   = 2\n"
              "corpInfo    = acme\n"
              "userOrigin  = web\n"
              "versionType = 5\n"
              "bMultiGroup = 1\n"
              "localtime   = 20240501083000\n"
              "userName    = 1001");
    // States the rule for the password by itself, so it still holds if the expected text above is
    // edited later.
    EXPECT_EQ(m.Dump().find("abc123"), std::string::npos);
}

TEST(UserLogin, ReleaseBuffersWipesThePassword)
{
    SIPCCMsg_Client_UserLogin m = full_user_login();
    // A text this long does not fit in the space inside a std::string object, so its characters
    // lie in a heap block whose address can be kept and looked at after the wipe.
    m.password = std::string(40, 'p');  // on the heap, beyond the short-text buffer
    const char* held = m.password.data();
    // Must clear the characters themselves and not only set the length to zero, since an emptied
    // string may leave its old bytes in the buffer.
    m.ReleaseBuffers();
    EXPECT_EQ(m.password, "");
    EXPECT_EQ(m.token, "");
    EXPECT_EQ(m.userName, "");
    // Numbers are reset as well: loginType was 2 before the call.
    EXPECT_EQ(m.loginType, 0);
    // A fatal check, because if the string had given up its block, held would point at freed
    // memory and the next line must not read it.
    ASSERT_EQ(m.password.data(), held) << "the buffer is kept, so its old bytes can be checked";
    // The explicit count of 40 reads on past the first NUL, so each wiped position is compared.
    EXPECT_EQ(std::string(held, 40), std::string(40, '\0'));
}

TEST(UserLoginSucc, EncodesToItsBytes)
{
    const SIPCCMsg_Login_UserLoginSucc m = full_user_login_succ();
    const std::string all = golden::join(kUserLoginSucc);
    // 204 is the size of a fresh message, tail included. The department text adds 14 bytes, its 13
    // characters and a NUL, since an empty one is sent as a bare length. The 46 are the characters
    // of the other texts, whose NULs are already part of the 204. The sum is 264.
    EXPECT_EQ(m.EncodedLength(), 204 + 14 + 46);
    EXPECT_EQ(encode(m), all);

    SIPCCMsg_Login_UserLoginSucc back;
    ASSERT_TRUE(decode(back, all));
    // Compares the complete content; the checks after it sample the head, the middle and the very
    // end of the tail by name.
    EXPECT_EQ(encode(back), all);
    EXPECT_EQ(back.get_optional_text(), "acme%^#sales|");
    EXPECT_EQ(back.managerPassKey, "pk-777");
    EXPECT_EQ(back.RegisterServerB_Port, htons(7004));
    EXPECT_EQ(back.extraText1, "t");
}

TEST(UserLoginSucc, StopsAtEachStopPoint)
{
    // The list has many short pieces, often of a single byte, so the tail may end after almost any
    // field. Members that share a piece, such as managerID, spNumber and shortName, must arrive
    // together or not at all.
    golden::expect_stop_points<SIPCCMsg_Login_UserLoginSucc>(kUserLoginSucc);
}

TEST(UserLoginSucc, HeadOnlyKeepsTheDefaultsOfTheTail)
{
    // One piece is the mandatory head, whose last field is textChatServerIP. The fields checked
    // after it were not received and must keep what the constructor set. Several of those defaults
    // are not zero: -1 for the three times, 1 for the flags and 2 for user_role, so clearing the
    // object before decoding would be wrong.
    const auto m = golden::decoded_from<SIPCCMsg_Login_UserLoginSucc>(kUserLoginSucc, 1);
    EXPECT_EQ(m.textChatServerIP, ip("10.0.0.10"));
    EXPECT_EQ(m.dlyStrategyServerIP, 0u);
    EXPECT_EQ(m.autoFinishProcess, -1);
    EXPECT_EQ(m.bAutoTransfer, 1);
    EXPECT_EQ(m.bHasSMS, 1);
    EXPECT_EQ(m.remindTalkTime, -1);
    EXPECT_EQ(m.remindProcessTime, -1);
    EXPECT_EQ(m.user_role, 2);
    EXPECT_EQ(m.managerFlag, 1);
    EXPECT_EQ(m.agentID, "");
}

TEST(UserLoginSucc, DefaultEncodesTo204BytesAndBack)
{
    const SIPCCMsg_Login_UserLoginSucc defaults;
    // An untouched message is written with its complete tail, so the defaults travel as real
    // values and the receiver need not fill them in.
    const std::string out = encode(defaults);
    ASSERT_EQ(out.size(), 204u);
    SIPCCMsg_Login_UserLoginSucc back;
    // The value 9 is planted so that the later 2 must come from the bytes. A fresh object already
    // holds 2 and would pass even if the field were never read.
    back.user_role = 9;
    ASSERT_TRUE(decode(back, out));
    EXPECT_EQ(back.user_role, 2);
    EXPECT_EQ(back.autoFinishProcess, -1);
    EXPECT_EQ(back.bAutoTransfer, 1);
    EXPECT_EQ(back.managerFlag, 1);
    EXPECT_EQ(encode(back), out);
}

TEST(UserLoginSucc, DumpListsItsFieldsInTheDumpOrderWithoutThePassKey)
{
    // The order is that of the dump and not of the wire: uStateServerIP opens the list, while
    // recModel, checkCallerIDFL and departmentInfo close it although they are sent near the start.
    // managerPassKey is set in the message but has no line, and neither have extraFlag1,
    // extraFlag2, the extraValue fields and extraText1. A line feed follows the last field.
    EXPECT_EQ(full_user_login_succ().Dump(),
              "SIPCCMsg_Login_UserLoginSucc\n"
              "uStateServerIP             = 10.0.0.6\n"
              "guideServerIP              = 10.0.0.1\n"
              "acdServerIP                = 10.0.0.2\n"
              "relayServerIP              = 10.0.0.3\n"
              "markServerIP               = 10.0.0.4\n"
              "natServer2IP               = 10.0.0.5\n"
              "transmitServerIP           = 10.0.0.7\n"
              "routeServerIP              = 10.0.0.8\n"
              "gwMgrServerIP              = 10.0.0.9\n"
              "textChatServerIP           = 10.0.0.10\n"
              "dlyStrategyServerIP        = 10.0.0.11\n"
              "callerNoForSend            = 8001\n"
              "tollQueryServerIP          = 10.0.0.12\n"
              "phoneBookServerIP          = 10.0.0.13\n"
              "dataRouteServerIP          = 10.0.0.15\n"
              "agentID                    = 1001\n"
              "agentPhoneNo               = 13800\n"
              "dataCenterServerIP         = 10.0.0.14\n"
              "managerID                  = m1\n"
              "spNumber                   = sp\n"
              "shortName                  = ac\n"
              "autoFinishProcess          = 30\n"
              "bIsSuper                   = 1\n"
              "nickName                   = Ann\n"
              "outdialPrefixNo            = 9\n"
              "bAutoTransfer              = 0\n"
              "bHasSMS                    = 0\n"
              "transSererIp               = 10.0.0.16\n"
              "transServerPort            = 7000\n"
              "bPermitPlayAgentID         = 1\n"
              "bIsMasterSuper             = 1\n"
              "agentName_Return           = ann\n"
              "remindTalkTime             = 60\n"
              "remindProcessTime          = 90\n"
              "user_role                  = 3\n"
              "agentType                  = 4\n"
              "managerFlag                = 0\n"
              "isOutDial                  = 1\n"
              "iNeedDisposal              = 1\n"
              "funcConfigure              = 5\n"
              "extNo                      = 801\n"
              "bClientNeedUpdate          = 1\n"
              "bOutDialOpenURL            = 1\n"
              "iSms_Type                  = 2\n"
              "mainproxyip                = 10.0.0.17\n"
              "mainproxyport              = 7001\n"
              "audioproxyip               = 10.0.0.18\n"
              "audioproxyport             = 7002\n"
              "bSelectSkillGroup          = 1\n"
              "iLoginSuccMode             = 2\n"
              "bCallInOpenURL             = 1\n"
              "isPhoneNoEditBoxDisabled   = 1\n"
              "internationalCallUnallowed = 1\n"
              "bHidePhone                 = 1\n"
              "departmentID               = d7\n"
              "samplerServerIP            = 10.0.0.19\n"
              "iReDailUseBackupTG         = 1\n"
              "RegisterServerA_Ip         = 10.0.0.20\n"
              "RegisterServerA_Port       = 7003\n"
              "RegisterServerB_Ip         = 10.0.0.21\n"
              "RegisterServerB_Port       = 7004\n"
              "ACDServerID                = acd1\n"
              "MuiltACDServerID           = 6\n"
              "calloutByIAD               = 1\n"
              "SkillGroupID               = g1\n"
              "handleId                   = h1\n"
              "recModel                   = 1\n"
              "checkCallerIDFL            = 2\n"
              "departmentInfo             = acme%^#sales|\n");
}

TEST(UserLoginSucc, ReleaseBuffersEmptiesDepartmentsAndAgent)
{
    SIPCCMsg_Login_UserLoginSucc m = full_user_login_succ();
    // Only part of the message is emptied: the department text and agentID are gone, but nickName
    // still holds Ann. Do not take the call for a full reset, as the defaults do not come back.
    m.ReleaseBuffers();
    EXPECT_EQ(m.get_optional_text(), "");
    EXPECT_EQ(m.agentID, "");
    EXPECT_EQ(m.nickName, "Ann");
}

TEST(UserLoginFailed, ReasonTextIsConvertedFromTheWire)
{
    // "密码错误" in the platform's code page.
    const std::string wire = bytes("\0\0\0\0" "\x10\0\0\0" "\x09\0\0\0" "\xC3\xDC\xC2\xEB\xB4\xED\xCE\xF3\0");
    // The second piece is a text ended by a NUL that may be missing as a whole. The reason in
    // front of it is a block of 9 bytes: four characters of two bytes each, and the NUL.
    golden::expect_stop_points<SIPCCMsg_Login_UserLoginFailed>({wire, bytes("n\0")});

    SIPCCMsg_Login_UserLoginFailed m;
    ASSERT_TRUE(decode(m, wire));
    // The conversion happens on the way to the reader, so the text compares equal to a literal in
    // the source encoding, not to the wire bytes.
    EXPECT_EQ(m.get_reason_text(), "密码错误");
    EXPECT_EQ(m.Dump(), "SIPCCMsg_Login_UserLoginFailed\nfailedCause = 密码错误");
    // Encoding must give back the original code-page bytes and not the converted text. It also
    // writes the optional text that was not received, which adds a single NUL.
    EXPECT_EQ(encode(m), wire + bytes("\0"));

    // Asking for the reason before anything was decoded must give an empty text.
    SIPCCMsg_Login_UserLoginFailed empty;
    EXPECT_EQ(empty.get_reason_text(), "");
}

TEST(NotifyAgentLoginConf, EncodesToItsBytesAndStopsAtEachStopPoint)
{
    const std::string all = golden::join(kNotifyAgentLoginConf);
    EXPECT_EQ(encode(full_notify_agent_login_conf()), all);

    SIPCCMsg_Login_NotifyAgentLoginConf back;
    ASSERT_TRUE(decode(back, all));
    EXPECT_EQ(encode(back), all);
    // Looks up the one media pair by its name, which shows that the counted list at the end was
    // split into name and value properly.
    EXPECT_EQ(back.audioStreamDescription.GetValue("p"), "udp/rtp");

    // The last piece holds a count of one and its pair, and this count is written high byte first,
    // unlike the record count before it. A cut between the count and the end of the pair must be
    // refused.
    golden::expect_stop_points<SIPCCMsg_Login_NotifyAgentLoginConf>(kNotifyAgentLoginConf);
}

TEST(NotifyAgentLoginConf, RecordsWithNothingAfterThemKeepTheChatDefaults)
{
    // The first 13 pieces run up to generalConfiguration. The piece after them, which normally
    // says that there are no records, is replaced by one with a count of 3 and three 16-byte
    // records.
    std::vector<std::string> groups(kNotifyAgentLoginConf.begin(), kNotifyAgentLoginConf.begin() + 13);
    groups.push_back(bytes("\x0A\0\0\x21" "\x23\x2D" "\x03\0\0\0") + kConfEntry + kConfEntry + kConfEntry);

    SIPCCMsg_Login_NotifyAgentLoginConf m;
    ASSERT_TRUE(decode(m, golden::join(groups)));
    ASSERT_EQ(m.entries.size(), 3u);
    // The third record is checked because a wrong step between records shows most clearly there.
    // entryPort2 is 05 00 on the wire and reads as 5, so the record ports are low byte first.
    EXPECT_EQ(m.entries[2].entryValue3, 3);
    EXPECT_EQ(m.entries[2].entryPort2, 5);
    // The message ended right after the records, so these are constructor defaults: audio allowed,
    // text chats not allowed, at most 5 chats, and a media list that prints as empty brackets.
    EXPECT_TRUE(m.allowAudioCall);
    EXPECT_FALSE(m.allowTXTCall);
    EXPECT_EQ(m.maxTXTDialogCount, 5);
    EXPECT_EQ(m.audioStreamDescription.ToString(), "[]");
    // The size counts the complete tail although none of it was received, since encoding writes
    // all groups. An empty media list still takes the 4 bytes of its count.
    EXPECT_EQ(m.EncodedLength(), 108 + 51 + 3 * 16 + 4) << "14 texts of 51 bytes, three records, an empty media list";
}

// The fields after the list are never read out of the bytes of records that are not there.
TEST(NotifyAgentLoginConf, RecordCountMustMatchTheRecords)
{
    // Takes the pieces for extraValue1, extraValue2 and the2ndDomainName, which are 2 + 4 + 11 =
    // 17 bytes and follow directly after the records.
    const std::vector<std::string> after_list(kNotifyAgentLoginConf.begin() + 14, kNotifyAgentLoginConf.begin() + 17);
    // count holds the four raw bytes of the record count, low byte first. Just one record is
    // really present in each case, so only the count of 1 can be right.
    const struct {
        const char* count;
        bool with_tail;
        bool decodes;
    } cases[] = {
        {"\x01\0\0\0", true, true},
        {"\x03\0\0\0", true, false},  // the tail would be read as two more records
        {"\x02\0\0\0", false, false},
        {"\xFF\xFF\xFF\x7F", false, false},
    };
    // With a count of 3 the records need 48 bytes, but one record and the tail give 16 + 17 = 33,
    // so decoding must fail. With 2 and no tail, 32 are needed and 16 are there. The largest
    // count, 2147483647, times 16 does not fit in 32 bits, so the decoder may not trust a product
    // formed in that width.
    for (const auto& c : cases) {
        std::vector<std::string> groups(kNotifyAgentLoginConf.begin(), kNotifyAgentLoginConf.begin() + 13);
        // The explicit 4 is needed because the count contains NULs; built without it, the text
        // would end at the first one and shorten the piece.
        groups.push_back(bytes("\x0A\0\0\x21" "\x23\x2D") + std::string(c.count, 4) + kConfEntry);
        if (c.with_tail) groups.insert(groups.end(), after_list.begin(), after_list.end());

        SIPCCMsg_Login_NotifyAgentLoginConf m;
        EXPECT_EQ(decode(m, golden::join(groups)), c.decodes) << golden::join(groups).size();
        // A refused message may be partly filled, so its fields are not checked.
        if (!c.decodes) continue;
        ASSERT_EQ(m.entries.size(), 1u);
        // These values prove that reading went on exactly 16 bytes after the start of the single
        // record.
        EXPECT_EQ(m.extraValue1, 6);
        EXPECT_EQ(m.extraValue2, 7);
        EXPECT_EQ(m.the2ndDomainName, "d2.example");
    }
}

TEST(NotifyAgentLoginConf, DumpFollowsItsOrderAndEndsWithALineFeed)
{
    // The chat fields are printed before the2ndDomainName, the reverse of their order on the wire,
    // and extraValue1, extraValue2 and extraText1 are left out. maxTXTDialogCount is one byte on
    // the wire but must appear as the digit 3, not as a character. The xnum label has no blank
    // behind its equals sign, and a line feed closes the text.
    EXPECT_EQ(full_notify_agent_login_conf().Dump(),
              "SIPCCMsg_Login_NotifyAgentLoginConf\n"
              "departName                    = sales\n"
              "popScript                     = \n"
              "smsServer                     = sms1\n"
              "cIsAgentRecord                = 1\n"
              "strAgentRecServerIP           = 10.9.9.9\n"
              "strRecServerSymbol            = rec\n"
              "transserverList               = t1\n"
              "threshold_packetlossrate      = 5\n"
              "threshold_delay               = 200\n"
              "threshold_jitter              = 30\n"
              "agentRecServerPort            = 9000\n"
              "managerTransIP                = 10.9.9.8\n"
              "managerTransPort              = 9001\n"
              "CaptureNetInfoDataCollectIP   = 10.0.0.30\n"
              "CaptureNetInfoDataCollectPort = 9002\n"
              "needCollectNetInfo            = 1\n"
              "CanConference                 = 1\n"
              "primary_username              = pu\n"
              "TGRouteType                   = 2\n"
              "iHaveBlackList_Callout        = 1\n"
              "canredundancy                 = 1\n"
              "bProcedure_CallIn             = 1\n"
              "bProcedure_CallOut            = 0\n"
              "tcpProxyServerIP              = 10.0.0.31\n"
              "tcpProxyServerPort            = 9003\n"
              "defaultTG_DialUnderHold       = tg0\n"
              "haveCallerNoQuestion          = 1\n"
              "HaveHBtoACD                   = 0\n"
              "HaveHBtoHBServer              = 0\n"
              "RegisterServerAdd             = 10.0.0.32:9004\n"
              "generalConfiguration          = {}\n"
              "RouteSelectIp                 = 10.0.0.33\n"
              "RouteSelectPort               = 9005\n"
              "allowAudioCall                = 0\n"
              "allowTXTCall                  = 1\n"
              "maxTXTDialogCount             = 3\n"
              "the2ndDomainName              = d2.example\n"
              "audioStreamDescription        = [p=udp/rtp]\n"
              "xnum                          =x12\n");
}

TEST(NotifyAgentLogin, DumpOrderAndTheUnpaddedDepartmentLabel)
{
    SIPCCMsg_Client_NotifyAgentLogin m;
    m.agentName = "1001";
    m.departmentName = "sales";
    m.corpName = "acme";
    m.managerID = "m1";
    // The wire order is agentName, departmentName, corpName, managerID. The dump below moves
    // managerID to second place and departmentName to the end, so neither order can be derived
    // from the other.
    EXPECT_EQ(encode(m), bytes("\x07\0\0\0" "\xD4\x01\0\0" "1001\0" "sales\0" "acme\0" "m1\0"));
    EXPECT_EQ(m.Dump(),
              "SIPCCMsg_Client_NotifyAgentLogin\n"
              "agentName = 1001\n"
              "managerID = m1\n"
              "corpName  = acme\n"
              "departmentName=sales\n");
}

TEST(NotifyAgentLogin2Conf, ServiceListParsesAsJson)
{
    // The JSON travels as an ordinary text ended by a NUL, after two other texts that are empty
    // here. Its quotation marks and semicolons are plain characters to the decoder, which does not
    // look inside it.
    const std::string wire = bytes("\0\0\0\0" "\x45\x03\0\0" "\0" "\0"  // class 0, type 837, two empty texts
                                   "{\"callerNo\":\"8001;8002\","
                                   "\"trunkGroups\":[{\"id\":\"7\"}],"
                                   "\"NoAnswerTimeout\":\"30\"}\0");
    // The number and the single byte behind it make one optional piece, so a message that stops
    // between them is refused.
    golden::expect_stop_points<SIPCCMsg_Login_NotifyAgentLogin2Conf>({wire, bytes("\x02\0\0\0" "\x01")});

    SIPCCMsg_Login_NotifyAgentLogin2Conf m;
    ASSERT_TRUE(decode(m, wire));
    // The wire ended before the optional piece, so the number keeps its default.
    EXPECT_EQ(m.extraValue1, 0);
    Json::Value page;
    // Parsing is a separate step on the decoded text: decoding succeeds or fails by the layout
    // alone, and bad JSON is first noticed here. The result goes into page, with nested lists and
    // objects kept as they were sent.
    ASSERT_TRUE(m.parse_service_list(page));
    EXPECT_EQ(page["callerNo"].asString(), "8001;8002");
    EXPECT_EQ(page["trunkGroups"][0]["id"].asString(), "7");
    EXPECT_EQ(page["NoAnswerTimeout"].asString(), "30");
    // The dump shows the JSON text unchanged, and no lines for the two empty texts or the optional
    // values.
    EXPECT_EQ(m.Dump(), "SIPCCMsg_Login_NotifyAgentLogin2Conf\nserviceList = " + m.serviceList + "\n");
}

TEST(NotifyAgentLogin2Conf, ServiceListThatIsNotJsonIsAnError)
{
    // JsonCpp throws an exception when nesting goes beyond its stack limit, which is 1000 by
    // default. 5000 open brackets check that such input too ends in a plain false, as an exception
    // leaving the call would fail the test.
    const std::string too_deep(5000, '[');
    // The inputs are an empty text, an object that breaks off after a colon, plain words, an array
    // closed by the wrong bracket, and the deep nesting. Empty counts as an error and not as an
    // empty list.
    for (const std::string& text : {std::string(), std::string("{\"callerNo\":"), std::string("not json"),
                                     std::string("{\"a\":[1,2}"), too_deep}) {
        // Shortens the label, since one of the texts is 5000 characters long.
        SCOPED_TRACE(text.substr(0, 16));
        SIPCCMsg_Login_NotifyAgentLogin2Conf m;
        m.serviceList = text;
        // The starting value shows whether a failed call wrote to its argument. A caller may
        // therefore keep an earlier list when parsing returns false.
        Json::Value page("untouched");
        EXPECT_FALSE(m.parse_service_list(page));
        EXPECT_EQ(page.asString(), "untouched");
    }
}

TEST(GetParkReasons, MessageEndingAfterTheCompanyLeavesTheRequestIdEmpty)
{
    const std::string head = bytes("\x07\0\0\0" "\x7A\x01\0\0" "m1\0");
    // The first piece ends after managerid; the request id behind it is optional as a whole, but
    // r9 without its NUL is malformed.
    golden::expect_stop_points<SIPCCMsg_Client_GetParkReasons>({head, bytes("r9\0")});

    SIPCCMsg_Client_GetParkReasons m;
    ASSERT_TRUE(decode(m, head));
    EXPECT_EQ(m.managerid, "m1");
    EXPECT_EQ(m.invokeID, "");
    EXPECT_EQ(m.Dump(), "SIPCCMsg_Client_GetParkReasons\nmanagerid = m1\ninvokeID  = \n");
}

TEST(RedirectAndFollowUps, LayoutsStopPointsAndDumps)
{
    // A list with a single piece means that the message has no optional tail: only the complete
    // bytes may decode. The same holds for the next two messages.
    golden::expect_stop_points<SIPCCMsg_Login_GetParkReasonsConf>(
        {bytes("\0\0\0\0" "\x7B\x01\0\0" "1,lunch|2,meeting\0")});
    golden::expect_stop_points<SIPCCMsg_Login_QueryIncrementFuncConf>(
        {bytes("\0\0\0\0" "\xA5\x01\0\0" "\x03\0\0\0" "ivr\0" "\x01\0\0\0" "\x02\0\0\0" "zh\0" "sale\0")});
    golden::expect_stop_points<SIPCCMsg_Redirect_GetServiceConf>(
        {bytes("\x13\0\0\0" "\x18\x03\0\0" "a,b,10.0.0.1,9000\0" "\0" "p1\0")});
    // After the first text the other four come as one piece. A message that carries acme but not
    // the texts behind it is refused, even though the cut falls on the end of a field.
    golden::expect_stop_points<SIPCCMsg_Redirect_SearchPlatform>(
        {bytes("\x13\0\0\0" "\xC5\0\0\0" "m1\0"), bytes("acme\0" "1001\0" "\0" "\0")});
    // Here the optional piece is one empty text, so a single NUL separates the two valid lengths.
    golden::expect_stop_points<SIPCCMsg_Redirect_SearchPlatformConf>(
        {bytes("\x13\0\0\0" "\xC6\0\0\0" "10.0.0.2\0"), bytes("\0")});

    SIPCCMsg_Login_GetParkReasonsConf reasons;
    reasons.parkReasons = "1,lunch";
    EXPECT_EQ(reasons.Dump(), "SIPCCMsg_Login_GetParkReasonsConf\nparkReasons = 1,lunch\n");

    SIPCCMsg_Redirect_GetService query;
    query.domainName = "login.example";
    query.queryServiceList = "51";
    // identifyingCode between the texts set here stays empty and is sent as a lone NUL. The dump
    // opens with serviceType, while on the wire domainName comes first.
    query.netPath = "test42";
    EXPECT_EQ(encode(query),
              bytes("\x13\0\0\0" "\x17\x03\0\0" "login.example\0" "51\0" "\0" "test42\0" "\0\0\0\0"));
    EXPECT_EQ(query.Dump(),
              "SIPCCMsg_Redirect_GetService\n"
              "serviceType      = 0\n"
              "domainName       = login.example\n"
              "queryServiceList = 51\n"
              "identifyingCode  = \n"
              "netPath          = test42");

    SIPCCMsg_Client_NotifyAgentLogin2 request;
    // The request has content, so the empty dump is a property of this type and not the result of
    // an empty message. Not even the line with the type name is printed.
    request.requestJson = "{\"callerNo\":\"\"}";
    EXPECT_EQ(request.Dump(), "");
}
