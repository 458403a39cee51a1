/*
 * Produces text dumps for messages that are neither sent nor parsed here. A caller fills the
 * public members of a struct, and Dump() walks the struct's fields() with a wire::dumper, which
 * then formats the result under dump_name. The dump_only base supplies this for the structs below
 * it and answers the wire calls with a zero length, no buffer and a refusal to decode. Labels are
 * complete literals with their own padding, so the strings and the order of the calls in fields()
 * are the output format. Numbers start at 0 and texts empty, so a member left unset is walked with
 * that value.
 */
#pragma once
// Platform messages that no message class of the service carries, known to the service only by
// their text dump. Each is declared like a message class, field by field in dump order with the
// dump's label literal and the value's printer, so that message_to_string gives its dump: code that
// has such a message's values (and the tests) fills one of these and dumps it. Their byte layout is
// not known here, so they stay off the wire: they encode to nothing and never decode. Their class
// numbers follow their names; the dump does not depend on them.

#include "service/protocol/SIPCCMessage.h"
#include "service/protocol/message_codec.h"
#include "service/protocol/state_names.h"

#include <cstdint>
#include <memory>
#include <string>

namespace quorvex::foreign {

// Their base: the dump of message<> over the same field declaration, and no wire form.
template <class Derived, class Family = SIPCCMessage>
class dump_only : public Family, public wire::dump_defaults {
public:
    // A buffer that an earlier call left in out is freed first. A caller that forgets to look at
    // the length then finds a null pointer and not the bytes of another message.
    int32_t Encode(std::unique_ptr<char[]>& out) const override
    {
        out.reset();
        return 0;
    }
    // The arguments are unnamed and unread, and the members keep their values. Default arguments
    // are chosen by the static type of the call, so a call through a base pointer uses the
    // defaults declared there and not these zeros.
    bool Decode(const char*, int32_t, int32_t = 0, int32_t = 0) override { return false; }
    // Must agree with Encode(): both give 0, so code that first asks for the length and then
    // encodes gets the same answer twice.
    int32_t EncodedLength() const override { return 0; }

    // Virtual, so whoever holds only a base pointer still gets the dump with the fields of the
    // actual struct.
    std::string Dump() const override
    {
        // A new dumper for each call starts without fields, so dumping the same message twice
        // gives two separate texts and not one that grows.
        wire::dumper d;
        // The static_cast is valid only when Derived is the real type of the object, so each
        // struct has to pass itself as the first template argument. The const_cast is needed
        // because fields() takes its members by non-const reference, to suit visitors that write.
        // The dumper must only read: writing to a message that was declared const would be
        // undefined behaviour.
        const_cast<Derived&>(static_cast<const Derived&>(*this)).fields(d);
        // The constants are looked up in Derived. A struct that declares its own hides the one
        // inherited from dump_defaults, as SIPCCMsg_Client_MessageCallInfo does with
        // dump_newline_at_end; the others take the default.
        return d.format(Derived::dump_name, Derived::dump_label_column, Derived::dump_newline_at_end);
    }

protected:
    // Protected, so that only a derived struct can be created. The two numbers go straight on to
    // Family, which is why a family class must offer a constructor that takes both.
    dump_only(int32_t msg_class, int32_t msg_type) : Family(msg_class, msg_type) {}
};

// Labels are padded by hand to 19 characters: the longest name, toAcdOrUserState, has 16, and " =
// " adds three. For bAgentAssigned that is 14 letters, two spaces of padding and the three
// characters. A longer name added here would mean padding the other labels again.
struct SIPCCMsg_Client_UserHangupCall : dump_only<SIPCCMsg_Client_UserHangupCall, SIPCCMsg_Client> {
    static constexpr const char* dump_name = "SIPCCMsg_Client_UserHangupCall";
    // This flag and bIvrHangupCall are int32_t and use int32_field, so they are handled as numbers
    // and not as true or false. A value such as 2 is kept as it is.
    int32_t bAgentAssigned = 0;
    int32_t outDialType = 0;
    int32_t toAcdOrUserState = 0;
    int32_t bIvrHangupCall = 0;
    std::string managerId;
    std::string connectPhoneNo;
    std::string handleId;
    std::string callID;
    std::string netPath;
    std::string userName;
    std::string theOtherParty;

    SIPCCMsg_Client_UserHangupCall() : dump_only(Class_Client, Type_Client_UserHangupCall) {}
    template <class V>
    void fields(V& f)
    {
        f(wire::int32_field("bAgentAssigned", bAgentAssigned).label("bAgentAssigned   = "));
        f(wire::int32_field("outDialType", outDialType).label("outDialType      = "));
        f(wire::int32_field("toAcdOrUserState", toAcdOrUserState).label("toAcdOrUserState = "));
        f(wire::int32_field("bIvrHangupCall", bIvrHangupCall).label("bIvrHangupCall   = "));
        f(wire::string_field("managerId", managerId).label("managerId        = "));
        f(wire::string_field("connectPhoneNo", connectPhoneNo).label("connectPhoneNo   = "));
        f(wire::string_field("handleId", handleId).label("handleId         = "));
        f(wire::string_field("callID", callID).label("callID           = "));
        f(wire::string_field("netPath", netPath).label("netPath          = "));
        f(wire::string_field("userName", userName).label("userName         = "));
        f(wire::string_field("theOtherParty", theOtherParty).label("theOtherParty    = "));
    }
};

// The labels here have no equals sign, only spaces up to 12 characters: mediaType has 9 letters
// and 3 spaces, callID has 6 and 6. Adding the sign to match the neighbouring structs would change
// the dump.
struct SIPCCMsg_Client_MediaRequestConf : dump_only<SIPCCMsg_Client_MediaRequestConf, SIPCCMsg_Client> {
    static constexpr const char* dump_name = "SIPCCMsg_Client_MediaRequestConf";
    int32_t mediaType = 0;
    std::string account;
    std::string targetName;
    std::string netPath;
    std::string callID;

