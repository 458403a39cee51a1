/*
 * The integer agent state goes both ways here: the client sends its own in a state query, the ACD
 * answers with one, and the ACD can also impose one. On the wire it stays a number, and
 * bracketed_agent_state() turns it into a name for the log text alone. The queue and free-agent
 * structs are request and answer pairs beside that exchange. In each fields() list the calls
 * follow the wire order, the at() numbers give the order in the log, and a more() test marks a
 * point where a received message may end.
 */
#pragma once
// The messages that keep the agent's state in step with the ACD, and the queue and free-agent
// queries.

#include "service/protocol/message_codec.h"
#include "service/protocol/state_names.h"
#include "service/protocol/wire_capped_block.h"

#include <optional>
#include <cstdint>
#include <string>

namespace quorvex {

// An agent state (0 to 17) as its display name between the brackets the state dumps use.
inline std::string bracketed_agent_state(int32_t state)
{
    // Handed to as() by the three messages below whose agentState is an integer. It must stay
    // inline, because a header included by several source files would otherwise define the
    // function more than once.
    return "【" + agent_state_name(state) + "】";
}

}  // namespace quorvex

// Wire order and log order differ here: parkReason is sent sixth, straight after its ID, but at(8)
// puts it last in the log.
struct SIPCCMsg_Client_AgentQueryState : quorvex::wire::message<SIPCCMsg_Client_AgentQueryState, SIPCCMsg_Client> {
    static constexpr const char* dump_name = "SIPCCMsg_Client_AgentQueryState";
    // One more than the longest logged name, newAgentPhoneNo with 15 characters, so the equals
    // signs line up. A longer field name needs a larger column.
    static constexpr int dump_label_column = 16;

    std::optional<std::string> agentID;
    int32_t agentState = 0;
    bool bPSTNCall = false;
    bool bInnerCall = false;
    // In a fresh object -1 is left standing when the message ends before the park group, which
    // keeps that case apart from the 0 that is sent.
    int32_t parkReasonID = -1;  // the senders pass 0 when there is no rest reason
    std::optional<std::string> parkReason;
    std::string comSymbol;
    std::string newAgentPhoneNo;
    std::string extraText1;

    SIPCCMsg_Client_AgentQueryState() : message(quorvex::Class_Client, quorvex::Type_Client_AgentQueryState) {}

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(text_in_block_field("agentID", agentID).at(1));
        // The label is written out because the bracketed name follows the equals sign without a
        // space. Its 10 letters and 6 spaces reach the column of 16, so a change to
        // dump_label_column has to be made here too.
        f(int32_field("agentState", agentState).at(2).label("agentState      =").as(quorvex::bracketed_agent_state));
        f(bool_field("bPSTNCall", bPSTNCall).at(3));
        f(bool_field("bInnerCall", bInnerCall).at(4));
        if (!f.more()) return;
        // The ID and the text of the park reason are one group: a message that carries the ID but
        // ends before the text is malformed.
        f(int32_field("parkReasonID", parkReasonID).at(5));
        f(text_in_block_field("parkReason", parkReason).at(8));
        if (!f.more()) return;
        f(string_field("comSymbol", comSymbol).at(6));
        f(string_field("newAgentPhoneNo", newAgentPhoneNo).at(7));
        if (!f.more()) return;
        f(string_field("extraText1", extraText1).hide());
    }

    // After the base has freed the agentID and parkReason blocks, this puts agentState back to 0.
    // It does not itself touch parkReasonID or the two call flags.
    void ReleaseBuffers() override
    {
        message::ReleaseBuffers();
        agentState = 0;
    }
};

struct SIPCCMsg_ACD_AgentQueryStateConf : quorvex::wire::message<SIPCCMsg_ACD_AgentQueryStateConf, SIPCCMsg_ACD> {
    static constexpr const char* dump_name = "SIPCCMsg_ACD_AgentQueryStateConf";
    static constexpr int dump_label_column = 13;

    int32_t agentState = 0;
    // Starts false, so an answer that was never decoded does not read as a success.
    bool bQuerySucess = false;
    std::optional<std::string> additionalInfo;
    std::string callTransID;
    std::string handleId;

