/*
 * Defines the gateway, network test, LAN port and login messages as plain structs, each tied to a
 * class and type code by its constructor. A struct's fields() template is the one description of
 * its layout: it hands named wrappers around the members to a visitor in a fixed order, so
 * whatever walks the message sees the same sequence. Where fields() asks more(), a false answer
 * ends the walk and the remaining members keep the values they already had. Defaults therefore
 * matter on a fresh object, and an object used again can still hold values from its previous use.
 */
#pragma once
// Gateway queries, the direct network test between two agents, the LAN port notice and the
// question whether an agent is logged in.

#include "service/protocol/message_codec.h"
#include "service/protocol/state_names.h"

#include <optional>
#include <string>

struct SIPCCMsg_Client_QueryGW : quorvex::wire::message<SIPCCMsg_Client_QueryGW, SIPCCMsg_Client> {
    static constexpr const char* dump_name = "SIPCCMsg_Client_QueryGW";

    std::string corporationName;
    std::string departName;
    std::string calledNo;
    std::string sPrefix;
    std::string sPhoneNum;
    std::string sAreaCode;
    int32_t iMatchResult = 0;
    // Starts at -1 rather than 0, so on a fresh object a walk that ended before this field can be
    // told from one that delivered 0.
    int32_t internationalCallUnallowed = -1;
    int32_t iUseBackupTG = 0;
    int32_t TGRouteType = 0;
    std::string operatorsInfo;
    std::string agentID;
    int32_t calloutByIAD = 0;
    int32_t haveCallerNoQuestion = 0;
    std::string callerNoForSend;
    std::string gatewayName;

    SIPCCMsg_Client_QueryGW() : message(quorvex::Class_Client, quorvex::Type_Client_QueryGW) {}

    // The order of the calls is the layout; moving or inserting one shifts everything after it for
    // a visitor that works by position. Fields between two more() checks form a group that is
    // visited whole. For example, if more() is true twice and then false, seven fields from
    // corporationName to iMatchResult are visited, and internationalCallUnallowed stays -1 on a
    // fresh object.
    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(string_field("corporationName", corporationName));
        f(string_field("departName", departName));
        f(string_field("calledNo", calledNo));
        if (!f.more()) return;
        // Prefix, number and area code stand or fall together, since no check separates them.
        f(string_field("sPrefix", sPrefix));
        f(string_field("sPhoneNum", sPhoneNum));
        f(string_field("sAreaCode", sAreaCode));
        if (!f.more()) return;
        f(int32_field("iMatchResult", iMatchResult));
        if (!f.more()) return;
        f(int32_field("internationalCallUnallowed", internationalCallUnallowed));
        if (!f.more()) return;
        f(int32_field("iUseBackupTG", iUseBackupTG));
        if (!f.more()) return;
        f(int32_field("TGRouteType", TGRouteType));
        if (!f.more()) return;
        f(string_field("operatorsInfo", operatorsInfo));
        f(string_field("agentID", agentID));
        if (!f.more()) return;
        f(int32_field("calloutByIAD", calloutByIAD));
        if (!f.more()) return;
        f(int32_field("haveCallerNoQuestion", haveCallerNoQuestion));
        f(string_field("callerNoForSend", callerNoForSend));
        if (!f.more()) return;
        f(string_field("gatewayName", gatewayName));
    }
};

struct SIPCCMsg_Gateway_QueryGWConf : quorvex::wire::message<SIPCCMsg_Gateway_QueryGWConf, SIPCCMsg_Gateway> {
    static constexpr const char* dump_name = "SIPCCMsg_Gateway_QueryGWConf";

