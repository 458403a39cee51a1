/*
 * Each struct here lists its members once, in a fields() template, and names itself to the
 * wire::message base, which works from that list to encode, decode and log the message. The order
 * of the calls in fields() is the order on the wire, so it is part of the protocol. A more() test
 * stands between groups: a received message may end there, and a fresh object then keeps its start
 * values for what follows. Fields of one group come together, since a message that ends inside a
 * group is malformed. A new field therefore belongs at the end, behind a more() test of its own.
 */
#pragma once
// The agent's sign-in with the ACD and its answers, the logouts, the ACD's forced logout, and the
// service's reports of its versions and run-time facts.

#include "service/protocol/message_codec.h"

#include <optional>
#include <string>

// fields() is a template and cannot be virtual; passing the struct itself as the first base
// argument is what lets the base reach it. Only the five fields before the first more() test are
// required, and the rest may be cut off group by group.
struct SIPCCMsg_Client_AgentLogin : quorvex::wire::message<SIPCCMsg_Client_AgentLogin, SIPCCMsg_Client> {
    static constexpr const char* dump_name = "SIPCCMsg_Client_AgentLogin";

    // Optional, so a block that was never set differs from an empty text. get_agent_id() folds the
    // two cases into an empty string.
    std::optional<std::string> agentID;
    std::optional<std::string> theDepartment;
    // Starts at 99 rather than 0, as remoteNatType does in SIPCCMsg_ACD_CallEstablished.
    int32_t natType = 99;
    uint32_t lanIP = 0;
    uint16_t lanMainSockPort = 0;
    int32_t loginType = 0;
    std::string agentPhoneNo;
    std::string nickName;
    int32_t iNeedDisposal = 0;
    int32_t iLoginSuccMode = 0;
    std::string connectPhoneNo;
    std::string handleId;
    std::string extNo;
    std::string SkillGroupID;
    // The non-zero start values from here on also stand in for absent fields: a fresh object whose
    // message ends before this one reads HaveHBtoACD 1, allowAudioCall true, allowTXTCall false
    // and maxTXTDialogCount 5.
    int32_t HaveHBtoACD = 1;
    bool allowAudioCall = true;
    bool allowTXTCall = false;
    uint8_t maxTXTDialogCount = 5;
    int32_t extraValue1 = 0;
    int32_t noAnswerTimeout = 7200;  // seconds; network order on the wire
    std::string extraText1;
    uint8_t extraFlag1 = 1;

    SIPCCMsg_Client_AgentLogin() : message(quorvex::Class_Client, quorvex::Type_Client_AgentLogin) {}

    std::string get_agent_id() const { return agentID.value_or(std::string()); }
    std::string get_the_department() const { return theDepartment.value_or(std::string()); }

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(text_in_block_field("agentID", agentID));
        f(text_in_block_field("theDepartment", theDepartment));
        // The at() numbers set the place in the log text, here counted from 0; moving a field on
        // the wire means moving the call itself.
        f(int32_field("natType", natType).at(0));
        f(ipv4_field("lanIP", lanIP).at(1));
        f(port_field("lanMainSockPort", lanMainSockPort).at(2));
        if (!f.more()) return;
        f(int32_field("loginType", loginType).at(3));
        f(string_field("agentPhoneNo", agentPhoneNo).at(4));
        if (!f.more()) return;
        f(string_field("nickName", nickName).at(5));
        if (!f.more()) return;
        f(int32_field("iNeedDisposal", iNeedDisposal).at(6));
        if (!f.more()) return;
        f(int32_field("iLoginSuccMode", iLoginSuccMode).at(7));
        if (!f.more()) return;
        // These two form one group: a message may end before connectPhoneNo, but one that ends
        // between it and handleId is malformed.
        f(string_field("connectPhoneNo", connectPhoneNo).at(8));
        f(string_field("handleId", handleId).at(9));
        if (!f.more()) return;
        f(string_field("extNo", extNo).at(10));
        if (!f.more()) return;
        f(string_field("SkillGroupID", SkillGroupID).at(11));
        if (!f.more()) return;
        f(int32_field("HaveHBtoACD", HaveHBtoACD).at(12));
        if (!f.more()) return;
        // The two switches and the count travel as one group, so a sender that gives one of them
        // must give all three.
        f(bool_field("allowAudioCall", allowAudioCall));
        f(bool_field("allowTXTCall", allowTXTCall));
        f(byte_field("maxTXTDialogCount", maxTXTDialogCount).label("maxTXTDialogCount="));
        if (!f.more()) return;
        f(int32_field("extraValue1", extraValue1).hide());
        if (!f.more()) return;
        // The net variant is needed because this value travels in network order: 7200 is 0x1C20
        // and goes out as the bytes 00 00 1C 20.
        f(int32_net_field("noAnswerTimeout", noAnswerTimeout).hide());
        if (!f.more()) return;
        f(string_field("extraText1", extraText1).hide());
        if (!f.more()) return;
        f(byte_field("extraFlag1", extraFlag1).hide());
    }

    // Frees both blocks and resets loginType.
    void ReleaseBuffers() override
    {
        // The override replaces the base version, so without this call the agentID and
        // theDepartment blocks would stay allocated.
        message::ReleaseBuffers();
        loginType = 0;
    }
};

