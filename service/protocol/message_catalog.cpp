/*
 * Builds the table that lets a caller create and populate message objects without naming their
 * classes. A caller takes one entry, gets an object from its make pointer and hands it to the
 * fill_sample pointer of the same entry. That function casts back to the concrete class and runs
 * its fields() with a sample_filler, whose call operators receive field descriptors and write
 * through their value pointers into the message. The sample is chosen at compile time from the
 * field's type, and nested records lead back into the same filler. The table is built once and
 * then shared.
 */
#include "service/protocol/message_catalog.h"

#include "service/protocol/acd_signin_messages.h"
#include "service/protocol/agent_state_messages.h"
#include "service/protocol/call_messages.h"
#include "service/protocol/chat_messages.h"
#include "service/protocol/conference_messages.h"
#include "service/protocol/control_link_messages.h"
#include "service/protocol/dialling_messages.h"
#include "service/protocol/gateway_messages.h"
#include "service/protocol/heartbeat_messages.h"
#include "service/protocol/login_messages.h"
#include "service/protocol/recording_messages.h"
#include "service/protocol/route_select_messages.h"
#include "service/protocol/switchover_messages.h"
#include "service/protocol/transfer_messages.h"
#include "service/protocol/transmit_messages.h"

#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace quorvex {

// External linkage comes from the extern declaration in the header; a namespace-scope const
// without it would be local to this file. The text must not occur inside kTextSample, or a search
// of a dump for it would also hit ordinary fields. The reverse does not hold: a search for
// "sample" matches both.
const char* const kSecretSample = "secret-sample";

namespace {

// Non-empty, so a text field filled with it differs from a default-constructed one.
constexpr const char* kTextSample = "sample";
// Small enough to fit an 8-bit field as well as a double, so the cast in fill loses nothing, and
// non-zero so that it differs from a cleared number.
constexpr int kNumberSample = 7;
// Serves both as the length of a filled vector and as the last key of a filled map, whose keys
// start at 1.
constexpr int32_t kListSample = 2;

// Tells fill at compile time whether a type is a std::vector. The general template says no, and
// the partial specialization below says yes for vectors with the default allocator.
template <class T>
struct is_vector : std::false_type {};
template <class T>
struct is_vector<std::vector<T>> : std::true_type {};
// Same scheme for std::map with the default comparator and allocator, which fill needs to tell
// apart because a map is populated by key and not by position.
template <class T>
struct is_map : std::false_type {};
template <class K, class T>
struct is_map<std::map<K, T>> : std::true_type {};

// Walks a field declaration and gives every field its sample value.
class sample_filler : public wire::writing_visitor {
public:
    // The descriptor arrives with its options already chained on, so dump.secret is settled here.
    // A field marked with hide() alone keeps secret false and gets the ordinary sample; secret()
    // sets the flag and selects kSecretSample for texts.
    template <class Enc>
    void operator()(const wire::field<Enc>& f)
    {
        fill(*f.value, f.dump.secret);
    }
    // The false goes no further than the record: its own fields come back through the operators
    // here, and each plain field brings its own secret flag.
    template <class Rec>
    void operator()(const wire::record_field<Rec>& f)
    {
        fill(*f.value, false);
    }
    // Count needs no value of its own. The encoder writes the vector's size, so the two entries
    // made here are encoded with a count of 2.
    template <class Count, class Rec>
    void operator()(const wire::list_field<Count, Rec>& f)
    {
        fill(*f.value, false);
    }

private:
    // Picks one branch per type at compile time and discards the others, so v.fields() has to
    // compile only for types that reach the last branch. A new value type with neither a branch
    // here nor a fields() member stops the build. The secret flag changes texts alone; numbers and
    // media lists get the same sample either way.
    template <class T>
    void fill(T& v, bool secret)
    {
        if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::optional<std::string>>) {
            // For an optional text the assignment also engages it, so the field counts as set and
            // not as the empty block.
            v = secret ? kSecretSample : kTextSample;
        } else if constexpr (std::is_same_v<T, MediaInfoList>) {
            // Clearing first drops entries the message already held, so filling the same object
            // twice does not pile up pairs.
            v.Clear();
            v.Add("p", "udp/rtp");
            v.Add("c", "PCMU");
        } else if constexpr (std::is_same_v<T, bool>) {
            // bool also satisfies is_arithmetic_v, so this test has to come before the numeric one
            // to be reached.
            v = true;
        } else if constexpr (std::is_arithmetic_v<T>) {
            // The cast adapts 7 to the field's own type, for example to uint8_t 7 or to double
            // 7.0.
            v = static_cast<T>(kNumberSample);
        } else if constexpr (is_vector<T>::value) {
            // assign replaces whatever the vector held, leaving two default entries that the loop
            // then fills in place. Entries that are texts or numbers take their samples directly,
            // texts following the secret flag; entries that are records go through the last
            // branch.
            v.assign(static_cast<size_t>(kListSample), typename T::value_type{});
            for (auto& entry : v) fill(entry, secret);
        } else if constexpr (is_map<T>::value) {
            v.clear();
            // Indexing inserts a default value under the key before fill overwrites it, so the map
            // ends with keys 1 and 2.
            for (int32_t key = 1; key <= kListSample; ++key) fill(v[key], secret);
        } else {
            // Passing this same visitor on makes the record's fields return through operator(), to
            // any depth. The inherited more() and remains() answer true, so an optional tail
            // guarded by them is filled too.
            v.fields(*this);  // a nested record
        }
    }
};