    std::string comSymbol;
    std::string gwName;
    std::string newPhoneNo;
    std::string gwPartNo;
    // Nonzero default: when the walk stops before this field, a fresh object reports 1000, not 0.
    int32_t dtmfEN = 1000;
    std::string agentID;
    std::string gwAreaCode;
    std::string failedCause;
    int32_t usedBackupTG = 0;
    int32_t calloutByIAD = 0;
    std::string routeContent;
    int32_t callerNoResult = 0;
    std::string ManagerTel;
    std::string passThroughNo;
    std::string extText1;
    std::string extText2;
    // Unlike the LAN ports in the other messages, this one goes through port_host_field. Port 5060
    // is held here as 5060; the same port in network order would read as 50195 on a little-endian
    // machine, so don't copy between the two kinds without converting.
    uint16_t extPort = 0;  // host order

    SIPCCMsg_Gateway_QueryGWConf() : message(quorvex::Class_Gateway, quorvex::Type_Gateway_QueryGWConf) {}

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(string_field("comSymbol", comSymbol));
        f(string_field("gwName", gwName));
        f(string_field("newPhoneNo", newPhoneNo));
        if (!f.more()) return;
        f(string_field("gwPartNo", gwPartNo));
        if (!f.more()) return;
        f(int32_field("dtmfEN", dtmfEN));
        if (!f.more()) return;
        f(string_field("agentID", agentID));
        if (!f.more()) return;
        f(string_field("gwAreaCode", gwAreaCode));
        if (!f.more()) return;
        f(string_field("failedCause", failedCause));
        if (!f.more()) return;
        f(int32_field("usedBackupTG", usedBackupTG));
        if (!f.more()) return;
        // routeContent shares this check, so a visitor that gets past it is handed both fields.
        f(int32_field("calloutByIAD", calloutByIAD));
        f(string_field("routeContent", routeContent));
        if (!f.more()) return;
        f(int32_field("callerNoResult", callerNoResult));
        f(string_field("ManagerTel", ManagerTel));
        if (!f.more()) return;
        // One check covers the last four fields, so extPort is never visited without the three
        // strings before it.
        f(string_field("passThroughNo", passThroughNo).hide());
        f(string_field("extText1", extText1).hide());
        f(string_field("extText2", extText2).hide());
        f(port_host_field("extPort", extPort).hide());
    }
};

// Decoded straight into the agent's configuration record.
struct SIPCCMsg_Gateway_QueryGWLanInfoConf
    : quorvex::wire::message<SIPCCMsg_Gateway_QueryGWLanInfoConf, SIPCCMsg_Gateway> {
    static constexpr const char* dump_name = "SIPCCMsg_Gateway_QueryGWLanInfoConf";

    std::string gwName;
    uint32_t lanIP = 0;
    uint16_t lanPort = 0;

    SIPCCMsg_Gateway_QueryGWLanInfoConf()
        : message(quorvex::Class_Gateway, quorvex::Type_Gateway_QueryGWLanInfoConf)
    {
    }

    // No more() checks here: all three fields are visited on every walk.
    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(string_field("gwName", gwName));
        f(ipv4_field("lanIP", lanIP));
        f(port_field("lanPort", lanPort));
    }
};

// The network test and its answer: the testing party's name, a block carrying text.
template <class Derived>
struct agent_test_net_layout : quorvex::wire::message<Derived, SIPCCMsg_Client> {
    // Optional, so a missing block stays distinct from one holding empty text.
    std::optional<std::string> OppName;

    // Folds a missing block into an empty string; callers that must tell the two apart have to
    // look at OppName itself.
    std::string get_agent_id() const { return OppName.value_or(std::string()); }

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(text_in_block_field("OppName", OppName));
    }

protected:
    // Protected, so the layout is built only as the base of a concrete message, which supplies its
    // own type code. The base is spelled out in full because it depends on Derived, and the short
    // name would not be found by lookup in this template.
    explicit agent_test_net_layout(int32_t msg_type)
        : quorvex::wire::message<Derived, SIPCCMsg_Client>(quorvex::Class_Client, msg_type)
    {
    }
};