    SIPCCMsg_Client_MediaRequestConf() : dump_only(Class_Client, Type_Client_MediaRequestConf) {}
    template <class V>
    void fields(V& f)
    {
        f(wire::int32_field("mediaType", mediaType).label("mediaType   "));
        f(wire::string_field("account", account).label("account     "));
        f(wire::string_field("targetName", targetName).label("targetName  "));
        f(wire::string_field("netPath", netPath).label("netPath     "));
        f(wire::string_field("callID", callID).label("callID      "));
    }
};

// Differs from SIPCCMsg_Client_UserAnswerCall_Real below in its fields, not just in its name: this
// one has toAcdOrUserState, privateData, lineType and the media list, the other has netPath.
// Neither can stand in for the other.
struct SIPCCMsg_Client_UserAnswerCall : dump_only<SIPCCMsg_Client_UserAnswerCall, SIPCCMsg_Client> {
    static constexpr const char* dump_name = "SIPCCMsg_Client_UserAnswerCall";
    // Written with a small o, while theOtherParty further down has a capital one. The label
    // repeats the member's spelling, so a rename that reaches the literal changes the output.
    int32_t theotherPartyType = 0;
    int32_t outDialType = 0;
    std::string userLineNo;
    uint32_t userLineIp = 0;
    uint16_t userLinePort = 0;
    int32_t toAcdOrUserState = 0;
    std::string managerId;
    std::string connectPhoneNo;
    std::string handleId;
    std::string privateData;
    int32_t lineType = 0;
    std::string userName;
    std::string theOtherParty;
    MediaInfoList asd;

    SIPCCMsg_Client_UserAnswerCall() : dump_only(Class_Client, Type_Client_UserAnswerCall) {}
    template <class V>
    void fields(V& f)
    {
        f(wire::int32_field("theotherPartyType", theotherPartyType).label("theotherPartyType = "));
        f(wire::int32_field("outDialType", outDialType).label("outDialType       = "));
        f(wire::string_field("userLineNo", userLineNo).label("userLineNo        = "));
        // The address is held as a plain 32-bit number and the port as a 16-bit one; ipv4_field
        // and port_field choose their text form. With int32_field the address would come out as
        // one number, and as a negative one when its top bit is set.
        f(wire::ipv4_field("userLineIp", userLineIp).label("userLineIp        = "));
        f(wire::port_field("userLinePort", userLinePort).label("userLinePort      = "));
        f(wire::int32_field("toAcdOrUserState", toAcdOrUserState).label("toAcdOrUserState  = "));
        f(wire::string_field("managerId", managerId).label("managerId         = "));
        f(wire::string_field("connectPhoneNo", connectPhoneNo).label("connectPhoneNo    = "));
        f(wire::string_field("handleId", handleId).label("handleId          = "));
        f(wire::string_field("privateData", privateData).label("privateData       = "));
        f(wire::int32_field("lineType", lineType).label("lineType          = "));
        f(wire::string_field("userName", userName).label("userName          = "));
        f(wire::string_field("theOtherParty", theOtherParty).label("theOtherParty     = "));
        // The label uses the member's short name asd, padded to the same 20 characters as the
        // rest: 3 letters, 15 spaces, then "= ". Other structs in this namespace label a list of
        // the same type audioStreamDescription.
        f(wire::media_info_field("asd", asd).label("asd               = "));
    }
};

// Its fields resemble those of SIPCCMsg_ACD_CallUserConf, but the order, the types and the
// starting values differ, so values have to be copied member by member. Labels are 22 characters
// wide, three more than the longest names here need, and that width is part of the output.
struct SIPCCMsg_Client_CallUserConf : dump_only<SIPCCMsg_Client_CallUserConf, SIPCCMsg_Client> {
    static constexpr const char* dump_name = "SIPCCMsg_Client_CallUserConf";
    int32_t failedCause = 0;
    // A 32-bit number starting at 0, while the member of this name in SIPCCMsg_ACD_CallUserConf is
    // one byte and starts at 1. A struct left unfilled here therefore does not report a failed
    // call; set the value explicitly.
    int32_t bCallFailed = 0;
    uint32_t audioIP = 0;
    uint16_t audioPort = 0;
    uint32_t lanIP = 0;
    std::string invokeID;
    int32_t outDialType = 0;
    uint32_t sipBoardIP = 0;
    uint16_t sipBoardRtpPort = 0;
    uint16_t sipBoardRtcpPort = 0;
    uint32_t sipTransIP = 0;
    uint16_t sipTransRtpPort = 0;
    uint16_t sipTransRtcpPort = 0;
    int32_t toAcdOrUserState = 0;
    std::string managerId;
    std::string connectPhoneNo;
    uint16_t conferencePort1 = 0;
    uint16_t conferencePort2 = 0;
    std::string netPath;
    std::string userName;
    std::string callerParty;
    std::string calledNo;

