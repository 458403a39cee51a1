/*
 * Gives each message as one struct whose fields() visits the members in wire order; the encoder,
 * the sizer and the decoder walk that same list, so one edit changes writing, measuring and
 * reading together. The wire carries values without names, so the order of the calls is the
 * format, and the at() numbers may differ from it. Where fields() asks f.more(), a shorter message
 * may end, and the members after that point are left as they were. The client and ACD structs for
 * one step have separate layouts and cannot stand in for each other.
 */
#pragma once
// Messages that act on a call in progress: hold and retrieve, the three-step transfer and the notice
// before it, the call's return from a voice response service, and the DTMF key.

#include "service/protocol/message_codec.h"
#include "service/protocol/state_names.h"

#include <optional>
#include <string>

// Puts the agent's call on hold.
struct SIPCCMsg_Client_AgentHoldCall : quorvex::wire::message<SIPCCMsg_Client_AgentHoldCall, SIPCCMsg_Client> {
    static constexpr const char* dump_name = "SIPCCMsg_Client_AgentHoldCall";

    // Optional, so that no party and an empty text stay two different values. The block itself is
    // part of even the shortest message, since it comes before the first more().
    std::optional<std::string> heldParty;
    std::string ManagerID;
    // Stays -1 in a new object when the message ends after ManagerID, which tells a missing state
    // from state 0.
    int32_t toAcdOrUserState = -1;

    SIPCCMsg_Client_AgentHoldCall() : message(quorvex::Class_Client, quorvex::Type_Client_AgentHoldCall) {}

    // A member template cannot be virtual, so the base takes the derived type as its first
    // template argument to reach this function.
    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        // The two orders differ here: heldParty is first on the wire but has number 3, ManagerID
        // is second with 1, toAcdOrUserState third with 2. Moving a call to match its number would
        // change the format.
        f(text_in_block_field("heldParty", heldParty).at(3));
        // Three lengths are valid: heldParty alone, with ManagerID, or with both later fields. A
        // new field belongs at the end behind its own more(); put earlier, it would shift every
        // field after it.
        if (!f.more()) return;
        f(string_field("ManagerID", ManagerID).at(1));
        if (!f.more()) return;
        f(int32_field("toAcdOrUserState", toAcdOrUserState).at(2));
    }
};

// The user-state server's answer to a hold.
struct SIPCCMsg_UState_AgentHoldCallConf : quorvex::wire::message<SIPCCMsg_UState_AgentHoldCallConf, SIPCCMsg_UState> {
    static constexpr const char* dump_name = "SIPCCMsg_UState_AgentHoldCallConf";

    // Starts at 0, the value ReleaseBuffers() restores, so an object without an answer does not
    // read as a success.
    uint8_t bHoldSucc = 0;

    SIPCCMsg_UState_AgentHoldCallConf() : message(quorvex::Class_UState, quorvex::Type_UState_AgentHoldCallConf) {}

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(byte_field("bHoldSucc", bHoldSucc));
    }

    void ReleaseBuffers() override
    {
        // Without the reset that follows, an object used again would still show the result of the
        // previous hold.
        message::ReleaseBuffers();
        bHoldSucc = 0;
    }
};

// Retrieves the held call.
struct SIPCCMsg_Client_AgentUnHoldCall : quorvex::wire::message<SIPCCMsg_Client_AgentUnHoldCall, SIPCCMsg_Client> {
    static constexpr const char* dump_name = "SIPCCMsg_Client_AgentUnHoldCall";
    // As this message is not dumped, extraValue needs no hide(), unlike in PrepareTransfer.
    static constexpr bool dumped = false;

    std::optional<std::string> heldParty;
    int32_t extraValue = -1;

    SIPCCMsg_Client_AgentUnHoldCall() : message(quorvex::Class_Client, quorvex::Type_Client_AgentUnHoldCall) {}

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(text_in_block_field("heldParty", heldParty));
        if (!f.more()) return;
        f(int32_field("extraValue", extraValue));
    }
};