struct SIPCCMsg_Client_AgentTestNet : agent_test_net_layout<SIPCCMsg_Client_AgentTestNet> {
    static constexpr const char* dump_name = "SIPCCMsg_Client_AgentTestNet";
    SIPCCMsg_Client_AgentTestNet() : agent_test_net_layout(quorvex::Type_Client_AgentTestNet) {}
};

struct SIPCCMsg_Client_AgentTestNetConf : agent_test_net_layout<SIPCCMsg_Client_AgentTestNetConf> {
    static constexpr const char* dump_name = "SIPCCMsg_Client_AgentTestNetConf";
    SIPCCMsg_Client_AgentTestNetConf() : agent_test_net_layout(quorvex::Type_Client_AgentTestNetConf) {}
};

struct SIPCCMsg_Client_LanPortApprize : quorvex::wire::message<SIPCCMsg_Client_LanPortApprize, SIPCCMsg_Client> {
    static constexpr const char* dump_name = "SIPCCMsg_Client_LanPortApprize";

    // Both ports stay in network order in memory; apply ntohs before printing or comparing with a
    // host-order number.
    uint16_t lanTextPort = 0;   // network order
    uint16_t lanAudioPort = 0;  // network order

    SIPCCMsg_Client_LanPortApprize() : message(quorvex::Class_Client, quorvex::Type_Client_LanPortApprize) {}

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(port_field("lanTextPort", lanTextPort));
        f(port_field("lanAudioPort", lanAudioPort));
    }
};

struct SIPCCMsg_Gateway_IsAgentLogin : quorvex::wire::message<SIPCCMsg_Gateway_IsAgentLogin, SIPCCMsg_Gateway> {
    static constexpr const char* dump_name = "SIPCCMsg_Gateway_IsAgentLogin";

    std::string agentID;
    int32_t invokeType = 0;
    std::string invokeId;
    std::string connectPhoneNo;
    std::string handleId;

    SIPCCMsg_Gateway_IsAgentLogin() : message(quorvex::Class_Gateway, quorvex::Type_Gateway_IsAgentLogin) {}

    // Only agentID comes before the first check. If the walk ends there, a fresh object has
    // invokeType 0, the same as an explicit 0.
    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(string_field("agentID", agentID));
        if (!f.more()) return;
        f(int32_field("invokeType", invokeType));
        f(string_field("invokeId", invokeId));
        if (!f.more()) return;
        f(string_field("connectPhoneNo", connectPhoneNo));
        f(string_field("handleId", handleId));
    }
};

struct SIPCCMsg_ACD_IsAgentLoginConf : quorvex::wire::message<SIPCCMsg_ACD_IsAgentLoginConf, SIPCCMsg_ACD> {
    static constexpr const char* dump_name = "SIPCCMsg_ACD_IsAgentLoginConf";

    std::string agentID;
    // Visited before the first check, so even the shortest walk covers the login answer. The state
    // and login type that follow may be left at 0, which can't be told from a delivered 0.
    bool bIsAgentLogin = false;
    int32_t agentState = 0;
    int32_t loginType = 0;
    int32_t invokeType = 0;
    std::string invokeId;
    std::string handleId;

    SIPCCMsg_ACD_IsAgentLoginConf() : message(quorvex::Class_ACD, quorvex::Type_ACD_IsAgentLoginConf) {}

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(string_field("agentID", agentID));
        f(bool_field("bIsAgentLogin", bIsAgentLogin));
        if (!f.more()) return;
        // These two carry a name function along with the number; the member itself remains a plain
        // integer.
        f(int32_field("agentState", agentState).as(quorvex::agent_state_name));
        f(int32_field("loginType", loginType).as(quorvex::login_type_name));
        f(int32_field("invokeType", invokeType));
        f(string_field("invokeId", invokeId));
        if (!f.more()) return;
        // Has a check of its own here, whereas in the question it shares one with connectPhoneNo.
        f(string_field("handleId", handleId));
    }
};