    SIPCCMsg_Client_CallUserConf() : dump_only(Class_Client, Type_Client_CallUserConf) {}
    template <class V>
    void fields(V& f)
    {
        f(wire::int32_field("failedCause", failedCause).label("failedCause         = "));
        f(wire::int32_field("bCallFailed", bCallFailed).label("bCallFailed         = "));
        f(wire::ipv4_field("audioIP", audioIP).label("audioIP             = "));
        f(wire::port_field("audioPort", audioPort).label("audioPort           = "));
        f(wire::ipv4_field("lanIP", lanIP).label("lanIP               = "));
        f(wire::string_field("invokeID", invokeID).label("invokeID            = "));
        f(wire::int32_field("outDialType", outDialType).label("outDialType         = "));
        f(wire::ipv4_field("sipBoardIP", sipBoardIP).label("sipBoardIP          = "));
        f(wire::port_field("sipBoardRtpPort", sipBoardRtpPort).label("sipBoardRtpPort     = "));
        f(wire::port_field("sipBoardRtcpPort", sipBoardRtcpPort).label("sipBoardRtcpPort    = "));
        f(wire::ipv4_field("sipTransIP", sipTransIP).label("sipTransIP          = "));
        f(wire::port_field("sipTransRtpPort", sipTransRtpPort).label("sipTransRtpPort     = "));
        f(wire::port_field("sipTransRtcpPort", sipTransRtcpPort).label("sipTransRtcpPort    = "));
        f(wire::int32_field("toAcdOrUserState", toAcdOrUserState).label("toAcdOrUserState    = "));
        f(wire::string_field("managerId", managerId).label("managerId           = "));
        f(wire::string_field("connectPhoneNo", connectPhoneNo).label("connectPhoneNo      = "));
        // The two conference ports come after the texts managerId and connectPhoneNo, apart from
        // the other ports. The position of the call is the position in the dump, so grouping them
        // with the audio and SIP ports would move their lines.
        f(wire::port_field("conferencePort1", conferencePort1).label("conferencePort1     = "));
        f(wire::port_field("conferencePort2", conferencePort2).label("conferencePort2     = "));
        f(wire::string_field("netPath", netPath).label("netPath             = "));
        f(wire::string_field("userName", userName).label("userName            = "));
        f(wire::string_field("callerParty", callerParty).label("callerParty         = "));
        f(wire::string_field("calledNo", calledNo).label("calledNo            = "));
    }
};

// Both names have eight letters, so the labels line up without any padding.
struct SIPCCMsg_Client_QueryGWLanInfo : dump_only<SIPCCMsg_Client_QueryGWLanInfo, SIPCCMsg_Client> {
    static constexpr const char* dump_name = "SIPCCMsg_Client_QueryGWLanInfo";
    std::string corpName;
    std::string deptName;

    SIPCCMsg_Client_QueryGWLanInfo() : dump_only(Class_Client, Type_Client_QueryGWLanInfo) {}
    template <class V>
    void fields(V& f)
    {
        f(wire::string_field("corpName", corpName).label("corpName = "));
        f(wire::string_field("deptName", deptName).label("deptName = "));
    }
};

// Leaves out the second template argument, so the family is SIPCCMessage itself. The same goes for
// the CClient and CProxy structs further down, while the others name a family class.
struct SIPCCMsg_HeartBeatResponse : dump_only<SIPCCMsg_HeartBeatResponse> {
    static constexpr const char* dump_name = "SIPCCMsg_HeartBeatResponse";
    int32_t ServiceCode = 0;

    SIPCCMsg_HeartBeatResponse() : dump_only(Class_HeartBeat, Type_HeartBeatResponse) {}
    template <class V>
    void fields(V& f)
    {
        // Padded to 20 characters although no other label stands beside it. The spaces are part of
        // the dump and not a leftover of alignment that could be trimmed.
        f(wire::int32_field("ServiceCode", ServiceCode).label("ServiceCode       = "));
    }
};

// Has no media list and no toAcdOrUserState, but carries netPath, which
// SIPCCMsg_Client_UserAnswerCall lacks. The labels of the fields that both have are equal, so
// their dumps are told apart by dump_name and by the remaining fields.
struct SIPCCMsg_Client_UserAnswerCall_Real : dump_only<SIPCCMsg_Client_UserAnswerCall_Real, SIPCCMsg_Client> {
    static constexpr const char* dump_name = "SIPCCMsg_Client_UserAnswerCall_Real";
    int32_t theotherPartyType = 0;
    int32_t outDialType = 0;
    std::string userLineNo;
    uint32_t userLineIp = 0;
    uint16_t userLinePort = 0;
    std::string managerId;
    std::string connectPhoneNo;
    std::string handleId;
    std::string netPath;
    std::string userName;
    std::string theOtherParty;

