/*
 * Exercises the conf record, which holds decoded server messages next to values derived from them.
 * Hand-written frames are decoded by the exchanger straight into the record's message members, and
 * the split and register-server calls then turn text and addresses from those messages into lists,
 * so a message has to be in place before the call that reads it. One helper builds a filled record
 * from the same frames for the reset, copy and assignment tests, and another compares two records
 * field by field. The last tests are tables of input and expected result.
 */
#include "service/protocol/conf.h"

#include "service/protocol/IPCCMsgExchanger.h"
#include "service/protocol/golden_bytes.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

using golden::bytes;
using quorvex::conf;

namespace {

uint32_t ip(const char* dotted) { return inet_addr(dotted); }
// Ports are held in network order too: 7003 is 0x1B5B and is stored as 1B 5B. An expected value
// written without this helper would differ on a little-endian host.
uint16_t port(uint16_t host) { return htons(host); }

// Decodes through the exchanger from a heap buffer of exactly these bytes.
bool decode_into(SIPCCMessage& m, const std::string& data)
{
    // A std::string keeps a NUL behind its last byte, which could hide a read past the end of an
    // unterminated field. The heap copy has no such byte, so a memory checker can catch the
    // overrun.
    std::unique_ptr<char[]> exact(new char[data.size()]);
    std::memcpy(exact.get(), data.data(), data.size());
    return CIPCCMsgExchanger().Deserialize(exact.get(), static_cast<int32_t>(data.size()), m);
}

// A login answer that ends after the register servers, one of its stop points.
const std::string kLoginSucc = golden::join({
    bytes("\0\0\0\0" "\x0F\0\0\0"),                         // class 0, type 15
    bytes("\x1D\0\0\0" "acme%^#sales|acme%^#support|\0"),   // departmentInfo
    bytes("\x0A\0\0\x01" "\x0A\0\0\x02" "\0\0\0\0" "\0\0\0\0"),  // guide, ACD, relay, mark
    bytes("\x01\0\0\0"),                                    // recModel, checkCallerIDFL, two flags
    bytes("\0\0\0\0" "\x0A\0\0\x06"),                       // natServer2IP, uStateServerIP
    bytes("\0\0\0\0" "\0\0\0\0" "\x0A\0\0\x09" "\0\0\0\0"), // transmit, route, gwMgr, textChat
    bytes("\0\0\0\0"),                                      // dlyStrategyServerIP
    bytes("8001\0"),                                        // callerNoForSend
    bytes("\0\0\0\0" "\0\0\0\0"),                           // tollQuery, phoneBook
    bytes("1001\0" "\0"),                                   // agentID, agentPhoneNo
    bytes("\x0A\0\0\x0E" "\0\0\0\0"),                       // dataCenterServerIP, dataRouteServerIP
    bytes("m1\0" "\0" "\0"),                                // managerID, spNumber, shortName
    bytes("\xFF\xFF\xFF\xFF"),                              // autoFinishProcess -1
    bytes("\0"),                                            // bIsSuper
    bytes("Ann\0" "\0"),                                    // nickName, outdialPrefixNo
    bytes("\x01\x01"),                                      // bAutoTransfer, bHasSMS
    bytes("\0\0\0\0" "\0\0"),                               // transSererIp, transServerPort
    bytes("\0\0"),                                          // bPermitPlayAgentID, bIsMasterSuper
    bytes("ann\0"),                                         // agentName_Return
    bytes("\x3C\0\0\0" "\x02\0\0\0" "\0\0\0\0"),            // remindTalkTime 60, user_role 2, agentType
    bytes("\x5A\0\0\0" "\x01\0\0\0" "\x01\0\0\0"),          // remindProcessTime 90, managerFlag, isOutDial
    bytes("\0"),                                            // managerPassKey
    bytes("\0\0\0\0" "\0\0\0\0"),                           // iNeedDisposal, funcConfigure
    bytes("801\0"),                                         // extNo
    bytes("\0\0"),                                          // bClientNeedUpdate, bOutDialOpenURL
    bytes("\0\0\0\0"),                                      // iSms_Type
    bytes("\0\0\0\0" "\0\0" "\x0A\0\0\x12" "\x1B\x5A"),     // main proxy none, audio proxy 10.0.0.18:7002
    bytes("\0"),                                            // bSelectSkillGroup
    bytes("\0\0\0\0"),                                      // iLoginSuccMode
    bytes("\0\0\0\0"),                                      // bCallInOpenURL .. bHidePhone
    bytes("d7\0"),                                          // departmentID
    bytes("\0\0\0\0" "\0\0\0\0"),                           // samplerServerIP, iReDailUseBackupTG
    bytes("\x0A\0\0\x14" "\x1B\x5B" "\x0A\0\0\x15" "\x1B\x5C"),  // register servers A 7003, B 7004
});

// The agent-login notice, ending after its second optional group.
const std::string kNotifyAgentLoginConf = golden::join({
    bytes("\0\0\0\0" "\xD5\x01\0\0"),       // class 0, type 469
    bytes("sales\0" "pop\0" "sms\0"),       // departName, popScript, smsServer
    bytes("\x01" "10.0.0.30\0" "rec\0"),    // cIsAgentRecord, strAgentRecServerIP, strRecServerSymbol
});

// Every own field and every member message, compared whole.
void expect_same(const conf& a, const conf& b)
{
    // Messages are compared by their encoded bytes, so this covers what their encoders write. A
    // field added to conf itself needs its own line below, or the reset and copy tests will not
    // notice it.
    EXPECT_EQ(golden::encode(a.loginSucc), golden::encode(b.loginSucc));
    EXPECT_EQ(golden::encode(a.notifyAgentLoginConf), golden::encode(b.notifyAgentLoginConf));
    EXPECT_EQ(golden::encode(a.queryIncrementFuncConf), golden::encode(b.queryIncrementFuncConf));
    EXPECT_EQ(golden::encode(a.gwLanInfoConf), golden::encode(b.gwLanInfoConf));
    EXPECT_EQ(golden::encode(a.getServiceConf), golden::encode(b.getServiceConf));
    EXPECT_EQ(golden::encode(a.parkReasonsConf), golden::encode(b.parkReasonsConf));
    EXPECT_EQ(golden::encode(a.heartBeatConf), golden::encode(b.heartBeatConf));
    EXPECT_EQ(a.serverAddresses, b.serverAddresses);
    EXPECT_EQ(a.serverPorts, b.serverPorts);
    EXPECT_EQ(a.envInfoPort, b.envInfoPort);
    EXPECT_EQ(a.noAnswerTimeout, b.noAnswerTimeout);
    EXPECT_EQ(a.noAnswerNotifyTime, b.noAnswerNotifyTime);
    EXPECT_EQ(a.switchServerIds, b.switchServerIds);
    EXPECT_EQ(a.loginText1, b.loginText1);
    EXPECT_EQ(a.loginText2, b.loginText2);
    EXPECT_EQ(a.loginValue1, b.loginValue1);
    EXPECT_EQ(a.loginValue2, b.loginValue2);
    EXPECT_EQ(a.loginFlag, b.loginFlag);
    EXPECT_EQ(a.corpName, b.corpName);
    EXPECT_EQ(a.departments, b.departments);
    EXPECT_EQ(a.departmentItems, b.departmentItems);
    EXPECT_EQ(a.deptNickname, b.deptNickname);
    EXPECT_EQ(a.parkReasonMap, b.parkReasonMap);
    EXPECT_EQ(a.registerServers, b.registerServers);
    EXPECT_EQ(a.registerServerIndex, b.registerServerIndex);
    EXPECT_EQ(a.loginType, b.loginType);
    EXPECT_EQ(a.dialSetting.forbidden_numbers, b.dialSetting.forbidden_numbers);
    EXPECT_EQ(a.dialSetting.trunk_groups, b.dialSetting.trunk_groups);
    EXPECT_EQ(a.dialSetting.current_group, b.dialSetting.current_group);
    EXPECT_EQ(a.dialSetting.default_group, b.dialSetting.default_group);
    EXPECT_EQ(a.dialSetting.corp_check_dialing, b.dialSetting.corp_check_dialing);
    EXPECT_EQ(a.dialSetting.check_dialing_url, b.dialSetting.check_dialing_url);
    EXPECT_EQ(a.sipPhoneIp, b.sipPhoneIp);
    EXPECT_EQ(a.sipPhonePort, b.sipPhonePort);
    EXPECT_EQ(a.agentAccount, b.agentAccount);
    EXPECT_EQ(a.loginText3, b.loginText3);
}

// A record after a login: every field away from its default.
conf logged_in()
{
    conf c;
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot be used
    // in a function that returns conf.
    EXPECT_TRUE(decode_into(c.loginSucc, kLoginSucc));
    EXPECT_TRUE(decode_into(c.notifyAgentLoginConf, kNotifyAgentLoginConf));
    c.queryIncrementFuncConf.funcID = 4;
    c.gwLanInfoConf.gwName = "gw1";
    c.getServiceConf.serviceInfoList = R"({"ServiceInfo":[]})";
    c.parkReasonsConf.parkReasons = "1,Lunch";
    c.heartBeatConf.HeartBeatServerIP = ip("10.0.0.40");
    c.serverAddresses = {ip("10.0.1.1"), ip("10.0.1.2"), ip("10.0.1.3"), ip("10.0.1.4"), ip("10.0.1.5"), ip("10.0.1.6")};
    // One slot moves off its default, so the reset test can tell a kept port from a restored one.
    c.serverPorts[conf::kAcdPort] = port(13100);
    c.envInfoPort = port(9000);
    c.noAnswerTimeout = 20;
    c.noAnswerNotifyTime = 10;
    c.switchServerIds = {31, 41, 151, 111, 2051};
    c.loginText1 = "t1";
    c.loginText2 = "t2";
    c.loginValue1 = 7;
    c.loginValue2 = 8;
    c.loginFlag = 1;
    // Reads the departmentInfo decoded above, so it must follow the login decode. It gives
    // corpName "acme" and the departments "sales" and "support".
    c.split_department_info();
    c.deptNickname = "Sales desk";
    // Works on the parkReasons text set above: "1,Lunch" becomes the single entry 1 to "Lunch".
    c.split_park_reasons();
    c.add_login_register_servers();
    c.registerServerIndex = 1;
    c.loginType = 1;
    c.dialSetting.forbidden_numbers = {"110", "119"};
    // append returns a reference to the element just added, so the id lands in the stored object
    // and not in the temporary.
    c.dialSetting.trunk_groups.append(Json::Value(Json::objectValue))["id"] = "7";
    c.dialSetting.current_group["id"] = "7";
    c.dialSetting.default_group["id"] = "0";
    c.dialSetting.corp_check_dialing = true;
    c.dialSetting.check_dialing_url = "http://127.0.0.1/check";
    c.sipPhoneIp = "192.168.1.20";
    c.sipPhonePort = 6000;
    c.agentAccount = "ann";
    c.loginText3 = "t3";
    return c;
}

TEST(Conf, FreshRecordHasThePlatformPorts)
{
    const conf c;
    // One entry per slot, in slot order and network byte order. The slot holding 0 has no default
    // port.
    const std::array<uint16_t, conf::kPortSlots> expected = {
        port(11000), port(12000), port(12581), port(13000), port(14000), port(15000),
        port(16000), port(36000), port(19000), port(21000), port(22000), port(0),
        port(25000), port(27000), port(28000), port(33000), port(40000),
    };
    EXPECT_EQ(c.serverPorts, expected);
    // Looks at the raw bytes, since the comparison above uses the same htons on both sides of the
    // idea: 11000 is 0x2AF8, so 2A has to come first on any host.
    unsigned char first[2];
    std::memcpy(first, &c.serverPorts[0], 2);
    EXPECT_EQ(first[0], 0x2A);
    EXPECT_EQ(first[1], 0xF8);
    EXPECT_EQ(c.envInfoPort, 0);
    EXPECT_EQ(c.gwLanInfoConf.msgClass, quorvex::Class_Gateway);
    EXPECT_EQ(c.gwLanInfoConf.msgType, quorvex::Type_Gateway_QueryGWLanInfoConf);
}

TEST(Conf, LoginAnswerDecodesStraightIntoTheRecord)
{
    conf c;
    ASSERT_TRUE(decode_into(c.loginSucc, kLoginSucc));

    EXPECT_EQ(c.loginSucc.departmentInfo, "acme%^#sales|acme%^#support|");
    EXPECT_EQ(c.loginSucc.guideServerIP, ip("10.0.0.1"));
    EXPECT_EQ(c.loginSucc.acdServerIP, ip("10.0.0.2"));
    EXPECT_EQ(c.loginSucc.uStateServerIP, ip("10.0.0.6"));
    EXPECT_EQ(c.loginSucc.gwMgrServerIP, ip("10.0.0.9"));
    EXPECT_EQ(c.loginSucc.dataCenterServerIP, ip("10.0.0.14"));
    EXPECT_EQ(c.loginSucc.recModel, 1);
    EXPECT_EQ(c.loginSucc.callerNoForSend, "8001");
    EXPECT_EQ(c.loginSucc.agentID, "1001");
    EXPECT_EQ(c.loginSucc.managerID, "m1");
    EXPECT_EQ(c.loginSucc.autoFinishProcess, -1);
    EXPECT_EQ(c.loginSucc.nickName, "Ann");
    EXPECT_EQ(c.loginSucc.agentName_Return, "ann");
    EXPECT_EQ(c.loginSucc.remindTalkTime, 60);
    EXPECT_EQ(c.loginSucc.remindProcessTime, 90);
    EXPECT_EQ(c.loginSucc.isOutDial, 1);
    EXPECT_EQ(c.loginSucc.extNo, "801");
    EXPECT_EQ(c.loginSucc.audioproxyip, ip("10.0.0.18"));
    EXPECT_EQ(c.loginSucc.audioproxyport, port(7002));
    EXPECT_EQ(c.loginSucc.departmentID, "d7");
    EXPECT_EQ(c.loginSucc.MuiltACDServerID, 0);  // past the end of the answer
    // A fresh record given nothing but the decoded answer must equal the one decoded into. This
    // shows that decoding into a member writes no other field of the record and derives no lists
    // yet.
    conf only_the_answer;
    only_the_answer.loginSucc = c.loginSucc;
    expect_same(c, only_the_answer);

    c.split_department_info();
    c.add_login_register_servers();
    EXPECT_EQ(c.departmentItems, (std::vector<std::string>{"acme%^#sales", "acme%^#support"}));
    EXPECT_EQ(c.corpName, "acme");
    EXPECT_EQ(c.departments, (std::vector<std::string>{"sales", "support"}));
    EXPECT_EQ(c.registerServers, (std::vector<conf::register_server>{{ip("10.0.0.21"), port(7004)},
                                                                     {ip("10.0.0.20"), port(7003)}}));
}

TEST(Conf, LaterAnswerLeavesTheLoginAnswerAlone)
{
    conf c;
    ASSERT_TRUE(decode_into(c.loginSucc, kLoginSucc));
    // Snapshot taken between the two decodes, so a difference found below can come only from the
    // second one.
    const conf before = c;

    ASSERT_TRUE(decode_into(c.notifyAgentLoginConf, kNotifyAgentLoginConf));

    EXPECT_EQ(c.notifyAgentLoginConf.departName, "sales");
    EXPECT_EQ(c.notifyAgentLoginConf.cIsAgentRecord, 1);
    EXPECT_EQ(c.notifyAgentLoginConf.strRecServerSymbol, "rec");
    EXPECT_EQ(golden::encode(c.loginSucc), golden::encode(before.loginSucc));
    EXPECT_EQ(c.serverPorts, before.serverPorts);
}

TEST(Conf, ResetForgetsTheLoginButKeepsAnswersPortsAndLists)
{
    conf c = logged_in();
    // Starts from a full copy and changes by hand just the fields a reset clears. The comparison
    // therefore also fails if the reset drops something that must stay, such as departments or
    // parkReasonMap.
    conf expected = c;
    expected.serverAddresses.fill(0);
    expected.loginValue1 = 0;
    expected.loginValue2 = 0;
    expected.loginFlag = 0;
    // The index returns to 0 while registerServers keeps both entries, so it then points at the
    // first one, server B.
    expected.registerServerIndex = 0;
    expected.loginType = 0;
    expected.loginText1.clear();
    expected.loginText2.clear();
    expected.agentAccount.clear();
    expected.loginText3.clear();
    expected.dialSetting.forbidden_numbers.clear();
    // A reset leaves a null Json value, which does not compare equal to an empty array. In the
    // same structure current_group, default_group and check_dialing_url keep their values.
    expected.dialSetting.trunk_groups = Json::Value();
    expected.dialSetting.corp_check_dialing = false;

    c.reset_login_fields();

    expect_same(c, expected);
    EXPECT_EQ(c.serverPorts[conf::kAcdPort], port(13100));
    EXPECT_EQ(c.loginSucc.agentID, "1001");
    EXPECT_EQ(c.sipPhonePort, 6000);  // read from Config.ini once, when the agent is built
}

TEST(Conf, CopyTakesEverything)
{
    const conf original = logged_in();
    // Guards the comparison below: with an empty list or index 0, a copy that skipped these fields
    // would still look equal.
    ASSERT_EQ(original.registerServers.size(), 2u);
    ASSERT_EQ(original.registerServerIndex, 1);

    conf copy;
    copy = original;
    expect_same(copy, original);

    // Changes a nested value in the copy to show that the Json tree is not shared: the original
    // must still say "7".
    copy.dialSetting.trunk_groups[0]["id"] = "8";
    EXPECT_EQ(original.dialSetting.trunk_groups[0]["id"].asString(), "7");

    const conf& same = copy;
    copy = same;
    expect_same(copy, same);
}

TEST(Conf, AssigningAFreshRecordRestoresTheDefaults)
{
    conf c = logged_in();
    // Assignment from a fresh record goes further than reset_login_fields: ports, lists and the
    // stored answers return to their defaults as well.
    c = conf();
    expect_same(c, conf());
}

// One input text and the three results expected from it: the raw items, the corp name and the
// department names.
struct department_case {
    const char* info;
    std::vector<std::string> items;
    const char* corp;
    std::vector<std::string> departments;
};

TEST(Conf, SplitsTheDepartmentInfo)
{
    // Items end at "|", and a closing bar adds no item, but an empty item between bars is kept in
    // the items. The first item sets the corp, and an item with another corp gives no department:
    // "acme%^#sales|other%^#x|" yields two items but only "sales". Without the "%^#" mark the corp
    // stays empty and the items themselves are the departments.
    const std::vector<department_case> cases = {
        {"", {}, "", {}},
        {"acme%^#sales|", {"acme%^#sales"}, "acme", {"sales"}},
        {"acme%^#sales|acme%^#support", {"acme%^#sales", "acme%^#support"}, "acme", {"sales", "support"}},
        {"acme%^#sales|other%^#x|", {"acme%^#sales", "other%^#x"}, "acme", {"sales"}},
        {"acme%^#a||acme%^#b|", {"acme%^#a", "", "acme%^#b"}, "acme", {"a", "b"}},
        {"acme%^#sales||", {"acme%^#sales", ""}, "acme", {"sales"}},
        {"acme%^#|", {"acme%^#"}, "acme", {""}},
        {"sales|support|", {"sales", "support"}, "", {"sales", "support"}},
    };
    for (const department_case& t : cases) {
        conf c;
        // Old values are planted so that a split which only appends, or returns early on an empty
        // text, fails the case.
        c.corpName = "stale";
        c.departments = {"stale"};
        c.loginSucc.departmentInfo = t.info;
        c.split_department_info();
        EXPECT_EQ(c.departmentItems, t.items) << t.info;
        EXPECT_EQ(c.corpName, t.corp) << t.info;
        EXPECT_EQ(c.departments, t.departments) << t.info;
    }
}

TEST(Conf, SplitsTheParkReasons)
{
    // The first comma ends the number, so "1,Lunch, long" keeps its second comma in the text. An
    // entry is dropped when it has no comma or when its number is empty, has a leading space, a
    // plus sign or trailing letters, or does not fit int32, as 99999999999 does. Negative numbers
    // are accepted, and for a repeated number the later text wins.
    const std::vector<std::pair<const char*, std::map<int32_t, std::string>>> cases = {
        {"", {}},
        {"1,Lunch|2,Meeting", {{1, "Lunch"}, {2, "Meeting"}}},
        {"1,Lunch|", {{1, "Lunch"}}},
        {"1,Lunch, long|2,", {{1, "Lunch, long"}, {2, ""}}},
        {"Lunch|4,Ok", {{4, "Ok"}}},
        {"x,Bad|,None|3,Ok", {{3, "Ok"}}},
        {" 6,Spaced|7x,Trailing|+8,Signed", {}},
        {"99999999999,Big|-1,Negative", {{-1, "Negative"}}},
        {"1,First|1,Second", {{1, "Second"}}},
    };
    for (const auto& [reasons, expected] : cases) {
        conf c;
        // The stale entry 9 must vanish in each case, also for an empty text, so the map is
        // rebuilt and not merged.
        c.parkReasonMap = {{9, "stale"}};
        c.parkReasonsConf.parkReasons = reasons;
        c.split_park_reasons();
        EXPECT_EQ(c.parkReasonMap, expected) << reasons;
    }
}

TEST(Conf, TakesTheRegisterServersOfTheLoginAnswerBFirst)
{
    struct register_case {
        uint32_t a_ip;
        uint16_t a_port;
        uint32_t b_ip;
        uint16_t b_port;
        std::vector<conf::register_server> expected;
    };
    const uint32_t a = ip("10.0.0.20"), b = ip("10.0.0.21");
    // A server is taken only when both its address and its port are nonzero. In the second row A
    // has port 0 and is left out; in the third B has a port but no address, so A stands alone.
    const std::vector<register_case> cases = {
        {a, port(7003), b, port(7004), {{b, port(7004)}, {a, port(7003)}}},
        {a, 0, b, port(7004), {{b, port(7004)}}},
        {a, port(7003), 0, port(7004), {{a, port(7003)}}},
        {0, 0, 0, 0, {}},
    };
    for (const register_case& t : cases) {
        // A new record per row, so entries from one row cannot show up in the next.
        conf c;
        c.loginSucc.RegisterServerA_Ip = t.a_ip;
        c.loginSucc.RegisterServerA_Port = t.a_port;
        c.loginSucc.RegisterServerB_Ip = t.b_ip;
        c.loginSucc.RegisterServerB_Port = t.b_port;
        c.add_login_register_servers();
        EXPECT_EQ(c.registerServers, t.expected);
    }
}

}  // namespace
