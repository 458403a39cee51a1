#include "tools/platform_sim/platform_config.h"

#include "service/protocol/agent_state_messages.h"
#include "service/protocol/call_messages.h"
#include "service/protocol/chat_messages.h"
#include "service/protocol/conference_messages.h"
#include "service/protocol/dialling_messages.h"
#include "service/protocol/gateway_messages.h"
#include "service/protocol/transfer_messages.h"
#include "service/protocol/transmit_messages.h"

namespace platform_sim {
namespace {

template <class... M>
std::set<message_kind> kinds_of()
{
    return {message_kind{M().msgClass, M().msgType}...};
}

}  // namespace

const std::set<message_kind>& call_flow_kinds()
{
    static const std::set<message_kind> kinds = kinds_of<
        // Answering, dialling and holding. Not the delivered call, whose tail holds the caller type
        // that says where the answer goes, nor the ACD's call-established notices, which a dial takes
        // by the userLineNo of their tail.
        SIPCCMsg_ACD_AgentQueryStateConf, SIPCCMsg_UState_CallEstablished,
        SIPCCMsg_ACD_CallReleased,
        SIPCCMsg_UState_CallReleased, SIPCCMsg_ACD_MediaRequest, SIPCCMsg_Client_AgentTestNet,
        SIPCCMsg_Client_AgentTestNetConf, SIPCCMsg_Client_LanPortApprize, SIPCCMsg_Trans_TransmitRequestConf,
        SIPCCMsg_DataTrans_StartTransConf, SIPCCMsg_ACD_CallArriveToAgent, SIPCCMsg_ACD_AgentMakeCallConf,
        SIPCCMsg_AreaAnswer, SIPCCMsg_Gateway_QueryGWConf, SIPCCMsg_DataCenter_CheckAndCountForDailConf,
        SIPCCMsg_UState_AgentMakeCallConf, SIPCCMsg_ACD_CallUserConf, SIPCCMsg_UState_AgentHoldCallConf,
        // Transfers, conferences, extension look-ups and log uploads. Not the talking-agent list,
        // whose last page says so in its tail (bEnd); a listen-in's other messages go between the
        // agents' services.
        SIPCCMsg_ACD_PrepareTransfer, SIPCCMsg_ACD_TransferCall, SIPCCMsg_ACD_ConferenceStartConf,
        SIPCCMsg_ACD_UserLeaveConference, SIPCCMsg_ACD_ConferenceEnd, SIPCCMsg_PhoneSearch_ExtNoInfoConf,
        SIPCCMsg_ACD_IsAgentLoginConf, SIPCCMsg_FileTransfer_UploadRequest>();
    return kinds;
}

}  // namespace platform_sim