// The transferring agent prepares the receiving party.
struct SIPCCMsg_Client_PrepareTransfer : quorvex::wire::message<SIPCCMsg_Client_PrepareTransfer, SIPCCMsg_Client> {
    static constexpr const char* dump_name = "SIPCCMsg_Client_PrepareTransfer";

    std::optional<std::string> callID;
    std::optional<std::string> theParty;
    std::optional<std::string> otherParty;
    int32_t otherPartyType = -1;
    // Goes through ipv4_field, as gwLineIp in transmit_messages.h does, which is held in network
    // order; the same goes for AudioPort and port_field.
    uint32_t AudioIp = 0;
    uint16_t AudioPort = 0;
    uint32_t lanIP = 0;
    int32_t extraValue = -1;

    SIPCCMsg_Client_PrepareTransfer() : message(quorvex::Class_Client, quorvex::Type_Client_PrepareTransfer) {}

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        // The three texts share one type, so swapped calls would still compile and decode, only
        // with the call and the parties exchanged.
        f(text_in_block_field("callID", callID).at(5));
        f(text_in_block_field("theParty", theParty).at(6));
        f(text_in_block_field("otherParty", otherParty).at(7));
        f(int32_field("otherPartyType", otherPartyType).at(1));
        f(ipv4_field("AudioIp", AudioIp).at(2));
        f(port_field("AudioPort", AudioPort).at(3));
        f(ipv4_field("lanIP", lanIP).at(4));
        // Only extraValue may be left off. A message cut between otherPartyType and lanIP is
        // malformed, not a short form.
        if (!f.more()) return;
        f(int32_field("extraValue", extraValue).hide());
    }
};

// The ACD's preparation, received by the agent who is to take the call.
struct SIPCCMsg_ACD_PrepareTransfer : quorvex::wire::message<SIPCCMsg_ACD_PrepareTransfer, SIPCCMsg_ACD> {
    static constexpr const char* dump_name = "SIPCCMsg_ACD_PrepareTransfer";

    std::optional<std::string> callID;
    std::optional<std::string> otherParty;
    int32_t otherPartyType = -1;
    uint32_t AudioIp = 0;
    uint16_t AudioPort = 0;
    uint32_t lanIP = 0;

    SIPCCMsg_ACD_PrepareTransfer() : message(quorvex::Class_ACD, quorvex::Type_ACD_PrepareTransfer) {}

    // Folds a missing id and an empty one into the empty string; a caller that must tell them
    // apart has to look at callID.
    std::string get_call_id() const { return callID.value_or(std::string()); }

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(text_in_block_field("callID", callID).at(5));
        // The second block is otherParty, where the client's PrepareTransfer has theParty. Reading
        // one layout as the other would put the wrong party here and then take the next block's
        // bytes for otherPartyType.
        f(text_in_block_field("otherParty", otherParty).at(6));
        f(int32_field("otherPartyType", otherPartyType).at(1));
        f(ipv4_field("AudioIp", AudioIp).at(2));
        f(port_field("AudioPort", AudioPort).at(3));
        f(ipv4_field("lanIP", lanIP).at(4));
    }
};

// The receiving agent is ready to take the call.
struct SIPCCMsg_Client_TransReady : quorvex::wire::message<SIPCCMsg_Client_TransReady, SIPCCMsg_Client> {
    static constexpr const char* dump_name = "SIPCCMsg_Client_TransReady";

    std::optional<std::string> readyParty;
    std::optional<std::string> presideAgent;
    int32_t extraValue = -1;

    SIPCCMsg_Client_TransReady() : message(quorvex::Class_Client, quorvex::Type_Client_TransReady) {}

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(text_in_block_field("readyParty", readyParty).at(2));
        f(text_in_block_field("presideAgent", presideAgent).at(1));
        // Both agents are required, even if their blocks are empty; extraValue alone may be
        // absent.
        if (!f.more()) return;
        f(int32_field("extraValue", extraValue).hide());
    }
};