    SIPCCMsg_Client_UserAnswerCall_Real() : dump_only(Class_Client, Type_Client_UserAnswerCall_Real) {}
    template <class V>
    void fields(V& f)
    {
        f(wire::int32_field("theotherPartyType", theotherPartyType).label("theotherPartyType = "));
        f(wire::int32_field("outDialType", outDialType).label("outDialType       = "));
        f(wire::string_field("userLineNo", userLineNo).label("userLineNo        = "));
        f(wire::ipv4_field("userLineIp", userLineIp).label("userLineIp        = "));
        f(wire::port_field("userLinePort", userLinePort).label("userLinePort      = "));
        f(wire::string_field("managerId", managerId).label("managerId         = "));
        f(wire::string_field("connectPhoneNo", connectPhoneNo).label("connectPhoneNo    = "));
        f(wire::string_field("handleId", handleId).label("handleId          = "));
        f(wire::string_field("netPath", netPath).label("netPath           = "));
        f(wire::string_field("userName", userName).label("userName          = "));
        f(wire::string_field("theOtherParty", theOtherParty).label("theOtherParty     = "));
    }
};

// The three labels are 13 characters wide, set by resultCode with its 10 letters. A resultCode
// left unset is 0, so fill it before dumping if the difference matters to the reader of the text.
struct SIPCCMsg_OneKeySwitch_ServerHeartBeatConf
    : dump_only<SIPCCMsg_OneKeySwitch_ServerHeartBeatConf, SIPCCMsg_OneKeySwitch> {
    static constexpr const char* dump_name = "SIPCCMsg_OneKeySwitch_ServerHeartBeatConf";
    int32_t resultCode = 0;
    int32_t ServiceID = 0;
    uint32_t sendtime = 0;

    SIPCCMsg_OneKeySwitch_ServerHeartBeatConf()
        : dump_only(Class_OneKeySwitch, Type_OneKeySwitch_ServerHeartBeatConf) {}
    template <class V>
    void fields(V& f)
    {
        f(wire::int32_field("resultCode", resultCode).label("resultCode = "));
        f(wire::int32_field("ServiceID", ServiceID).label("ServiceID  = "));
        // Uses uint32_field because the member is unsigned. Treated as a signed number, 3000000000
        // would appear as -1294967296.
        f(wire::uint32_field("sendtime", sendtime).label("sendtime   = "));
    }
};

// Describes a heartbeat server with its backup and up to three services: one without a number,
// then 1 and 2. The two server IDs come near the end, far from their addresses, so a reader of the
// dump has to match them by label.
struct SIPCCMsg_OneKeySwitch_ServiceRegisterConf
    : dump_only<SIPCCMsg_OneKeySwitch_ServiceRegisterConf, SIPCCMsg_OneKeySwitch> {
    static constexpr const char* dump_name = "SIPCCMsg_OneKeySwitch_ServiceRegisterConf";
    uint32_t HeartBeatServerIp = 0;
    uint16_t HeartBeatServerPort = 0;
    uint32_t HeartBeatServerBackupIp = 0;
    uint16_t HeartBeatServerBackupIPort = 0;
    int32_t ServiceID = 0;
    int32_t ServiceType = 0;
    int32_t Service1ID = 0;
    int32_t Service1Type = 0;
    uint32_t service1IP = 0;
    uint16_t service1Port = 0;
    int32_t Service2ID = 0;
    int32_t Service2Type = 0;
    uint32_t service2IP = 0;
    uint16_t service2Port = 0;
    int32_t HeartBeatServerID = 0;
    int32_t HeartBeatServerBackupID = 0;
    int32_t operationMode = 0;

    SIPCCMsg_OneKeySwitch_ServiceRegisterConf()
        : dump_only(Class_OneKeySwitch, Type_OneKeySwitch_ServiceRegisterConf) {}
    template <class V>
    void fields(V& f)
    {
        // Labels are 29 characters wide because HeartBeatServerBackupIPort has 26 letters.
        // HeartBeatServerIp has 17, so it gets nine spaces of padding before the " = ".
        f(wire::ipv4_field("HeartBeatServerIp", HeartBeatServerIp).label("HeartBeatServerIp          = "));
        f(wire::port_field("HeartBeatServerPort", HeartBeatServerPort).label("HeartBeatServerPort        = "));
        f(wire::ipv4_field("HeartBeatServerBackupIp", HeartBeatServerBackupIp).label("HeartBeatServerBackupIp    = "));
        // The name ends in IPort, in the member as well as in the label. Shortening it would
        // change the text and also make this label narrower than the column that it sets for the
        // others.
        f(wire::port_field("HeartBeatServerBackupIPort", HeartBeatServerBackupIPort)
              .label("HeartBeatServerBackupIPort = "));
        f(wire::int32_field("ServiceID", ServiceID).label("ServiceID                  = "));
        // The three type codes pass through server_type_name, while the IDs beside them stay plain
        // numbers. The function is found without a prefix because this namespace lies inside
        // quorvex.
        f(wire::int32_field("ServiceType", ServiceType).label("ServiceType                = ").as(server_type_name));
        f(wire::int32_field("Service1ID", Service1ID).label("Service1ID                 = "));
        f(wire::int32_field("Service1Type", Service1Type).label("Service1Type               = ").as(server_type_name));
        f(wire::ipv4_field("service1IP", service1IP).label("service1IP                 = "));
        f(wire::port_field("service1Port", service1Port).label("service1Port               = "));
        f(wire::int32_field("Service2ID", Service2ID).label("Service2ID                 = "));
        f(wire::int32_field("Service2Type", Service2Type).label("Service2Type               = ").as(server_type_name));
        f(wire::ipv4_field("service2IP", service2IP).label("service2IP                 = "));
        f(wire::port_field("service2Port", service2Port).label("service2Port               = "));
        f(wire::int32_field("HeartBeatServerID", HeartBeatServerID).label("HeartBeatServerID          = "));
        f(wire::int32_field("HeartBeatServerBackupID", HeartBeatServerBackupID).label("HeartBeatServerBackupID    = "));
        // Has no name function, so operationMode is treated as a bare number, unlike the service
        // types above.
        f(wire::int32_field("operationMode", operationMode).label("operationMode              = "));
    }
};

// Holds two addresses but a single port, so the one servicePort is all that the dump can show
// beside both the WAN and the LAN address.
struct SIPCCMsg_OneKeySwitch_ServiceConfirm : dump_only<SIPCCMsg_OneKeySwitch_ServiceConfirm, SIPCCMsg_OneKeySwitch> {
    static constexpr const char* dump_name = "SIPCCMsg_OneKeySwitch_ServiceConfirm";
    std::string InvokeId;
    int32_t ServiceID = 0;
    int32_t ServiceType = 0;
    uint32_t serviceWanIP = 0;
    uint32_t serviceLanIP = 0;
    uint16_t servicePort = 0;

    SIPCCMsg_OneKeySwitch_ServiceConfirm() : dump_only(Class_OneKeySwitch, Type_OneKeySwitch_ServiceConfirm) {}
    template <class V>
    void fields(V& f)
    {
        f(wire::string_field("InvokeId", InvokeId).label("InvokeId     = "));
        f(wire::int32_field("ServiceID", ServiceID).label("ServiceID    = "));
        f(wire::int32_field("ServiceType", ServiceType).label("ServiceType  = ").as(server_type_name));
        f(wire::ipv4_field("serviceWanIP", serviceWanIP).label("serviceWanIP = "));
        f(wire::ipv4_field("serviceLanIP", serviceLanIP).label("serviceLanIP = "));
        f(wire::port_field("servicePort", servicePort).label("servicePort  = "));
    }
};

// Repeats the first three fields of SIPCCMsg_OneKeySwitch_ServiceConfirm, with labels one
// character shorter than there: 14 instead of 15, since serviceWanIP with its 12 letters is
// missing. Copying label strings from one struct to the other would upset the columns.
struct SIPCCMsg_OneKeySwitch_ServiceConfirmConf
    : dump_only<SIPCCMsg_OneKeySwitch_ServiceConfirmConf, SIPCCMsg_OneKeySwitch> {
    static constexpr const char* dump_name = "SIPCCMsg_OneKeySwitch_ServiceConfirmConf";
    std::string InvokeId;
    int32_t ServiceID = 0;
    int32_t ServiceType = 0;

    SIPCCMsg_OneKeySwitch_ServiceConfirmConf() : dump_only(Class_OneKeySwitch, Type_OneKeySwitch_ServiceConfirmConf) {}
    template <class V>
    void fields(V& f)
    {
        f(wire::string_field("InvokeId", InvokeId).label("InvokeId    = "));
        f(wire::int32_field("ServiceID", ServiceID).label("ServiceID   = "));
        f(wire::int32_field("ServiceType", ServiceType).label("ServiceType = ").as(server_type_name));
    }
};

// The type comes before the ID in both pairs, the reverse of the two confirm structs above. The
// Self pair keeps the same order, and both type codes are given server_type_name.
struct SIPCCMsg_OneKeySwitch_ServiceTimeout : dump_only<SIPCCMsg_OneKeySwitch_ServiceTimeout, SIPCCMsg_OneKeySwitch> {
    static constexpr const char* dump_name = "SIPCCMsg_OneKeySwitch_ServiceTimeout";
    int32_t ServiceType = 0;
    int32_t ServiceID = 0;
    int32_t SelfServiceType = 0;
    int32_t SelfServiceID = 0;