    SIPCCMsg_ACD_AgentQueryStateConf() : message(quorvex::Class_ACD, quorvex::Type_ACD_AgentQueryStateConf) {}

    std::string get_additional_info() const { return additionalInfo.value_or(std::string()); }

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        // Again padded by hand: 10 letters and 3 spaces make the column of 13.
        f(int32_field("agentState", agentState).at(1).label("agentState   =").as(quorvex::bracketed_agent_state));
        f(bool_field("bQuerySucess", bQuerySucess).at(2));
        // The name has 14 characters and the column is 13, so the label is given in full and its
        // equals sign stands one place further right than the others.
        f(text_in_block_field("additionalInfo", additionalInfo).at(5).label("additionalInfo="));
        if (!f.more()) return;
        f(string_field("callTransID", callTransID).at(3));
        if (!f.more()) return;
        f(string_field("handleId", handleId).at(4));
    }

    // Clears the success flag along with the state, so a reused object cannot show an earlier
    // answer's success beside a state of 0.
    void ReleaseBuffers() override
    {
        message::ReleaseBuffers();
        agentState = 0;
        bQuerySucess = false;
    }
};

// The agent adopts the state it is given; the service only ever decodes this message.
struct SIPCCMsg_ACD_SetClientAgentState : quorvex::wire::message<SIPCCMsg_ACD_SetClientAgentState, SIPCCMsg_ACD> {
    static constexpr const char* dump_name = "SIPCCMsg_ACD_SetClientAgentState";
    static constexpr int dump_label_column = 19;

    int32_t agentState = 0;
    std::string gwAgentLine;
    std::string gwUserLine;
    std::string transedAgentID;
    std::string transedGwAgentLine;
    uint32_t gwAgentLineIp = 0;
    uint16_t gwAgentLinePort = 0;
    uint32_t gwUserLineIp = 0;
    uint16_t gwUserLinePort = 0;
    int32_t operType = 0;
    std::string extraText1;

    SIPCCMsg_ACD_SetClientAgentState() : message(quorvex::Class_ACD, quorvex::Type_ACD_SetClientAgentState) {}

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        // Here 9 spaces bring the 10 letters to the column of 19.
        f(int32_field("agentState", agentState).label("agentState         =").as(quorvex::bracketed_agent_state));
        f(string_field("gwAgentLine", gwAgentLine));
        f(string_field("gwUserLine", gwUserLine));
        f(string_field("transedAgentID", transedAgentID));
        f(string_field("transedGwAgentLine", transedGwAgentLine));
        f(ipv4_field("gwAgentLineIp", gwAgentLineIp));
        f(port_field("gwAgentLinePort", gwAgentLinePort));
        f(ipv4_field("gwUserLineIp", gwUserLineIp));
        f(port_field("gwUserLinePort", gwUserLinePort));
        f(int32_field("operType", operType));
        // The ten fields above are one required group. If the bytes run out among them, Decode
        // returns false and the message is dropped, so the agent must not adopt a state from it.
        if (!f.more()) return;
        f(string_field("extraText1", extraText1).hide());
    }
};

struct SIPCCMsg_Client_GetCallingQueueInfo
    : quorvex::wire::message<SIPCCMsg_Client_GetCallingQueueInfo, SIPCCMsg_Client> {
    static constexpr const char* dump_name = "SIPCCMsg_Client_GetCallingQueueInfo";
    static constexpr int dump_label_column = 14;
    // Leaves 99 bytes for the text itself. It is a template argument of the field below, so it
    // must stay a compile-time constant.
    static constexpr size_t kUserNameLimit = 100;  // bytes of the block, its NUL included

    std::optional<std::string> theDepartment;
    std::optional<std::string> userName;
    // Unlike the integer agentState of the messages above, this one goes through string_field, and
    // bracketed_agent_state() does not apply to it.
    std::string agentState;  // a text; the service leaves it empty

    SIPCCMsg_Client_GetCallingQueueInfo()
        : message(quorvex::Class_Client, quorvex::Type_Client_GetCallingQueueInfo) {}

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        // The two blocks come first on the wire but are logged after agentState, which has at(1).
        f(text_in_block_field("theDepartment", theDepartment).at(2));
        f(capped_text_in_block_field<kUserNameLimit>("userName", userName).at(3));
        if (!f.more()) return;
        f(string_field("agentState", agentState).at(1));
    }
};