// The first more() test comes before any field, so an answer with an empty body is valid and gives
// bAgentExist 0 and empty texts. Each field is a group of its own, and the answer may stop after
// any of them.
struct SIPCCMsg_ACD_AgentLoginSucc : quorvex::wire::message<SIPCCMsg_ACD_AgentLoginSucc, SIPCCMsg_ACD> {
    static constexpr const char* dump_name = "SIPCCMsg_ACD_AgentLoginSucc";

    uint8_t bAgentExist = 0;
    std::string agentId;
    int32_t iLoginSuccMode = 0;
    std::string handleId;
    std::string deptNickname;

    SIPCCMsg_ACD_AgentLoginSucc() : message(quorvex::Class_ACD, quorvex::Type_ACD_AgentLoginSucc) {}

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        if (!f.more()) return;
        f(byte_field("bAgentExist", bAgentExist));
        if (!f.more()) return;
        f(string_field("agentId", agentId));
        if (!f.more()) return;
        f(int32_field("iLoginSuccMode", iLoginSuccMode));
        if (!f.more()) return;
        f(string_field("handleId", handleId));
        if (!f.more()) return;
        f(string_field("deptNickname", deptNickname));
    }
};

// As in the success answer, the body may end before any field, so an empty failedCause can mean
// that no cause was sent.
struct SIPCCMsg_ACD_AgentLoginFailed : quorvex::wire::message<SIPCCMsg_ACD_AgentLoginFailed, SIPCCMsg_ACD> {
    static constexpr const char* dump_name = "SIPCCMsg_ACD_AgentLoginFailed";

    std::string agentId;
    std::string failedCause;
    std::string handleId;

    SIPCCMsg_ACD_AgentLoginFailed() : message(quorvex::Class_ACD, quorvex::Type_ACD_AgentLoginFailed) {}

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        if (!f.more()) return;
        f(string_field("agentId", agentId));
        if (!f.more()) return;
        f(string_field("failedCause", failedCause));
        if (!f.more()) return;
        f(string_field("handleId", handleId));
    }
};

// agentID is required and loginType may be absent. connectPhoneNo and handleId then come as a pair
// or not at all.
struct SIPCCMsg_Client_AgentLogout : quorvex::wire::message<SIPCCMsg_Client_AgentLogout, SIPCCMsg_Client> {
    static constexpr const char* dump_name = "SIPCCMsg_Client_AgentLogout";

    std::optional<std::string> agentID;
    int32_t loginType = 0;
    std::string connectPhoneNo;
    std::string handleId;

    SIPCCMsg_Client_AgentLogout() : message(quorvex::Class_Client, quorvex::Type_Client_AgentLogout) {}

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(text_in_block_field("agentID", agentID));
        if (!f.more()) return;
        f(int32_field("loginType", loginType).at(0));
        if (!f.more()) return;
        f(string_field("connectPhoneNo", connectPhoneNo).at(1));
        f(string_field("handleId", handleId).at(2));
    }
};