    SIPCCMsg_OneKeySwitch_ServiceTimeout() : dump_only(Class_OneKeySwitch, Type_OneKeySwitch_ServiceTimeout) {}
    template <class V>
    void fields(V& f)
    {
        f(wire::int32_field("ServiceType", ServiceType).label("ServiceType      = ").as(server_type_name));
        f(wire::int32_field("ServiceID", ServiceID).label("ServiceID        = "));
        f(wire::int32_field("SelfServiceType", SelfServiceType).label("SelfServiceType  = ").as(server_type_name));
        f(wire::int32_field("SelfServiceID", SelfServiceID).label("SelfServiceID    = "));
    }
};

// Three different names are carried: who leaves, who initiated and who joins. All are plain texts,
// so the compiler will not notice when two of them are swapped while filling the struct.
struct SIPCCMsg_Gateway_UserLeaveConference : dump_only<SIPCCMsg_Gateway_UserLeaveConference, SIPCCMsg_Gateway> {
    static constexpr const char* dump_name = "SIPCCMsg_Gateway_UserLeaveConference";
    std::string leaveUserName;
    std::string initiateAgentName;
    std::string joinName;
    int32_t conferenceType = 0;
    // Spelled with a small i and d, unlike managerId elsewhere in this namespace, and the label
    // follows that spelling. Code that searches dumps for a manager has to allow for both.
    std::string managerid;

    SIPCCMsg_Gateway_UserLeaveConference() : dump_only(Class_Gateway, Type_Gateway_UserLeaveConference) {}
    template <class V>
    void fields(V& f)
    {
        f(wire::string_field("leaveUserName", leaveUserName).label("leaveUserName     = "));
        f(wire::string_field("initiateAgentName", initiateAgentName).label("initiateAgentName = "));
        f(wire::string_field("joinName", joinName).label("joinName          = "));
        f(wire::int32_field("conferenceType", conferenceType).label("conferenceType    = "));
        f(wire::string_field("managerid", managerid).label("managerid         = "));
    }
};

// Carries the old and the new service ID but only one ServiceType, so the one type line stands for
// both sides of the switch. The labels are 17 characters wide, from the 14 letters of
// computerSymbol.
struct SIPCCMsg_OneKeySwitch_SwitchService_Ctrl
    : dump_only<SIPCCMsg_OneKeySwitch_SwitchService_Ctrl, SIPCCMsg_OneKeySwitch> {
    static constexpr const char* dump_name = "SIPCCMsg_OneKeySwitch_SwitchService_Ctrl";
    std::string InvokeId;
    std::string ManagerId;
    uint32_t ServerIp = 0;
    uint16_t ServerPort = 0;
    int32_t ServiceID_Old = 0;
    int32_t ServiceID_New = 0;
    int32_t ServiceType = 0;
    std::string gatewayName;
    std::string computerSymbol;

    SIPCCMsg_OneKeySwitch_SwitchService_Ctrl() : dump_only(Class_OneKeySwitch, Type_OneKeySwitch_SwitchService_Ctrl) {}
    template <class V>
    void fields(V& f)
    {
        f(wire::string_field("InvokeId", InvokeId).label("InvokeId       = "));
        f(wire::string_field("ManagerId", ManagerId).label("ManagerId      = "));
        f(wire::ipv4_field("ServerIp", ServerIp).label("ServerIp       = "));
        f(wire::port_field("ServerPort", ServerPort).label("ServerPort     = "));
        f(wire::int32_field("ServiceID_Old", ServiceID_Old).label("ServiceID_Old  = "));
        f(wire::int32_field("ServiceID_New", ServiceID_New).label("ServiceID_New  = "));
        f(wire::int32_field("ServiceType", ServiceType).label("ServiceType    = ").as(server_type_name));
        f(wire::string_field("gatewayName", gatewayName).label("gatewayName    = "));
        f(wire::string_field("computerSymbol", computerSymbol).label("computerSymbol = "));
    }
};

// The account is the only field, so nothing else about the login shows in this dump.
struct SIPCCMsg_CClient_Login : dump_only<SIPCCMsg_CClient_Login> {
    static constexpr const char* dump_name = "SIPCCMsg_CClient_Login";
    std::string account;

    SIPCCMsg_CClient_Login() : dump_only(Class_CClient, Type_CClient_Login) {}
    template <class V>
    void fields(V& f)
    {
        f(wire::string_field("account", account).label("account = "));
    }
};

// The two labels are not aligned: "cause = " has 8 characters and "loginResult = " has 14. The
// cause comes before the result, and both facts belong to the output.
struct SIPCCMsg_Login_CCLoginConf : dump_only<SIPCCMsg_Login_CCLoginConf, SIPCCMsg_Login> {
    static constexpr const char* dump_name = "SIPCCMsg_Login_CCLoginConf";
    std::string cause;
    int32_t loginResult = 0;

    SIPCCMsg_Login_CCLoginConf() : dump_only(Class_Login, Type_Login_CCLoginConf) {}
    template <class V>
    void fields(V& f)
    {
        f(wire::string_field("cause", cause).label("cause = "));
        f(wire::int32_field("loginResult", loginResult).label("loginResult = "));
    }
};

// Has the same field and label as SIPCCMsg_CClient_Login. Only dump_name tells the two texts
// apart, so it must stay distinct.
struct SIPCCMsg_CProxy_HeartBeatConf : dump_only<SIPCCMsg_CProxy_HeartBeatConf> {
    static constexpr const char* dump_name = "SIPCCMsg_CProxy_HeartBeatConf";
    std::string account;