// Returns the base pointer type for every M, so that all instantiations fit the one function
// pointer type in message_kind. The caller owns the object.
template <class M>
std::unique_ptr<SIPCCMessage> make()
{
    return std::make_unique<M>();
}

// The parameter is the base type for the same reason. The cast is unchecked, so message must
// really be an M: pair it with make from the same entry, since another class's object would be
// undefined behaviour. The cast is needed because fields() is a member template, which cannot be
// virtual.
template <class M>
void fill_sample(SIPCCMessage& message)
{
    sample_filler filler;
    static_cast<M&>(message).fields(filler);
}

}  // namespace

// The vector is a function-local static, built on the first call, which C++ makes thread-safe, and
// it lives until program exit. Callers may therefore keep the reference or pointers to its
// entries. The list is written by hand, so a new message class needs its own line here and its
// header among the includes.
const std::vector<message_kind>& message_catalog()
{
// One argument supplies all three members, so name, factory and filler cannot drift apart. For
// SIPCCMsg_HeartBeat it yields the text "SIPCCMsg_HeartBeat", &make<SIPCCMsg_HeartBeat> and
// &fill_sample<SIPCCMsg_HeartBeat>.
#define QUORVEX_MESSAGE_KIND(M) message_kind{#M, &make<M>, &fill_sample<M>}
    // One line per class; foreign_dumps.h is left out, its classes have no wire form.
    static const std::vector<message_kind> kinds = {
        QUORVEX_MESSAGE_KIND(SIPCCMsg_Client_AgentLogin),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_ACD_AgentLoginSucc),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_ACD_AgentLoginFailed),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_Client_AgentLogout),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_Client_UserLogoutStateSvr),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_ACD_ForceLogout),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_Client_QueryNowVersion),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_Client_RunTimeInfo),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_Client_AgentQueryState),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_ACD_AgentQueryStateConf),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_ACD_SetClientAgentState),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_Client_GetCallingQueueInfo),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_ACD_CallingQueueInfo),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_Client_GetDepartNAgentInfo),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_ACD_DepartNAgentInfo),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_ACD_CallDelivered),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_ACD_CallArriveToAgent),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_Client_AgentCallReceived),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_Client_AgentAnswerCall),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_ACD_CallEstablished),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_ACD_CallEstablished_Real),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_UState_CallEstablished),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_UState_CallReleased),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_Client_MediaRequest),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_ACD_MediaRequest),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_Client_AgentHangupCall),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_ACD_CallReleased),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_ACD_RecInfo2Client),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_Client_LoginToText),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_Client_LogoutFromText),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_Client_TextChat),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_Text_TextChat),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_Collect_StatProcess),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_FileTransfer_UploadRequest),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_Client_ConferenceStart),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_ACD_ConferenceStartConf),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_ACD_ConferenceStart),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_Client_ConferenceEnd),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_ACD_ConferenceEnd),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_ACD_UserLeaveConference),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_Client_GetTalkingAgent),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_ACD_GetTalkingAgentConf),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_Client_MonitRequest),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_Client_MonitRequestConf),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_Client_StopMonit),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_MonitorClearCall),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_OCXFuncHead),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_OCXHeartSend),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_OCXService_SubTrans),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_Client_AgentMakeCall),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_Client_AgentMakeCall2),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_ACD_AgentMakeCallConf),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_UState_AgentMakeCallConf),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_ACD_CallUserConf),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_ACD_CallUserFailed),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_Client_WebPSTNDial),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_Gateway_WebPSTNDialConf),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_Client_WebPSTNHangup_Temp),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_Client_CheckAndCountForDail),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_DataCenter_CheckAndCountForDailConf),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_Client_DailResult),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_Client_CallingNumRelease),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_MakeCallViaClient),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_AreaQuery),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_AreaAnswer),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_PhoneSearch_ExtNoInfo),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_PhoneSearch_ExtNoInfoConf),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_Client_QueryGW),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_Gateway_QueryGWConf),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_Gateway_QueryGWLanInfoConf),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_Client_AgentTestNet),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_Client_AgentTestNetConf),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_Client_LanPortApprize),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_Gateway_IsAgentLogin),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_ACD_IsAgentLoginConf),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_HeartBeat),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_Redirect_SearchPlatform),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_Redirect_SearchPlatformConf),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_Redirect_GetService),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_Redirect_GetServiceConf),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_Client_UserLogin),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_Login_UserLoginSucc),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_Login_UserLoginFailed),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_Client_NotifyAgentLogin),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_Login_NotifyAgentLoginConf),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_Client_NotifyAgentLogin2),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_Login_NotifyAgentLogin2Conf),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_Client_QueryIncrementFunc),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_Login_QueryIncrementFuncConf),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_Client_GetParkReasons),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_Login_GetParkReasonsConf),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_Record_AgentRecordQueryPort),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_Record_AgentRecordQueryPortConf),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_Record_AgentRecordStart),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_Record_AgentRecordStop),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_RouteSelect_RouteSelect),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_RouteSelect_RouteSelectConf),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_RouteSelect_RouteRequest),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_RouteSelect_RouteRequestConf),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_RouteSelect_RouteStop),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_RouteSelect_AgentReport),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_OneKeySwitch_GetService),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_OneKeySwitch_GetServiceConf),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_OneKeySwitch_GetHeartBeat),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_OneKeySwitch_GetHeartBeatConf),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_OneKeySwitch_ClientHeartBeat),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_OneKeySwitch_ClientHeartBeatConf),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_OneKeySwitch_NotifyMsg),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_OneKeySwitch_NotifyMsgConf),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_OneKeySwitch_SwitchService),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_Client_AgentHoldCall),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_UState_AgentHoldCallConf),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_Client_AgentUnHoldCall),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_Client_PrepareTransfer),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_ACD_PrepareTransfer),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_Client_TransReady),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_Client_TransferCall),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_ACD_TransferCall),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_Client_BeforeTransfer),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_ACD_ReturnToAgent),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_Client_SendDtmf),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_Trans_TransmitRequest),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_Trans_TransmitRequestConf),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_Trans_TransmitStopRequest),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_DataTrans_StartTrans),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_DataTrans_StartTransConf),
        QUORVEX_MESSAGE_KIND(SIPCCMsg_DataTrans_StopTrans),
    };
#undef QUORVEX_MESSAGE_KIND
    return kinds;
}

}  // namespace quorvex