struct SIPCCMsg_Client_UserLogoutStateSvr
    : quorvex::wire::message<SIPCCMsg_Client_UserLogoutStateSvr, SIPCCMsg_Client> {
    static constexpr const char* dump_name = "SIPCCMsg_Client_UserLogoutStateSvr";

    std::optional<std::string> userName;

    SIPCCMsg_Client_UserLogoutStateSvr() : message(quorvex::Class_Client, quorvex::Type_Client_UserLogoutStateSvr) {}

    // Gives an empty string when the block is absent; test userName itself to tell that from an
    // empty name.
    std::string get_user_name() const { return userName.value_or(std::string()); }

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(text_in_block_field("userName", userName));
    }
};

struct SIPCCMsg_ACD_ForceLogout : quorvex::wire::message<SIPCCMsg_ACD_ForceLogout, SIPCCMsg_ACD> {
    static constexpr const char* dump_name = "SIPCCMsg_ACD_ForceLogout";

    std::string agentName;
    // Stays 0 in a fresh object when the message ends after agentName, so a reader cannot tell a
    // missing cause from a cause of 0.
    int32_t cause = 0;

    SIPCCMsg_ACD_ForceLogout() : message(quorvex::Class_ACD, quorvex::Type_ACD_ForceLogout) {}

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(string_field("agentName", agentName));
        if (!f.more()) return;
        f(int32_field("cause", cause));
    }
};

// The file versions of the service, the control and the desktop.
struct SIPCCMsg_Client_QueryNowVersion
    : quorvex::wire::message<SIPCCMsg_Client_QueryNowVersion, SIPCCMsg_Client> {
    static constexpr const char* dump_name = "SIPCCMsg_Client_QueryNowVersion";
    // Switches the log text off, so Dump() gives an empty string for this message.
    static constexpr bool dumped = false;

    std::string extraText1;
    std::string extraText2;
    std::string extraText3;
    std::string serviceVersion;
    std::string controlVersion;
    std::string desktopVersion;

    SIPCCMsg_Client_QueryNowVersion() : message(quorvex::Class_Client, quorvex::Type_Client_QueryNowVersion) {}

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(string_field("extraText1", extraText1));
        if (!f.more()) return;
        f(string_field("extraText2", extraText2));
        if (!f.more()) return;
        f(string_field("extraText3", extraText3));
        if (!f.more()) return;
        // The service and control versions share a group, while desktopVersion has its own test
        // below, so a message may stop after the first two versions.
        f(string_field("serviceVersion", serviceVersion));
        f(string_field("controlVersion", controlVersion));
        if (!f.more()) return;
        f(string_field("desktopVersion", desktopVersion));
    }
};

// The agent's run-time facts, in answer to a switch-over notice.
struct SIPCCMsg_Client_RunTimeInfo : quorvex::wire::message<SIPCCMsg_Client_RunTimeInfo, SIPCCMsg_Client> {
    static constexpr const char* dump_name = "SIPCCMsg_Client_RunTimeInfo";
    static constexpr bool dumped = false;

    std::string invokeID;
    std::string requestInvokeID;
    std::string agentName;
    std::string managerID;
    uint8_t isSpecifiedHosts = 0;  // the hosts file pins the platform's host names
    std::string version;
    uint8_t isSpecifiedLogin = 0;  // the login uses a user-defined server

    SIPCCMsg_Client_RunTimeInfo() : message(quorvex::Class_Client, quorvex::Type_Client_RunTimeInfo) {}

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        // No more() test appears in this list, so all seven fields are required. A field added
        // after them needs a test in front of it, or messages without it would be refused.
        f(string_field("invokeID", invokeID));
        f(string_field("requestInvokeID", requestInvokeID));
        f(string_field("agentName", agentName));
        f(string_field("managerID", managerID));
        f(byte_field("isSpecifiedHosts", isSpecifiedHosts));
        f(string_field("version", version));
        f(byte_field("isSpecifiedLogin", isSpecifiedLogin));
    }
};