    SIPCCMsg_CProxy_HeartBeatConf() : dump_only(Class_CProxy, Type_CProxy_HeartBeatConf) {}
    template <class V>
    void fields(V& f)
    {
        f(wire::string_field("account", account).label("account = "));
    }
};

// targetType is a plain number here, while SIPCCMsg_CProxy_CMakeCall passes the same field through
// party_type_name. The same code can therefore look different in the two dumps of one call.
struct SIPCCMsg_CClient_CMakeCall : dump_only<SIPCCMsg_CClient_CMakeCall> {
    static constexpr const char* dump_name = "SIPCCMsg_CClient_CMakeCall";
    std::string account;
    std::string targetName;
    int32_t targetType = 0;
    std::string callerNoForSend;
    std::string uuiDate;
    MediaInfoList audioStreamDescription;

    SIPCCMsg_CClient_CMakeCall() : dump_only(Class_CClient, Type_CClient_CMakeCall) {}
    template <class V>
    void fields(V& f)
    {
        f(wire::string_field("account", account).label("account         = "));
        f(wire::string_field("targetName", targetName).label("targetName      = "));
        f(wire::int32_field("targetType", targetType).label("targetType      = "));
        f(wire::string_field("callerNoForSend", callerNoForSend).label("callerNoForSend = "));
        f(wire::string_field("uuiDate", uuiDate).label("uuiDate         = "));
        // This label is longer than the 18 characters of those above: 22 letters and " = " make
        // 25. The others were not widened to match, so the last value starts seven characters
        // further right.
        f(wire::media_info_field("audioStreamDescription", audioStreamDescription).label("audioStreamDescription = "));
    }
};

// Brings together the call's ID, the account, a numeric result and a text for the cause. Nothing
// ties result to cause, so whoever fills the struct has to keep the two consistent.
struct SIPCCMsg_CProxy_CMakeCallConf : dump_only<SIPCCMsg_CProxy_CMakeCallConf> {
    static constexpr const char* dump_name = "SIPCCMsg_CProxy_CMakeCallConf";
    std::string callID;
    std::string account;
    int32_t result = 0;
    std::string cause;

    SIPCCMsg_CProxy_CMakeCallConf() : dump_only(Class_CProxy, Type_CProxy_CMakeCallConf) {}
    template <class V>
    void fields(V& f)
    {
        f(wire::string_field("callID", callID).label("callID  = "));
        f(wire::string_field("account", account).label("account = "));
        f(wire::int32_field("result", result).label("result  = "));
        f(wire::string_field("cause", cause).label("cause   = "));
    }
};

// Carries the fields of SIPCCMsg_CClient_CMakeCall in the same order, with netPath and
// targetPosition put in before the media list. Labels of the shared fields are identical, so lines
// of the two dumps can be compared directly.
struct SIPCCMsg_CProxy_CMakeCall : dump_only<SIPCCMsg_CProxy_CMakeCall> {
    static constexpr const char* dump_name = "SIPCCMsg_CProxy_CMakeCall";
    std::string account;
    std::string targetName;
    int32_t targetType = 0;
    std::string callerNoForSend;
    std::string uuiDate;
    std::string netPath;
    std::string targetPosition;
    MediaInfoList audioStreamDescription;

    SIPCCMsg_CProxy_CMakeCall() : dump_only(Class_CProxy, Type_CProxy_CMakeCall) {}
    template <class V>
    void fields(V& f)
    {
        f(wire::string_field("account", account).label("account         = "));
        f(wire::string_field("targetName", targetName).label("targetName      = "));
        f(wire::int32_field("targetType", targetType).label("targetType      = ").as(party_type_name));
        f(wire::string_field("callerNoForSend", callerNoForSend).label("callerNoForSend = "));
        // The name is uuiDate in the member and in the label, while the call messages in
        // dialling_messages.h write uuiData or UUIData. A search through dumps has to use this
        // spelling.
        f(wire::string_field("uuiDate", uuiDate).label("uuiDate         = "));
        f(wire::string_field("netPath", netPath).label("netPath         = "));
        f(wire::string_field("targetPosition", targetPosition).label("targetPosition  = "));
        f(wire::media_info_field("audioStreamDescription", audioStreamDescription).label("audioStreamDescription = "));
    }
};

// Names the caller but has no field for the called party, so the dump alone does not tell whom the
// call was delivered to; callID is the link to other dumps.
struct SIPCCMsg_CProxy_CallDelivered : dump_only<SIPCCMsg_CProxy_CallDelivered> {
    static constexpr const char* dump_name = "SIPCCMsg_CProxy_CallDelivered";
    std::string callID;
    std::string callerName;
    std::string keyword;
    std::string uuiDate;
    std::string netPath;
    MediaInfoList audioStreamDescription;

    SIPCCMsg_CProxy_CallDelivered() : dump_only(Class_CProxy, Type_CProxy_CallDelivered) {}
    template <class V>
    void fields(V& f)
    {
        f(wire::string_field("callID", callID).label("callID     = "));
        f(wire::string_field("callerName", callerName).label("callerName = "));
        f(wire::string_field("keyword", keyword).label("keyword    = "));
        f(wire::string_field("uuiDate", uuiDate).label("uuiDate    = "));
        f(wire::string_field("netPath", netPath).label("netPath    = "));
        f(wire::media_info_field("audioStreamDescription", audioStreamDescription).label("audioStreamDescription = "));
    }
};

// Holds the same first five fields as SIPCCMsg_CProxy_CallArrived. The media list is labelled
// audioStreamDescription here and asd there, so the line for it differs even when the lists are
// equal.
struct SIPCCMsg_CClient_CallArrived : dump_only<SIPCCMsg_CClient_CallArrived> {
    static constexpr const char* dump_name = "SIPCCMsg_CClient_CallArrived";
    std::string callID;
    std::string callerName;
    std::string calledName;
    std::string calledNickname;
    std::string netPath;
    MediaInfoList audioStreamDescription;

