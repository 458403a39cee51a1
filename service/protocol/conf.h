#pragma once
// The agent's configuration for one login: the decoded answers of the login sequence, and the server
// addresses, ports, lists and settings derived from them. The login action decodes each answer
// straight into its member message and derives the rest; every later action reads the record.

#include "service/protocol/dial_setting.h"
#include "service/protocol/gateway_messages.h"
#include "service/protocol/login_messages.h"
#include "service/protocol/switchover_messages.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace quorvex {

class conf {
public:
    // Address slots with their roles.
    enum : size_t {
        kRedirectAddress,   // the redirect server that answered the platform search
        kLoginAddress,      // the login server: user login and its follow-up queries
        kAreaCodeAddress,   // area-code server (kind 15)
        kDialCheckAddress,  // set during login, tested by the agent dial
        kMediaSideAddress,  // used by the answer call with kMediaSidePort
        kEnvInfoAddress,    // environment-information collector (kind 205), with envInfoPort
        kAddressSlots
    };
    // Port slots with a role; the other slots only keep their defaults.
    enum : size_t {
        kLoginPort = 0,
        kAreaCodePort = 2,         // also the run-time report
        kAcdPort = 3,              // sign-in, logout, heart beat
        kDataCenterPort = 7,       // kind 11
        kMediaSidePort = 8,
        kUserStatePort = 9,        // kind 3: user logout
        kGatewayManagerPort = 12,  // kind 4
        kRedirectAltPort = 14,     // the redirect server on the second, fourth and later odd attempts
        kPortSlots = 17
    };
    // Server identifiers named by the switch-over request, by server kind.
    enum : size_t { kUserStateId, kGatewayManagerId, kAreaCodeId, kDataCenterId, kEnvInfoId, kSwitchIds };

    struct register_server {
        uint32_t ip = 0;    // network order
        uint16_t port = 0;  // network order
        bool operator==(const register_server& other) const { return ip == other.ip && port == other.port; }
    };

    // The answers, each decoded straight into its member.
    SIPCCMsg_Login_UserLoginSucc loginSucc;
    SIPCCMsg_Login_NotifyAgentLoginConf notifyAgentLoginConf;
    SIPCCMsg_Login_QueryIncrementFuncConf queryIncrementFuncConf;
    SIPCCMsg_Gateway_QueryGWLanInfoConf gwLanInfoConf;
    SIPCCMsg_OneKeySwitch_GetServiceConf getServiceConf;
    SIPCCMsg_Login_GetParkReasonsConf parkReasonsConf;
    SIPCCMsg_OneKeySwitch_GetHeartBeatConf heartBeatConf;

    // The user-state server, the ACD, the gateway manager and the data center have their addresses
    // in loginSucc; all addresses and ports are in network order.
    std::array<uint32_t, kAddressSlots> serverAddresses{};
    std::array<uint16_t, kPortSlots> serverPorts{};
    uint16_t envInfoPort = 0;
    uint32_t agentRecServerIP = 0;  // the recording server, network order
    int32_t noAnswerTimeout = 0;     // from the trunk settings, positive values only
    int32_t noAnswerNotifyTime = 0;  // from the trunk settings, positive values only
    std::array<int32_t, kSwitchIds> switchServerIds{};
    std::string loginText1;
    std::string loginText2;
    uint16_t loginValue1 = 0;
    int32_t loginValue2 = 0;
    uint8_t loginFlag = 0;
    uint8_t gatewayTrunkMode = 0;  // 1 when the trunk settings came empty
    std::string corpName;
    std::vector<std::string> departments;
    std::vector<std::string> departmentItems;  // the queue query names them
    std::string deptNickname;                  // from the ACD's acceptance
    std::map<int32_t, std::string> parkReasonMap;
    std::vector<register_server> registerServers;
    int32_t registerServerIndex = 0;
    int32_t loginType = 0;
    dial_setting dialSetting;
    std::string sipPhoneIp;
    uint16_t sipPhonePort = 0;
    std::string agentAccount;
    std::string loginText3;
    std::string grantedCallerNumber;  // the caller number the data center granted last
    uint32_t lastCallUserAudioIp = 0;  // the gateway audio address of the last outside call, network order

    conf();

    // Before a new login: forgets the addresses and the per-login values, keeps the answers, the
    // ports, the lists and the SIP phone's address and port.
    void reset_login_fields();

    // loginSucc's departmentInfo into departmentItems (split at "|", a last empty item dropped),
    // corpName (the first item's text before "%^#", empty without a mark) and departments (each
    // item without that company and its mark; an item that begins otherwise is skipped).
    void split_department_info();
    // parkReasonsConf's parkReasons ("id,text|id,text") into parkReasonMap; an item without a comma
    // or whose id is not a number is skipped.
    void split_park_reasons();
    // Appends loginSucc's register server B, then A.
    void add_login_register_servers();
    // Appends the server when its address and port are both non-zero.
    void add_register_server(uint32_t ip, uint16_t port);
};

}  // namespace quorvex
