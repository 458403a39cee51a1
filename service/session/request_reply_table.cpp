#include "service/session/transaction.h"

#include <iterator>

namespace quorvex {
namespace {

// Which reply answers which request, and the kind of server the request goes to. The duplicate
// row stays: the table is kept as the platform documents it, and a repeated row matches nothing new.
struct request_reply_row {
    int32_t request_class;
    int32_t request_type;
    int32_t reply_class;
    int32_t reply_type;
    int32_t server_kind;
};

constexpr request_reply_row kRequestReplyTable[] = {
    {19, 197, 19, 198, 18},  // Type_Redirect_SearchPlatform -> Type_Redirect_SearchPlatformConf
    {7, 0, 0, 15, 5},  // Type_Client_UserLogin -> Type_Login_UserLoginSucc
    {7, 0, 0, 16, 5},  // Type_Client_UserLogin -> Type_Login_UserLoginFailed
    {7, 468, 0, 469, 5},  // Type_Client_NotifyAgentLogin -> Type_Login_NotifyAgentLoginConf
    {7, 378, 0, 379, 5},  // Type_Client_GetParkReasons -> Type_Login_GetParkReasonsConf
    {7, 420, 0, 421, 5},  // Type_Client_QueryIncrementFunc -> Type_Login_QueryIncrementFuncConf
    {47, 672, 47, 673, 51},  // Type_OneKeySwitch_GetService -> Type_OneKeySwitch_GetServiceConf
    {47, 671, 47, 552, 51},  // Type_OneKeySwitch_GetHeartBeat -> Type_OneKeySwitch_GetHeartBeatConf
    {47, 533, 47, 534, 51},  // Type_OneKeySwitch_ClientHeartBeat -> Type_OneKeySwitch_ClientHeartBeatConf
    {7, 158, 16, 159, 4},  // Type_Client_QueryGWLanInfo -> Type_Gateway_QueryGWLanInfoConf
    {7, 5, 2, 25, 1},  // Type_Client_AgentLogin -> Type_ACD_AgentLoginSucc
    {7, 5, 2, 26, 1},  // Type_Client_AgentLogin -> Type_ACD_AgentLoginFailed
    {7, 5, 2, 220, 1},  // Type_Client_AgentLogin -> Type_ACD_ForceLogout
    {7, 6, 2, 51, 1},  // Type_Client_AgentLogout -> Type_EndEgn
    {7, 66, 2, 63, 1},  // Type_Client_AgentQueryState -> Type_ACD_AgentQueryStateConf
    {19, 791, 19, 792, 18},  // Type_Redirect_GetService -> Type_Redirect_GetServiceConf
    {7, 836, 0, 837, 5},  // Type_Client_NotifyAgentLogin2 -> Type_Login_NotifyAgentLogin2Conf
    {40, 491, 40, 492, 15},  // Type_AreaCode_AreaQuery -> Type_AreaCode_AreaAnswer
    {7, 154, 16, 148, 4},  // Type_Client_QueryGW -> Type_Gateway_QueryGWConf
    {7, 68, 2, 88, 1},  // Type_Client_AgentMakeCall -> Type_ACD_AgentMakeCallConf
    {7, 68, 2, 93, 1},  // Type_Client_AgentMakeCall -> Type_ACD_CallUserConf
    {7, 68, 2, 61, 1},  // Type_Client_AgentMakeCall -> Type_ACD_CallArriveToAgent
    {7, 240, 2, 32, 1},  // Type_Client_AgentMakeCall2 -> Type_ACD_CallEstablished
    {7, 240, 2, 115, 1},  // Type_Client_AgentMakeCall2 -> Type_ACD_CallUserFailed
    {27, 341, 27, 342, 204},  // Type_DataTrans_StartTrans -> Type_DataTrans_StartTransConf
    {7, 10, 2, 34, 1},  // Type_Client_AgentHangupCall -> Type_ACD_CallReleased
    {7, 68, 2, 88, 1},  // Type_Client_AgentMakeCall -> Type_ACD_AgentMakeCallConf
    {42, 502, 42, 503, 0},  // Type_Record_AgentRecordQueryPort -> Type_Record_AgentRecordQueryPortConf
    {7, 155, 7, 156, 0},  // Type_Client_AgentTestNet -> Type_Client_AgentTestNetConf
    {11, 57, 11, 58, -100},  // Type_Trans_TransmitRequest -> Type_Trans_TransmitRequestConf
    // The look-up's answer is ExtNoInfoConf: a row pairing the request with itself would leave the
    // request waiting after its answer, and the look-up would end in a time-out.
    {24, 260, 24, 261, 11},  // Type_PhoneSearch_ExtNoInfo -> Type_PhoneSearch_ExtNoInfoConf
    {16, 297, 2, 298, 1},  // Type_Gateway_IsAgentLogin -> Type_ACD_IsAgentLoginConf
    {7, 352, 7, 353, 0},  // Type_Client_MonitRequest -> Type_Client_MonitRequestConf
    {7, 9, 12, 91, 3},  // Type_Client_AgentAnswerCall -> Type_UState_CallEstablished
    {7, 9, 2, 32, 1},  // Type_Client_AgentAnswerCall -> Type_ACD_CallEstablished
    {7, 690, 2, 702, 1},  // Type_Client_ConferenceStart -> Type_ACD_ConferenceStartConf
    {7, 10, 12, 90, 3},  // Type_Client_AgentHangupCall -> Type_UState_CallReleased
    {59, 810, 59, 811, 0},  // Type_RouteSelect_RouteSelect -> Type_RouteSelect_RouteSelectConf
    {59, 812, 59, 813, 0},  // Type_RouteSelect_RouteRequest -> Type_RouteSelect_RouteRequestConf
    {59, 814, 59, 815, 0},  // Type_RouteSelect_RouteStop -> Type_RouteSelect_RouteStopConf
    {7, 866, 7, 867, 0},  // Type_Client_CheckAndCountForDail -> Type_DataCenter_CheckAndCountForDailConf
};

}  // namespace

bool reply_answers(int32_t request_class, int32_t request_type, int32_t reply_class, int32_t reply_type)
{
    for (const request_reply_row& row : kRequestReplyTable) {
        if (row.request_class == request_class && row.request_type == request_type && row.reply_class == reply_class &&
            row.reply_type == reply_type) {
            return true;
        }
    }
    return false;
}

transaction::pending_map::const_iterator find_pending_request(transaction::pending_map::const_iterator first,
                                                              transaction::pending_map::const_iterator last,
                                                              const reply_key& reply)
{
    for (auto it = first; it != last; ++it) {
        if (reply_answers(it->first->request_class, it->first->request_type, reply.msg_class, reply.msg_type)) return it;
    }
    return last;
}

int32_t request_server_kind(int32_t request_class, int32_t request_type)
{
    for (const request_reply_row& row : kRequestReplyTable) {
        if (row.request_class == request_class && row.request_type == request_type) return row.server_kind;
    }
    return 0;
}

}  // namespace quorvex