    SIPCCMsg_CClient_CallArrived() : dump_only(Class_CClient, Type_CClient_CallArrived) {}
    template <class V>
    void fields(V& f)
    {
        f(wire::string_field("callID", callID).label("callID         = "));
        f(wire::string_field("callerName", callerName).label("callerName     = "));
        f(wire::string_field("calledName", calledName).label("calledName     = "));
        f(wire::string_field("calledNickname", calledNickname).label("calledNickname = "));
        f(wire::string_field("netPath", netPath).label("netPath        = "));
        f(wire::media_info_field("audioStreamDescription", audioStreamDescription).label("audioStreamDescription = "));
    }
};

// Adds an audio address and port after the media list. Both start at 0 and are walked whether or
// not they were set, as fields() has no condition.
struct SIPCCMsg_CProxy_CallArrived : dump_only<SIPCCMsg_CProxy_CallArrived> {
    static constexpr const char* dump_name = "SIPCCMsg_CProxy_CallArrived";
    std::string callID;
    std::string callerName;
    std::string calledName;
    std::string calledNickname;
    std::string netPath;
    MediaInfoList asd;
    uint32_t audioIP = 0;
    uint16_t audioPort = 0;

    SIPCCMsg_CProxy_CallArrived() : dump_only(Class_CProxy, Type_CProxy_CallArrived) {}
    template <class V>
    void fields(V& f)
    {
        f(wire::string_field("callID", callID).label("callID         = "));
        f(wire::string_field("callerName", callerName).label("callerName     = "));
        f(wire::string_field("calledName", calledName).label("calledName     = "));
        f(wire::string_field("calledNickname", calledNickname).label("calledNickname = "));
        f(wire::string_field("netPath", netPath).label("netPath        = "));
        f(wire::media_info_field("asd", asd).label("asd            = "));
        f(wire::ipv4_field("audioIP", audioIP).label("audioIP        = "));
        f(wire::port_field("audioPort", audioPort).label("audioPort      = "));
    }
};

// Names both parties along with the call ID, while the CProxy struct for an answered call has the
// ID alone.
struct SIPCCMsg_CClient_CallAnswered : dump_only<SIPCCMsg_CClient_CallAnswered> {
    static constexpr const char* dump_name = "SIPCCMsg_CClient_CallAnswered";
    std::string callID;
    std::string callerName;
    std::string calledName;
    std::string netPath;

    SIPCCMsg_CClient_CallAnswered() : dump_only(Class_CClient, Type_CClient_CallAnswered) {}
    template <class V>
    void fields(V& f)
    {
        f(wire::string_field("callID", callID).label("callID     = "));
        f(wire::string_field("callerName", callerName).label("callerName = "));
        f(wire::string_field("calledName", calledName).label("calledName = "));
        f(wire::string_field("netPath", netPath).label("netPath    = "));
    }
};

struct SIPCCMsg_CProxy_CallAnswered : dump_only<SIPCCMsg_CProxy_CallAnswered> {
    static constexpr const char* dump_name = "SIPCCMsg_CProxy_CallAnswered";
    std::string callID;

    SIPCCMsg_CProxy_CallAnswered() : dump_only(Class_CProxy, Type_CProxy_CallAnswered) {}
    template <class V>
    void fields(V& f)
    {
        // The five spaces after the name give the 13-character width of
        // SIPCCMsg_CClient_CallAnswered, where callerName sets the column. With one field nothing
        // needs aligning here, but the spaces are still part of the text.
        f(wire::string_field("callID", callID).label("callID     = "));
    }
};

// Has the fields of SIPCCMsg_CClient_CallAnswered without calledName, in the same order and with
// the same labels.
struct SIPCCMsg_CProxy_CallStart : dump_only<SIPCCMsg_CProxy_CallStart> {
    static constexpr const char* dump_name = "SIPCCMsg_CProxy_CallStart";
    std::string callID;
    std::string callerName;
    std::string netPath;

    SIPCCMsg_CProxy_CallStart() : dump_only(Class_CProxy, Type_CProxy_CallStart) {}
    template <class V>
    void fields(V& f)
    {
        f(wire::string_field("callID", callID).label("callID     = "));
        f(wire::string_field("callerName", callerName).label("callerName = "));
        f(wire::string_field("netPath", netPath).label("netPath    = "));
    }
};

// There is no call ID among the fields, so this dump can be matched to a call only through the
// names and numbers it holds. The label width is 19, one more than the 15 letters of
// callerNoForSend and " = " would need.
struct SIPCCMsg_CProxy_QueryGW : dump_only<SIPCCMsg_CProxy_QueryGW> {
    static constexpr const char* dump_name = "SIPCCMsg_CProxy_QueryGW";
    std::string callerName;
    std::string callerNoForSend;
    std::string sPrefix;
    std::string sPhoneNum;
    std::string sAreaCode;
    int32_t iMatchResult = 0;

    SIPCCMsg_CProxy_QueryGW() : dump_only(Class_CProxy, Type_CProxy_QueryGW) {}
    template <class V>
    void fields(V& f)
    {
        f(wire::string_field("callerName", callerName).label("callerName       = "));
        f(wire::string_field("callerNoForSend", callerNoForSend).label("callerNoForSend  = "));
        f(wire::string_field("sPrefix", sPrefix).label("sPrefix          = "));
        f(wire::string_field("sPhoneNum", sPhoneNum).label("sPhoneNum        = "));
        f(wire::string_field("sAreaCode", sAreaCode).label("sAreaCode        = "));
        f(wire::int32_field("iMatchResult", iMatchResult).label("iMatchResult     = "));
    }
};

// Compared with SIPCCMsg_CProxy_CMakeCall it adds callID, nickname and invokeID, and
// callerNoForSend comes after uuiDate, not before it. The media list is labelled asd and so fits
// the 18-character column.
struct SIPCCMsg_CProxy_CMakeCall2 : dump_only<SIPCCMsg_CProxy_CMakeCall2> {
    static constexpr const char* dump_name = "SIPCCMsg_CProxy_CMakeCall2";
    std::string callID;
    std::string account;
    std::string targetName;
    int32_t targetType = 0;
    std::string uuiDate;
    std::string nickname;
    std::string callerNoForSend;
    std::string invokeID;
    std::string netPath;
    std::string targetPosition;
    MediaInfoList asd;