// The transfer itself, to an agent or a voice response service.
struct SIPCCMsg_Client_TransferCall : quorvex::wire::message<SIPCCMsg_Client_TransferCall, SIPCCMsg_Client> {
    static constexpr const char* dump_name = "SIPCCMsg_Client_TransferCall";

    std::optional<std::string> presideAgent;
    std::optional<std::string> theParty;
    std::optional<std::string> otherParty;
    int32_t otherPartyType = -1;
    std::string userLineNo;
    uint32_t userLineIp = 0;
    uint16_t userLinePort = 0;
    int32_t thePartyType = -1;
    std::string agentUUIData;
    uint8_t needReturn = 0;
    std::string trans;
    std::string codec;
    int32_t unit = 0;
    int32_t extraValue = -1;
    uint8_t IsWebPSTNAgent = 0;
    MediaInfoList mediaInfo;

    SIPCCMsg_Client_TransferCall() : message(quorvex::Class_Client, quorvex::Type_Client_TransferCall) {}

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(text_in_block_field("presideAgent", presideAgent).at(10));
        f(text_in_block_field("theParty", theParty).at(9));
        f(text_in_block_field("otherParty", otherParty).at(11));
        // The client's transfer needs all three party blocks, while the ACD's may end before
        // otherParty.
        if (!f.more()) return;
        f(int32_field("otherPartyType", otherPartyType).at(1).as(quorvex::party_type_name_tabbed));
        if (!f.more()) return;
        // Number, address and port form one group with no more() between them: a message that has
        // userLineNo must have the other two as well.
        f(string_field("userLineNo", userLineNo).at(2));
        f(ipv4_field("userLineIp", userLineIp).at(3));
        f(port_field("userLinePort", userLinePort).at(4));
        if (!f.more()) return;
        f(int32_field("thePartyType", thePartyType).at(5).as(quorvex::party_type_name_tabbed));
        f(string_field("agentUUIData", agentUUIData).at(6));
        // A message that ends here leaves a new object with needReturn 0, empty trans and codec,
        // unit 0, extraValue -1 and IsWebPSTNAgent 0.
        if (!f.more()) return;
        f(byte_field("needReturn", needReturn).at(7));
        if (!f.more()) return;
        f(string_field("trans", trans).at(12));
        f(string_field("codec", codec).at(13));
        f(int32_field("unit", unit).at(14));
        if (!f.more()) return;
        // Hidden, but still four bytes on the wire. Without this call the decoder would take the
        // first of them for IsWebPSTNAgent: an extraValue of -1 would give 255.
        f(int32_field("extraValue", extraValue).hide());
        if (!f.more()) return;
        f(byte_field("IsWebPSTNAgent", IsWebPSTNAgent).at(8));
        if (!f.more()) return;
        // Last in the chain, so a message can carry mediaInfo only if every field above is present
        // too.
        f(media_info_field("mediaInfo", mediaInfo).hide());
    }
};

// The transferred call, received by the agent who takes it.
struct SIPCCMsg_ACD_TransferCall : quorvex::wire::message<SIPCCMsg_ACD_TransferCall, SIPCCMsg_ACD> {
    static constexpr const char* dump_name = "SIPCCMsg_ACD_TransferCall";

    std::optional<std::string> presideAgent;
    std::optional<std::string> theParty;
    std::optional<std::string> otherParty;
    int32_t otherPartyType = -1;
    std::string userLineNo;
    uint32_t userLineIp = 0;
    uint16_t userLinePort = 0;
    std::string trans;
    std::string codec;
    int32_t unit = 0;
    MediaInfoList mediaInfo;