// The two counts are required. The per-queue and per-skill-group texts come last and as a pair, so
// a reader must be ready to find just the two counts.
struct SIPCCMsg_ACD_CallingQueueInfo : quorvex::wire::message<SIPCCMsg_ACD_CallingQueueInfo, SIPCCMsg_ACD> {
    static constexpr const char* dump_name = "SIPCCMsg_ACD_CallingQueueInfo";
    static constexpr int dump_label_column = 24;

    int32_t userNumInQueue = 0;
    int32_t agentNumInTheDepartment = 0;
    std::string invokeID;
    std::string userNumInQueues;
    std::string agentNumInSkillGroups;

    SIPCCMsg_ACD_CallingQueueInfo() : message(quorvex::Class_ACD, quorvex::Type_ACD_CallingQueueInfo) {}

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(int32_field("userNumInQueue", userNumInQueue));
        f(int32_field("agentNumInTheDepartment", agentNumInTheDepartment));
        if (!f.more()) return;
        f(string_field("invokeID", invokeID));
        if (!f.more()) return;
        f(string_field("userNumInQueues", userNumInQueues));
        f(string_field("agentNumInSkillGroups", agentNumInSkillGroups));
    }

    // This message has no optional blocks of its own, so the work done here is setting the counts
    // back to 0.
    void ReleaseBuffers() override
    {
        message::ReleaseBuffers();
        userNumInQueue = 0;
        agentNumInTheDepartment = 0;
    }
};

struct SIPCCMsg_Client_GetDepartNAgentInfo
    : quorvex::wire::message<SIPCCMsg_Client_GetDepartNAgentInfo, SIPCCMsg_Client> {
    static constexpr const char* dump_name = "SIPCCMsg_Client_GetDepartNAgentInfo";
    static constexpr int dump_label_column = 16;

    std::optional<std::string> corporationName;
    std::optional<std::string> theDepartment;
    // Starts at -1, so a request whose mode was not set does not look like mode 0. It is in the
    // required group and is sent with every request.
    int32_t getMode = -1;
    std::string invokeID;

    SIPCCMsg_Client_GetDepartNAgentInfo()
        : message(quorvex::Class_Client, quorvex::Type_Client_GetDepartNAgentInfo) {}

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        // Both blocks precede getMode on the wire, although the log shows getMode first and the
        // blocks third and fourth.
        f(text_in_block_field("corporationName", corporationName).at(3));
        f(text_in_block_field("theDepartment", theDepartment).at(4));
        f(int32_field("getMode", getMode).at(1));
        if (!f.more()) return;
        f(string_field("invokeID", invokeID).at(2));
    }
};

// One part of the answer to the free-agent query; bEnd marks the last part.
struct SIPCCMsg_ACD_DepartNAgentInfo : quorvex::wire::message<SIPCCMsg_ACD_DepartNAgentInfo, SIPCCMsg_ACD> {
    static constexpr const char* dump_name = "SIPCCMsg_ACD_DepartNAgentInfo";
    static constexpr int dump_label_column = 13;

    std::optional<std::string> freeAgentInfo;
    // A receiver keeps collecting parts until one has this set. The flag stands in the required
    // group, so no valid part can leave it out.
    bool bEnd = false;
    std::string invokeID;
    std::string deptNickname;

    SIPCCMsg_ACD_DepartNAgentInfo() : message(quorvex::Class_ACD, quorvex::Type_ACD_DepartNAgentInfo) {}

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        // Kept out of the log text; bEnd, invokeID and deptNickname still show there.
        f(text_in_block_field("freeAgentInfo", freeAgentInfo).hide());
        f(bool_field("bEnd", bEnd));
        if (!f.more()) return;
        f(string_field("invokeID", invokeID));
        if (!f.more()) return;
        f(string_field("deptNickname", deptNickname));
    }
};