    SIPCCMsg_CProxy_CMakeCall2() : dump_only(Class_CProxy, Type_CProxy_CMakeCall2) {}
    template <class V>
    void fields(V& f)
    {
        f(wire::string_field("callID", callID).label("callID          = "));
        f(wire::string_field("account", account).label("account         = "));
        f(wire::string_field("targetName", targetName).label("targetName      = "));
        // party_type_name is attached here as in SIPCCMsg_CProxy_CMakeCall. Without as() the value
        // would be treated as a bare number, as it is in the two hang-up structs below.
        f(wire::int32_field("targetType", targetType).label("targetType      = ").as(party_type_name));
        f(wire::string_field("uuiDate", uuiDate).label("uuiDate         = "));
        f(wire::string_field("nickname", nickname).label("nickname        = "));
        f(wire::string_field("callerNoForSend", callerNoForSend).label("callerNoForSend = "));
        f(wire::string_field("invokeID", invokeID).label("invokeID        = "));
        f(wire::string_field("netPath", netPath).label("netPath         = "));
        f(wire::string_field("targetPosition", targetPosition).label("targetPosition  = "));
        f(wire::media_info_field("asd", asd).label("asd             = "));
    }
};

// Has the same four fields as SIPCCMsg_CProxy_HangupCall, but callID comes first here and last
// there. A shared fields() for both would put one of the two dumps in the wrong order.
struct SIPCCMsg_CClient_HangupCall : dump_only<SIPCCMsg_CClient_HangupCall> {
    static constexpr const char* dump_name = "SIPCCMsg_CClient_HangupCall";
    std::string callID;
    std::string account;
    std::string targetName;
    int32_t targetType = 0;

    SIPCCMsg_CClient_HangupCall() : dump_only(Class_CClient, Type_CClient_HangupCall) {}
    template <class V>
    void fields(V& f)
    {
        f(wire::string_field("callID", callID).label("callID     = "));
        f(wire::string_field("account", account).label("account    = "));
        f(wire::string_field("targetName", targetName).label("targetName = "));
        f(wire::int32_field("targetType", targetType).label("targetType = "));
    }
};

// With callID at the end, a reader must not expect the ID on the first field line as in the
// CClient struct. The labels themselves are the same 13 characters wide.
struct SIPCCMsg_CProxy_HangupCall : dump_only<SIPCCMsg_CProxy_HangupCall> {
    static constexpr const char* dump_name = "SIPCCMsg_CProxy_HangupCall";
    std::string account;
    std::string targetName;
    int32_t targetType = 0;
    std::string callID;

    SIPCCMsg_CProxy_HangupCall() : dump_only(Class_CProxy, Type_CProxy_HangupCall) {}
    template <class V>
    void fields(V& f)
    {
        f(wire::string_field("account", account).label("account    = "));
        f(wire::string_field("targetName", targetName).label("targetName = "));
        f(wire::int32_field("targetType", targetType).label("targetType = "));
        f(wire::string_field("callID", callID).label("callID     = "));
    }
};

// Carries two agent-like names, account and fromAgentID, both plain texts, so take care not to
// swap them when filling the struct. Labels are 14 characters wide, from the 11 letters of
// fromAgentID.
struct SIPCCMsg_CClient_HangupCallConf : dump_only<SIPCCMsg_CClient_HangupCallConf> {
    static constexpr const char* dump_name = "SIPCCMsg_CClient_HangupCallConf";
    std::string callID;
    std::string account;
    int32_t result = 0;
    std::string fromAgentID;
    std::string netPath;

    SIPCCMsg_CClient_HangupCallConf() : dump_only(Class_CClient, Type_CClient_HangupCallConf) {}
    template <class V>
    void fields(V& f)
    {
        f(wire::string_field("callID", callID).label("callID      = "));
        f(wire::string_field("account", account).label("account     = "));
        f(wire::int32_field("result", result).label("result      = "));
        f(wire::string_field("fromAgentID", fromAgentID).label("fromAgentID = "));
        f(wire::string_field("netPath", netPath).label("netPath     = "));
    }
};

struct SIPCCMsg_Client_MessageCallInfo : dump_only<SIPCCMsg_Client_MessageCallInfo, SIPCCMsg_Client> {
    static constexpr const char* dump_name = "SIPCCMsg_Client_MessageCallInfo";
    // Hides the default from dump_defaults; Dump() reads the constant through Derived and so picks
    // up this one. Without the line the struct would fall back to the inherited setting.
    static constexpr bool dump_newline_at_end = true;
    int32_t callType = 0;
    std::string callID;
    std::string phoneNumber;
    std::string callerName;
    std::string agentname;
    std::string startTime;
    std::string endTime;

    SIPCCMsg_Client_MessageCallInfo() : dump_only(Class_Client, Type_Client_MessageCallInfo) {}
    template <class V>
    void fields(V& f)
    {
        // The labels here do not form a column: callType has 17 characters, callID 15, phoneNumber
        // 19 and endTime 11. Evening them out would alter the dump, so leave the spaces as they
        // are.
        f(wire::int32_field("callType", callType).label("callType       = "));
        f(wire::string_field("callID", callID).label("callID       = "));
        f(wire::string_field("phoneNumber", phoneNumber).label("phoneNumber      = "));
        f(wire::string_field("callerName", callerName).label("callerName       = "));
        f(wire::string_field("agentname", agentname).label("agentname     = "));
        // Start and end times are texts, not numbers, and go into the dump as the caller wrote
        // them. Whoever fills the struct decides on the format and should use the same one for
        // both.
        f(wire::string_field("startTime", startTime).label("startTime  = "));
        f(wire::string_field("endTime", endTime).label("endTime  = "));
    }
};

}  // namespace quorvex::foreign