    SIPCCMsg_ACD_TransferCall() : message(quorvex::Class_ACD, quorvex::Type_ACD_TransferCall) {}

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(text_in_block_field("presideAgent", presideAgent).at(6));
        f(text_in_block_field("theParty", theParty).at(5));
        // The shortest valid form is presideAgent and theParty; in a new object otherParty then
        // has no value and otherPartyType is -1.
        if (!f.more()) return;
        f(text_in_block_field("otherParty", otherParty).at(7));
        if (!f.more()) return;
        f(int32_field("otherPartyType", otherPartyType).at(1));
        if (!f.more()) return;
        f(string_field("userLineNo", userLineNo).at(2));
        f(ipv4_field("userLineIp", userLineIp).at(3));
        f(port_field("userLinePort", userLinePort).at(4));
        if (!f.more()) return;
        // Follows the line group directly: thePartyType, agentUUIData and needReturn of the
        // client's transfer have no place in this layout, so copy between the two structs by
        // member.
        f(string_field("trans", trans).at(8));
        f(string_field("codec", codec).at(9));
        f(int32_field("unit", unit).at(10));
        if (!f.more()) return;
        f(media_info_field("mediaInfo", mediaInfo).hide());
    }
};

// Sent ahead of a transfer.
struct SIPCCMsg_Client_BeforeTransfer : quorvex::wire::message<SIPCCMsg_Client_BeforeTransfer, SIPCCMsg_Client> {
    static constexpr const char* dump_name = "SIPCCMsg_Client_BeforeTransfer";

    std::optional<std::string> presideAgent;
    std::optional<std::string> otherParty;
    std::optional<std::string> theParty;
    int32_t otherPartyType = -1;
    int32_t extraValue = -1;

    SIPCCMsg_Client_BeforeTransfer() : message(quorvex::Class_Client, quorvex::Type_Client_BeforeTransfer) {}

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(text_in_block_field("presideAgent", presideAgent).at(3));
        // otherParty comes before theParty here, the reverse of TransferCall. Both have the same
        // type, so lining the order up with TransferCall would exchange the parties unnoticed.
        f(text_in_block_field("otherParty", otherParty).at(4));
        f(text_in_block_field("theParty", theParty).at(2));
        if (!f.more()) return;
        f(int32_field("otherPartyType", otherPartyType).at(1));
        if (!f.more()) return;
        f(int32_field("extraValue", extraValue).hide());
    }
};

// A call comes back from a voice response service; the service reads none of its fields.
struct SIPCCMsg_ACD_ReturnToAgent : quorvex::wire::message<SIPCCMsg_ACD_ReturnToAgent, SIPCCMsg_ACD> {
    static constexpr const char* dump_name = "SIPCCMsg_ACD_ReturnToAgent";
    static constexpr bool dumped = false;

    std::string extraText1;
    uint8_t extraFlag1 = 0;
    uint8_t extraFlag2 = 0;
    std::string extraText2;

    SIPCCMsg_ACD_ReturnToAgent() : message(quorvex::Class_ACD, quorvex::Type_ACD_ReturnToAgent) {}

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        // The decoder still walks these fields, so the text and both flags must be present;
        // extraText2 alone may be missing.
        f(string_field("extraText1", extraText1));
        f(byte_field("extraFlag1", extraFlag1));
        f(byte_field("extraFlag2", extraFlag2));
        if (!f.more()) return;
        f(string_field("extraText2", extraText2));
    }

    void ReleaseBuffers() override
    {
        message::ReleaseBuffers();
        extraText1.clear();
        extraFlag1 = 0;
        extraFlag2 = 0;
    }
};

// One DTMF key; the agent sends the same encoding several times under one sequence number.
struct SIPCCMsg_Client_SendDtmf : quorvex::wire::message<SIPCCMsg_Client_SendDtmf, SIPCCMsg_Client> {
    static constexpr const char* dump_name = "SIPCCMsg_Client_SendDtmf";
    static constexpr bool dumped = false;

    uint8_t dtmfKey = 0;  // the key's character
    // Tells a repeat from a new press: key 5 sent three times with seqNo 7 is one press, and key 5
    // with seqNo 8 is the next.
    int32_t seqNo = 0;

    SIPCCMsg_Client_SendDtmf() : message(quorvex::Class_Client, quorvex::Type_Client_SendDtmf) {}

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        // The character's code travels, not its digit: key 5 is the byte 53.
        f(byte_field("dtmfKey", dtmfKey));
        f(int32_field("seqNo", seqNo));
    }
};
