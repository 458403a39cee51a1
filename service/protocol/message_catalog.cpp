#include "service/protocol/message_catalog.h"

#include "service/protocol/acd_signin_messages.h"
#include "service/protocol/agent_state_messages.h"
#include "service/protocol/call_messages.h"
#include "service/protocol/conference_messages.h"
#include "service/protocol/control_link_messages.h"
#include "service/protocol/dialling_messages.h"
#include "service/protocol/gateway_messages.h"
#include "service/protocol/heartbeat_messages.h"
#include "service/protocol/login_messages.h"
#include "service/protocol/recording_messages.h"
#include "service/protocol/switchover_messages.h"
#include "service/protocol/transfer_messages.h"
#include "service/protocol/transmit_messages.h"

#include <optional>
#include <string>
#include <type_traits>

namespace quorvex {

const char* const kSecretSample = "secret-sample";

namespace {

constexpr const char* kTextSample = "sample";
constexpr int kNumberSample = 7;
constexpr double kFigureSample = 0.5;
constexpr size_t kListSample = 2;

// Walks a field declaration and gives every field its sample value.
class sample_filler : public wire::writing_visitor {
public:
    template <class Enc>
    void operator()(const wire::field<Enc>& f)
    {
        set(*f.value, f.dump.secret);
    }
    template <class Rec>
    void operator()(const wire::record_field<Rec>& f)
    {
        f.value->fields(*this);
    }
    template <class Count, class Rec>
    void operator()(const wire::list_field<Count, Rec>& f)
    {
        f.value->assign(kListSample, Rec{});
        for (Rec& entry : *f.value) entry.fields(*this);
    }

private:
    static void set(std::string& v, bool secret) { v = secret ? kSecretSample : kTextSample; }
    static void set(std::optional<std::string>& v, bool secret) { v = secret ? kSecretSample : kTextSample; }
    static void set(MediaInfoList& v, bool)
    {
        v.Clear();
        v.Add("p", "udp/rtp");
        v.Add("c", "PCMU");
    }
    static void set(bool& v, bool) { v = true; }
    static void set(double& v, bool) { v = kFigureSample; }
    template <class N, class = std::enable_if_t<std::is_integral_v<N>>>
    static void set(N& v, bool)
    {
        v = static_cast<N>(kNumberSample);
    }
};

template <class M>
std::unique_ptr<SIPCCMessage> make()
{
    return std::make_unique<M>();
}

template <class M>
void fill_sample(SIPCCMessage& message)
{
    sample_filler filler;
    static_cast<M&>(message).fields(filler);
}

}  // namespace

const std::vector<message_kind>& message_catalog()
{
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
