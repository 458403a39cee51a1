/*
 * Builds the agent's outgoing messages and hands them to one of three send helpers. A typical
 * function creates a message, fills it from its parameters and passes it on with the destination
 * ip and port. send_pending records the message in a transaction so that a reply can be matched to
 * it, send_through uses the transaction without recording anything, and send_direct goes straight
 * to the transport. Without a transaction or transport the helpers drop the message silently, and
 * the send functions return nothing, so a caller cannot learn from them whether anything was sent.
 */
#include "service/session/requests.h"

#include "service/foundation/folders.h"
#include "service/foundation/net_helpers.h"

namespace quorvex {

namespace {

// Stands between the fields in join_key_fields. The texts are not escaped, so they must not
// contain this mark if the fields are to be told apart again.
const char* const kKeyFieldMark = "%^#";
// Takes the place of the caller's invoke id when send_reload_corp_info reuses the extension
// look-up message.
const char* const kReloadCorpInfo = "ReloadCorpInfo";

// The program files whose versions the version report carries, in its order.
const char* const kServiceFile = "/Quorvex";
const char* const kControlFile = "/corvane";
const char* const kDesktopFile = "/Tambra_Client";

// Gives a new message with its default values, so a field that a send function does not set goes
// out with the message's own default.
template <class M>
std::shared_ptr<M> make() { return std::make_shared<M>(); }

// The directory and the name are simply concatenated, which is why the file constants begin with a
// slash. The version is asked for again on every call, with no copy kept here.
std::string file_version_in_program_dir(const char* file) { return get_file_version(get_program_dir() + file); }

}  // namespace

// For requests whose reply the transaction has to recognise. An inactive transaction sends nothing
// at all, unlike in send_through, which tests only for null.
void send_pending(const transaction_ptr& t, const std::shared_ptr<SIPCCMessage>& m, uint32_t ip, uint16_t port)
{
    if (!t || !t->active()) return;
    // Recorded before it is sent, so that a reply arriving at once already finds its request among
    // the pending ones.
    t->add_pending(m, ip, port);
    t->send(m, ip, port, false);
}

// For messages that belong to a transaction but leave nothing pending in it: a reply to one of
// them would find no request to match. It does not ask whether the transaction is active.
void send_through(const transaction_ptr& t, const std::shared_ptr<SIPCCMessage>& m, uint32_t ip, uint16_t port)
{
    if (t) t->send(m, ip, port, false);
}

// Needs no transaction, so no reply is matched to the message here. max_sends is passed on to the
// transport unchanged; send_get_calling_queue_info is the one caller in these functions that gives
// its own value.
void send_direct(const transport_ptr& c, const std::shared_ptr<SIPCCMessage>& m, uint32_t ip, uint16_t port,
                 int max_sends)
{
    if (c) c->send(ip, port, false, max_sends, m);
}

// Stays pending until the area answer, which the reply table pairs with this query. The invoke id
// travels inside the message and plays no part in that pairing, which goes by class and type.
void send_area_query(uint32_t ip, uint16_t port, const transaction_ptr& t, const std::string& strPhoneNum,
                     const std::string& strInvokeId, int32_t iOperationType, const std::string& managerid,
                     const std::string& deptName, const std::string& agentName)
{
    auto m = make<SIPCCMsg_AreaQuery>();
    m->strPhoneNum = strPhoneNum;
    m->strInvokeId = strInvokeId;
    m->iOperationType = iOperationType;
    m->managerid = managerid;
    m->deptName = deptName;
    m->agentName = agentName;
    send_pending(t, m, ip, port);
}

// The common sender behind the three request_ functions below. The two call flags come as integers
// and any value other than 0 counts as true, so 2 is sent as true just like 1.
void send_agent_query_state(uint32_t ip, uint16_t port, const transaction_ptr& t, const std::string& agentID,
                            int32_t agentState, int32_t pstn_call, int32_t inner_call, int32_t parkReasonID,
                            const std::string& parkReason)
{
    auto m = make<SIPCCMsg_Client_AgentQueryState>();
    m->agentID = agentID;
    m->agentState = agentState;
    m->bPSTNCall = pstn_call != 0;
    m->bInnerCall = inner_call != 0;
    m->parkReasonID = parkReasonID;
    m->parkReason = parkReason;
    send_pending(t, m, ip, port);
}

// Exactly one of the two call flags is set: pstn true gives a PSTN call and no inner call, pstn
// false the reverse. There is no park reason, so its id is 0 and its text empty.
void request_agent_state(uint32_t ip, uint16_t port, const transaction_ptr& t, const std::string& agentID,
                         int32_t agentState, bool pstn)
{
    send_agent_query_state(ip, port, t, agentID, agentState, pstn, !pstn, 0, std::string());
}

// The state is fixed at rest and both call flags are false; this is the one request_ function that
// passes on a park reason.
void request_park_state(uint32_t ip, uint16_t port, const transaction_ptr& t, const std::string& agentID,
                        int32_t parkReasonID, const std::string& parkReason)
{
    constexpr int32_t kRest = 3;
    send_agent_query_state(ip, port, t, agentID, kRest, 0, 0, parkReasonID, parkReason);
}

// Works like request_agent_state with the state fixed at 15, so here too exactly one of the call
// flags is set.
void request_conference_host_state(uint32_t ip, uint16_t port, const transaction_ptr& t,
                                   const std::string& agentID, bool pstn)
{
    constexpr int32_t kHostingConference = 15;
    send_agent_query_state(ip, port, t, agentID, kHostingConference, pstn, !pstn, 0, std::string());
}

// The fields are copied one by one into a new message, so the caller's object is not tied to the
// pending request. A field added to the message type reaches the server only when it is also added
// to this list.
void send_query_gw(uint32_t ip, uint16_t port, const transaction_ptr& t, const SIPCCMsg_Client_QueryGW& fields)
{
    auto m = make<SIPCCMsg_Client_QueryGW>();
    m->corporationName = fields.corporationName;
    m->departName = fields.departName;
    m->calledNo = fields.calledNo;
    m->sPrefix = fields.sPrefix;
    m->sPhoneNum = fields.sPhoneNum;
    m->sAreaCode = fields.sAreaCode;
    m->iMatchResult = fields.iMatchResult;
    m->internationalCallUnallowed = fields.internationalCallUnallowed;
    m->iUseBackupTG = fields.iUseBackupTG;
    m->TGRouteType = fields.TGRouteType;
    m->operatorsInfo = fields.operatorsInfo;
    m->agentID = fields.agentID;
    m->calloutByIAD = fields.calloutByIAD;
    m->haveCallerNoQuestion = fields.haveCallerNoQuestion;
    m->callerNoForSend = fields.callerNoForSend;
    m->gatewayName = fields.gatewayName;
    send_pending(t, m, ip, port);
}

// Three different replies answer this request in the reply table: the make-call confirmation, the
// call-user confirmation and the arrival of the call at an agent. Whichever comes first can be
// matched to the pending request.
void send_agent_make_call(uint32_t ip, uint16_t port, const transaction_ptr& t,
                          const SIPCCMsg_Client_AgentMakeCall& fields)
{
    auto m = make<SIPCCMsg_Client_AgentMakeCall>();
    m->targetType = fields.targetType;
    m->callerNoForSend = fields.callerNoForSend;
    m->curVersion = fields.curVersion;
    m->userLineIp = fields.userLineIp;
    // Sent as 0 whatever the caller put in fields.userLinePort, while the line's address is taken
    // over as given.
    m->userLinePort = 0;
    m->wpAgentID = fields.wpAgentID;
    m->originalData = fields.originalData;
    m->sipBoardIP = fields.sipBoardIP;
    m->sipBoardRtpPort = fields.sipBoardRtpPort;
    m->sipBoardRtcpPort = fields.sipBoardRtcpPort;
    m->sipTransIP = fields.sipTransIP;
    m->sipTransRtpPort = fields.sipTransRtpPort;
    m->sipTransRtcpPort = fields.sipTransRtcpPort;
    m->sipAgentPhoneIP1 = fields.sipAgentPhoneIP1;
    m->sipAgentPhoneRtpPort1 = fields.sipAgentPhoneRtpPort1;
    m->sipAgentPhoneRtcpPort1 = fields.sipAgentPhoneRtcpPort1;
    m->comSymbol = fields.comSymbol;
    m->operatorsInfo = fields.operatorsInfo;
    m->managerId = fields.managerId;
    // The UUI data goes through the message's getter and setter, unlike in send_agent_make_call2,
    // where it is a plain field.
    m->SetUUIData(fields.get_uui_data());
    m->mediaInfo = fields.mediaInfo;
    m->trunkProviderID = fields.trunkProviderID;
    m->sipTrunkIP = fields.sipTrunkIP;
    m->sipTrunkPort = fields.sipTrunkPort;
    m->departmentID = fields.departmentID;
    m->callID = fields.callID;
    m->agentID = fields.agentID;
    m->targetPosition = fields.targetPosition;
    m->calledNum = fields.calledNum;
    m->corporationName = fields.corporationName;
    send_pending(t, m, ip, port);
}

// The reply table has two answers for this request, call established and call to the user failed,
// so both success and failure are matched to it. As in the other field-by-field senders, a field
// not listed here keeps its default.
void send_agent_make_call2(uint32_t ip, uint16_t port, const transaction_ptr& t,
                           const SIPCCMsg_Client_AgentMakeCall2& fields)
{
    auto m = make<SIPCCMsg_Client_AgentMakeCall2>();
    m->targetType = fields.targetType;
    m->callerNoForSend = fields.callerNoForSend;
    m->curVersion = fields.curVersion;
    m->invokeID = fields.invokeID;
    m->usableTime = fields.usableTime;
    m->lanIp = fields.lanIp;
    m->calledOperType = fields.calledOperType;
    m->wpAgentID = fields.wpAgentID;
    m->callTransID = fields.callTransID;
    m->managerId = fields.managerId;
    m->corpName = fields.corpName;
    m->extPhoneNo = fields.extPhoneNo;
    m->recordFilePath = fields.recordFilePath;
    m->calleeAreaCode = fields.calleeAreaCode;
    m->nickName = fields.nickName;
    m->RecordMode = fields.RecordMode;
    m->mediaInfo = fields.mediaInfo;
    m->trunkProviderID = fields.trunkProviderID;
    m->sipTrunkIP = fields.sipTrunkIP;
    m->sipTrunkPort = fields.sipTrunkPort;
    m->departmentID = fields.departmentID;
    m->xnum = fields.xnum;
    m->callID = fields.callID;
    m->agentID = fields.agentID;
    m->targetPosition = fields.targetPosition;
    m->uuiData = fields.uuiData;
    m->corporationName = fields.corporationName;
    send_pending(t, m, ip, port);
}

// gwLineIp and gwLinePort are message content; ip and port say where the message goes. The request
// waits for the start confirmation.
void send_data_trans_start(uint32_t ip, uint16_t port, const transaction_ptr& t, const std::string& agentId,
                           uint32_t gwLineIp, uint16_t gwLinePort)
{
    auto m = make<SIPCCMsg_DataTrans_StartTrans>();
    m->agentId = agentId;
    m->gwLineIp = gwLineIp;
    m->gwLinePort = gwLinePort;
    send_pending(t, m, ip, port);
}

// Names the transfer to stop by its channel index alone and goes out without a transaction, so it
// can be sent when the starting one is gone.
void send_data_trans_stop(uint32_t ip, uint16_t port, const transport_ptr& c, int32_t channelIndex)
{
    auto m = make<SIPCCMsg_DataTrans_StopTrans>();
    m->channelIndex = channelIndex;
    send_direct(c, m, ip, port);
}

void send_login_to_text(uint32_t ip, uint16_t port, const transaction_ptr& t, const std::string& UserName)
{
    auto m = make<SIPCCMsg_Client_LoginToText>();
    m->UserName = UserName;
    send_pending(t, m, ip, port);
}

// Sends the same message as send_login_to_text, but over the transport, for a caller with no
// transaction to hold it. The two bodies must be changed together.
void send_login_to_text_nowait(uint32_t ip, uint16_t port, const transport_ptr& c, const std::string& UserName)
{
    auto m = make<SIPCCMsg_Client_LoginToText>();
    m->UserName = UserName;
    send_direct(c, m, ip, port);
}

void send_text_chat(uint32_t ip, uint16_t port, const transport_ptr& c, const std::string& Sender,
                    const std::string& Receiver, const std::string& ChatWords)
{
    auto m = make<SIPCCMsg_Client_TextChat>();
    m->Sender = Sender;
    m->Receiver = Receiver;
    m->ChatWords = ChatWords;
    send_direct(c, m, ip, port);
}

// Only the user name identifies who leaves. Nothing stays pending, so the caller can go on with
// closing down without waiting here.
void send_logout_from_text(uint32_t ip, uint16_t port, const transport_ptr& c, const std::string& UserName)
{
    auto m = make<SIPCCMsg_Client_LogoutFromText>();
    m->UserName = UserName;
    send_direct(c, m, ip, port);
}

// Two replies from different kinds of server can answer a hang-up in the reply table: class 2 type
// 34 and class 12 type 90. request_server_kind takes the first matching row and so gives kind 1
// for this request.
void send_agent_hangup_call(uint32_t ip, uint16_t port, const transaction_ptr& t, const std::string& agentID,
                            const std::string& theOtherParty, int32_t agentJoinType, bool bAgentAssigned,
                            const std::string& callID)
{
    auto m = make<SIPCCMsg_Client_AgentHangupCall>();
    m->agentID = agentID;
    m->theOtherParty = theOtherParty;
    m->agentJoinType = agentJoinType;
    m->bAgentAssigned = bAgentAssigned;
    m->callID = callID;
    send_pending(t, m, ip, port);
}

// Recorded as pending, so it needs an active transaction, whereas send_agent_unhold_call needs
// only one that is not null.
void send_agent_hold_call(uint32_t ip, uint16_t port, const transaction_ptr& t, const std::string& ManagerID,
                          const std::string& heldParty)
{
    auto m = make<SIPCCMsg_Client_AgentHoldCall>();
    m->ManagerID = ManagerID;
    m->heldParty = heldParty;
    // Callers have no say in this field: -1 is sent on every hold.
    m->toAcdOrUserState = -1;
    send_pending(t, m, ip, port);
}

// Carries only the held party, without the manager id that the hold message has, and leaves
// nothing pending.
void send_agent_unhold_call(uint32_t ip, uint16_t port, const transaction_ptr& t, const std::string& heldParty)
{
    auto m = make<SIPCCMsg_Client_AgentUnHoldCall>();
    m->heldParty = heldParty;
    m->extraValue = -1;
    send_through(t, m, ip, port);
}

// Uses the transaction without becoming pending, as do both transfer senders below, so these steps
// do not replace or add to the requests it waits for.
void send_before_transfer(uint32_t ip, uint16_t port, const transaction_ptr& t, int32_t otherPartyType,
                          const std::string& theParty, const std::string& presideAgent,
                          const std::string& otherParty)
{
    auto m = make<SIPCCMsg_Client_BeforeTransfer>();
    m->otherPartyType = otherPartyType;
    m->extraValue = -1;
    m->theParty = theParty;
    m->presideAgent = presideAgent;
    m->otherParty = otherParty;
    send_through(t, m, ip, port);
}

// Takes over the line, media and party fields only. agentUUIData, needReturn and IsWebPSTNAgent
// keep their defaults even if the caller filled them in; send_transfer_call_to_ivr is the function
// that sets them.
void send_transfer_call(uint32_t ip, uint16_t port, const transaction_ptr& t,
                        const SIPCCMsg_Client_TransferCall& fields)
{
    auto m = make<SIPCCMsg_Client_TransferCall>();
    m->otherPartyType = fields.otherPartyType;
    m->userLineNo = fields.userLineNo;
    m->userLineIp = fields.userLineIp;
    m->userLinePort = fields.userLinePort;
    m->thePartyType = fields.thePartyType;
    m->trans = fields.trans;
    m->codec = fields.codec;
    m->unit = fields.unit;
    m->mediaInfo = fields.mediaInfo;
    m->theParty = fields.theParty;
    m->presideAgent = fields.presideAgent;
    m->otherParty = fields.otherParty;
    send_through(t, m, ip, port);
}

// Uses the same message type as send_transfer_call with another set of fields: the data for the
// voice menu and two flags are set, while the user line, codec and media fields stay at their
// defaults.
void send_transfer_call_to_ivr(uint32_t ip, uint16_t port, const transaction_ptr& t, int32_t otherPartyType,
                               int32_t thePartyType, const std::string& agentUUIData, bool needReturn,
                               bool IsWebPSTNAgent, const std::string& theParty, const std::string& presideAgent,
                               const std::string& otherParty)
{
    auto m = make<SIPCCMsg_Client_TransferCall>();
    m->otherPartyType = otherPartyType;
    m->thePartyType = thePartyType;
    m->agentUUIData = agentUUIData;
    // The message holds this flag as a number, so true is written as 1 and false as 0; the same
    // goes for IsWebPSTNAgent.
    m->needReturn = needReturn ? 1 : 0;
    m->IsWebPSTNAgent = IsWebPSTNAgent ? 1 : 0;
    m->theParty = theParty;
    m->presideAgent = presideAgent;
    m->otherParty = otherParty;
    send_through(t, m, ip, port);
}

// The extra value is fixed at -1 here, while send_prepare_transfer lets its caller choose it.
void send_trans_ready(uint32_t ip, uint16_t port, const transport_ptr& c, const std::string& presideAgent,
                      const std::string& readyParty)
{
    auto m = make<SIPCCMsg_Client_TransReady>();
    m->extraValue = -1;
    m->presideAgent = presideAgent;
    m->readyParty = readyParty;
    send_direct(c, m, ip, port);
}

// AudioIp, AudioPort and lanIP are part of the message and do not affect where it is sent; that is
// decided by ip and port alone.
void send_prepare_transfer(uint32_t ip, uint16_t port, const transport_ptr& c, int32_t otherPartyType,
                           uint32_t AudioIp, uint16_t AudioPort, uint32_t lanIP, int32_t extraValue,
                           const std::string& callID, const std::string& theParty, const std::string& otherParty)
{
    auto m = make<SIPCCMsg_Client_PrepareTransfer>();
    m->otherPartyType = otherPartyType;
    m->AudioIp = AudioIp;
    m->AudioPort = AudioPort;
    m->lanIP = lanIP;
    m->extraValue = extraValue;
    m->callID = callID;
    m->theParty = theParty;
    m->otherParty = otherParty;
    send_direct(c, m, ip, port);
}

// Stays pending until the test confirmation, which the other side can send with
// send_agent_test_net_conf.
void send_agent_test_net(uint32_t ip, uint16_t port, const transaction_ptr& t, const std::string& OppName)
{
    auto m = make<SIPCCMsg_Client_AgentTestNet>();
    m->OppName = OppName;
    send_pending(t, m, ip, port);
}

// This is itself the answer to a test request and expects none in return, so it goes over the
// transport and needs no transaction on this side.
void send_agent_test_net_conf(uint32_t ip, uint16_t port, const transport_ptr& c, const std::string& OppName)
{
    auto m = make<SIPCCMsg_Client_AgentTestNetConf>();
    m->OppName = OppName;
    send_direct(c, m, ip, port);
}

// Tells the receiver two ports and no address.
void send_lan_port_apprize(uint32_t ip, uint16_t port, const transport_ptr& c, uint16_t lanAudioPort,
                           uint16_t lanTextPort)
{
    auto m = make<SIPCCMsg_Client_LanPortApprize>();
    m->lanAudioPort = lanAudioPort;
    m->lanTextPort = lanTextPort;
    send_direct(c, m, ip, port);
}

// The message has its own ip and port members, filled from listen_ip and listen_port. The plain ip
// and port parameters are the destination, so mixing up the two pairs would still compile.
void send_monit_request(uint32_t ip, uint16_t port, const transaction_ptr& t, uint32_t listen_ip,
                        uint16_t listen_port, const std::string& agentName, const std::string& agentName_Src,
                        const std::string& agentName_Dest)
{
    auto m = make<SIPCCMsg_Client_MonitRequest>();
    m->ip = listen_ip;
    m->port = listen_port;
    m->agentName = agentName;
    m->agentName_Src = agentName_Src;
    m->agentName_Dest = agentName_Dest;
    send_pending(t, m, ip, port);
}

// The answer to a monitoring request, sent without a transaction because nothing comes back for
// it. The names of both agents go along with the result.
void send_monit_request_conf(uint32_t ip, uint16_t port, const transport_ptr& c,
                             const SIPCCMsg_Client_MonitRequestConf& fields)
{
    auto m = make<SIPCCMsg_Client_MonitRequestConf>();
    // The flags are reduced to 0 or 1, so any other nonzero value in the caller's fields goes out
    // as 1; bSucc is treated the same way.
    m->bAllow = fields.bAllow ? 1 : 0;
    m->agentName_Src = fields.agentName_Src;
    m->agentName_Dest = fields.agentName_Dest;
    m->bSucc = fields.bSucc ? 1 : 0;
    m->CallId = fields.CallId;
    m->firstLineNo = fields.firstLineNo;
    m->srcAsd = fields.srcAsd;
    m->gatewayWanI = fields.gatewayWanI;
    m->gatewayLanIp = fields.gatewayLanIp;
    m->earTalkIp = fields.earTalkIp;
    m->earTalkPort = fields.earTalkPort;
    send_direct(c, m, ip, port);
}

// Gives the three agent names of the monitoring request again, plus the trunk number, and leaves
// nothing pending.
void send_stop_monit(uint32_t ip, uint16_t port, const transport_ptr& c, const std::string& agentName,
                     const std::string& agentName_Src, const std::string& agentName_Dest,
                     const std::string& trunkDn)
{
    auto m = make<SIPCCMsg_Client_StopMonit>();
    m->agentName = agentName;
    m->agentName_Src = agentName_Src;
    m->agentName_Dest = agentName_Dest;
    m->trunkDn = trunkDn;
    send_direct(c, m, ip, port);
}

// The reply table has a row for this query, yet the message goes over the transport and no
// transaction holds it as pending. The invoke id and sequence number are carried in the message
// itself.
void send_record_query_port(uint32_t ip, uint16_t port, const transport_ptr& c, const std::string& strInvokeID,
                            int32_t nSeq, const std::string& strPresideAgentAccount,
                            const MediaInfoList& mediaDescription)
{
    auto m = make<SIPCCMsg_Record_AgentRecordQueryPort>();
    m->strInvokeID = strInvokeID;
    m->nSeq = nSeq;
    m->strPresideAgentAccount = strPresideAgentAccount;
    m->mediaDescription = mediaDescription;
    send_direct(c, m, ip, port);
}

// Like send_record_query_port and send_record_stop, it carries the invoke id, sequence number and
// presiding agent's account, the three values the recording messages have in common.
void send_record_start(uint32_t ip, uint16_t port, const transport_ptr& c,
                       const SIPCCMsg_Record_AgentRecordStart& fields)
{
    auto m = make<SIPCCMsg_Record_AgentRecordStart>();
    m->strInvokeID = fields.strInvokeID;
    m->nSeq = fields.nSeq;
    m->strPresideAgentAccount = fields.strPresideAgentAccount;
    m->strOpTalkingAgentAccount = fields.strOpTalkingAgentAccount;
    m->strStartTime = fields.strStartTime;
    m->strRecServerSymbol = fields.strRecServerSymbol;
    m->strPresideAgentNickname = fields.strPresideAgentNickname;
    m->strOpTalkingAgentNickname = fields.strOpTalkingAgentNickname;
    m->strManagerid = fields.strManagerid;
    m->PresidePhoneNo = fields.PresidePhoneNo;
    m->RecordMode = fields.RecordMode;
    m->callType = fields.callType;
    send_direct(c, m, ip, port);
}

void send_record_stop(uint32_t ip, uint16_t port, const transport_ptr& c, const std::string& strInvokeID,
                      int32_t nSeq, const std::string& stopTime, const std::string& strPresideAgentAccount)
{
    auto m = make<SIPCCMsg_Record_AgentRecordStop>();
    m->strInvokeID = strInvokeID;
    m->nSeq = nSeq;
    m->stopTime = stopTime;
    m->strPresideAgentAccount = strPresideAgentAccount;
    send_direct(c, m, ip, port);
}

// Several values travel in general-purpose fields: the text in extraText1, the media address in
// extraValue2 and the media port in extraShort. A reader of the message has to take them from the
// same places.
void send_media_request(uint32_t ip, uint16_t port, const transaction_ptr& t, int32_t mediaType, int32_t seq,
                        const std::string& callID, const std::string& targetName, const std::string& text,
                        uint32_t media_ip, uint16_t media_port)
{
    auto m = make<SIPCCMsg_Client_MediaRequest>();
    m->mediaType = mediaType;
    m->seq = seq;
    m->callID = callID;
    m->targetName = targetName;
    m->extraText1 = text;
    m->extraValue2 = media_ip;
    // The field is signed, so ports above 32767 turn negative: 40000 is stored as -25536. The 16
    // bits are unchanged, and casting back to uint16_t gives 40000 again.
    m->extraShort = static_cast<int16_t>(media_port);
    send_through(t, m, ip, port);
}

// Stays pending until the transmit confirmation. The recording server's address and port are
// message content and are separate from the destination.
void send_transmit_request(uint32_t ip, uint16_t port, const transaction_ptr& t,
                           const SIPCCMsg_Trans_TransmitRequest& fields)
{
    auto m = make<SIPCCMsg_Trans_TransmitRequest>();
    m->transData = fields.transData;
    m->callID = fields.callID;
    m->nSeq = fields.nSeq;
    m->cIsAgentRecord = fields.cIsAgentRecord;
    m->ulRecServerIP = fields.ulRecServerIP;
    m->nRecServerPort = fields.nRecServerPort;
    m->strPresideAgentAccount = fields.strPresideAgentAccount;
    m->strCodec = fields.strCodec;
    m->bOldFormat = fields.bOldFormat;
    m->PackedSize = fields.PackedSize;
    m->audioStreamDescription = fields.audioStreamDescription;
    send_pending(t, m, ip, port);
}

// The call id travels in stopText, the only field set here, and the stop leaves nothing pending.
void send_transmit_stop_request(uint32_t ip, uint16_t port, const transport_ptr& c, const std::string& callID)
{
    auto m = make<SIPCCMsg_Trans_TransmitStopRequest>();
    m->stopText = callID;
    send_direct(c, m, ip, port);
}

// Stays pending until the ExtNoInfo confirmation. The reply table pairs the request with that
// type, not with the request's own, so an echo of the look-up does not end the wait.
void send_ext_no_info(uint32_t ip, uint16_t port, const transaction_ptr& t, const std::string& invokeID,
                      const std::string& managerID, const std::string& extNo, const std::string& corpName,
                      const std::string& manageConnectNo)
{
    auto m = make<SIPCCMsg_PhoneSearch_ExtNoInfo>();
    m->invokeID = invokeID;
    m->managerID = managerID;
    m->extNo = extNo;
    m->corpName = corpName;
    m->manageConnectNo = manageConnectNo;
    send_pending(t, m, ip, port);
}

// Reuses the extension look-up message with a fixed invoke id in place of the caller's. The
// extension and connect number stay at their defaults, and since nothing is pending, the
// transaction does not wait for a look-up result.
void send_reload_corp_info(uint32_t ip, uint16_t port, const transaction_ptr& t, const std::string& managerID,
                           const std::string& corpName)
{
    auto m = make<SIPCCMsg_PhoneSearch_ExtNoInfo>();
    m->invokeID = kReloadCorpInfo;
    m->managerID = managerID;
    m->corpName = corpName;
    send_through(t, m, ip, port);
}

// Stays pending until the matching confirmation of type 867. The caller's flag is carried
// unchanged in extraFlag.
void send_check_and_count_for_dail(uint32_t ip, uint16_t port, const transaction_ptr& t,
                                   const std::string& managerID, const std::string& agentID,
                                   const std::string& callerNum, uint8_t flag, const std::string& deptName)
{
    auto m = make<SIPCCMsg_Client_CheckAndCountForDail>();
    m->managerID = managerID;
    m->agentID = agentID;
    m->callerNum = callerNum;
    m->extraFlag = flag;
    m->deptName = deptName;
    send_pending(t, m, ip, port);
}

namespace {

// Builds the message for both send_dail_result overloads, so that the two ways of sending cannot
// differ in content. The flag is written as 1 or 0.
std::shared_ptr<SIPCCMsg_Client_DailResult> dail_result(const std::string& managerID, const std::string& agentID,
                                                        const std::string& callerNum, bool isEstablished)
{
    auto m = make<SIPCCMsg_Client_DailResult>();
    m->managerID = managerID;
    m->agentID = agentID;
    m->callerNum = callerNum;
    m->isEstablished = isEstablished ? 1 : 0;
    return m;
}

}  // namespace

// Sends within a transaction but without a pending entry: the result is a notice, not a request.
void send_dail_result(uint32_t ip, uint16_t port, const transaction_ptr& t, const std::string& managerID,
                      const std::string& agentID, const std::string& callerNum, bool isEstablished)
{
    send_through(t, dail_result(managerID, agentID, callerNum, isEstablished), ip, port);
}

// The same notice for a caller that has only a transport; the type of the third argument selects
// the overload.
void send_dail_result(uint32_t ip, uint16_t port, const transport_ptr& c, const std::string& managerID,
                      const std::string& agentID, const std::string& callerNum, bool isEstablished)
{
    send_direct(c, dail_result(managerID, agentID, callerNum, isEstablished), ip, port);
}

// Unlike send_dail_result, this is recorded as pending and is therefore dropped when the
// transaction is not active.
void send_calling_num_release(uint32_t ip, uint16_t port, const transaction_ptr& t, const std::string& managerID,
                              const std::string& agentID, const std::string& callerNum)
{
    auto m = make<SIPCCMsg_Client_CallingNumRelease>();
    m->managerID = managerID;
    m->agentID = agentID;
    m->callerNum = callerNum;
    send_pending(t, m, ip, port);
}

// The reply table answers this gateway-class request with a confirmation of another class, 2, so
// the pairing cannot be derived from the request's own class.
void send_is_agent_login(uint32_t ip, uint16_t port, const transaction_ptr& t, const std::string& agentID,
                         int32_t invokeType, const std::string& invokeId, const std::string& connectPhoneNo,
                         const std::string& handleId)
{
    auto m = make<SIPCCMsg_Gateway_IsAgentLogin>();
    m->agentID = agentID;
    m->invokeType = invokeType;
    m->invokeId = invokeId;
    m->connectPhoneNo = connectPhoneNo;
    m->handleId = handleId;
    send_pending(t, m, ip, port);
}

// Nothing is pending for this query; the invoke id goes along in the message, as it does in
// send_get_talking_agent.
void send_get_depart_agent_info(uint32_t ip, uint16_t port, const transport_ptr& c, int32_t getMode,
                                const std::string& invokeID, const std::string& corporationName,
                                const std::string& theDepartment)
{
    auto m = make<SIPCCMsg_Client_GetDepartNAgentInfo>();
    m->getMode = getMode;
    m->invokeID = invokeID;
    m->corporationName = corporationName;
    m->theDepartment = theDepartment;
    send_direct(c, m, ip, port);
}

void send_get_talking_agent(uint32_t ip, uint16_t port, const transport_ptr& c, const std::string& Group,
                            const std::string& invokeID)
{
    auto m = make<SIPCCMsg_Client_GetTalkingAgent>();
    m->Group = Group;
    m->invokeID = invokeID;
    send_direct(c, m, ip, port);
}

void send_get_calling_queue_info(uint32_t ip, uint16_t port, const transport_ptr& c,
                                 const std::string& theDepartment, const std::string& userName)
{
    auto m = make<SIPCCMsg_Client_GetCallingQueueInfo>();
    m->theDepartment = theDepartment;
    m->userName = userName;
    // Replaces the default number of sends that the other direct messages use with the limit set
    // for queue queries.
    send_direct(c, m, ip, port, kQueueQuerySends);
}

// Stays pending until the conference confirmation, type 702. The media list is stored in the
// message's audioStreamDescription field.
void send_conference_start(uint32_t ip, uint16_t port, const transaction_ptr& t, const std::string& firstName,
                           const std::string& firstLineNo, const std::string& thirdName, int32_t conferenceType,
                           const std::string& managerid, const MediaInfoList& media)
{
    auto m = make<SIPCCMsg_Client_ConferenceStart>();
    m->firstName = firstName;
    m->firstLineNo = firstLineNo;
    m->thirdName = thirdName;
    m->conferenceType = conferenceType;
    m->managerid = managerid;
    m->audioStreamDescription = media;
    send_pending(t, m, ip, port);
}

// Repeats the names, line number, type and manager id given at the start, without the media list,
// and does not wait for an answer.
void send_conference_end(uint32_t ip, uint16_t port, const transport_ptr& c, const std::string& firstName,
                         const std::string& firstLineNo, const std::string& thirdName, int32_t conferenceType,
                         const std::string& managerid)
{
    auto m = make<SIPCCMsg_Client_ConferenceEnd>();
    m->firstName = firstName;
    m->firstLineNo = firstLineNo;
    m->thirdName = thirdName;
    m->conferenceType = conferenceType;
    m->managerid = managerid;
    send_direct(c, m, ip, port);
}

// Sent over the transport with nothing pending, whereas answering the call, in
// send_agent_answer_call, is a request that waits for its reply.
void send_agent_call_received(uint32_t ip, uint16_t port, const transport_ptr& c,
                              const SIPCCMsg_Client_AgentCallReceived& fields)
{
    auto m = make<SIPCCMsg_Client_AgentCallReceived>();
    m->lanIp = fields.lanIp;
    m->agentExtNo = fields.agentExtNo;
    m->nickName = fields.nickName;
    m->mediaInfo = fields.mediaInfo;
    m->talkType = fields.talkType;
    m->recordMode = fields.recordMode;
    m->agentID = fields.agentID;
    m->theOtherParty = fields.theOtherParty;
    send_direct(c, m, ip, port);
}

// Call-established messages of two classes, 12 and 2, both answer this request. The row for class
// 12 comes first in the reply table, so request_server_kind gives 3.
void send_agent_answer_call(uint32_t ip, uint16_t port, const transaction_ptr& t,
                            const SIPCCMsg_Client_AgentAnswerCall& fields)
{
    auto m = make<SIPCCMsg_Client_AgentAnswerCall>();
    m->callId = fields.callId;
    m->managerId = fields.managerId;
    m->corpName = fields.corpName;
    m->extPhoneNo = fields.extPhoneNo;
    m->recordFilePath = fields.recordFilePath;
    m->RecordMode = fields.RecordMode;
    m->the3rd_media_valid = fields.the3rd_media_valid;
    m->the3rd_media_address = fields.the3rd_media_address;
    m->the3rd_media_port = fields.the3rd_media_port;
    m->extraText1 = fields.extraText1;
    m->talkType = fields.talkType;
    m->agentID = fields.agentID;
    m->theOtherParty = fields.theOtherParty;
    send_pending(t, m, ip, port);
}

// Copies the whole message instead of listing its fields, so a field added to the type later is
// sent without a change here.
void send_web_pstn_dial(uint32_t ip, uint16_t port, const transport_ptr& c, const SIPCCMsg_Client_WebPSTNDial& fields)
{
    auto m = std::make_shared<SIPCCMsg_Client_WebPSTNDial>(fields);
    // Set again after the copy so that a nonzero value other than 1 still goes out as 1.
    m->NeedReturnClient = fields.NeedReturnClient ? 1 : 0;
    send_direct(c, m, ip, port);
}

// Uses the transaction but leaves nothing pending. The three file versions are read from the
// program directory during the call, before the message is sent.
void send_query_now_version(uint32_t ip, uint16_t port, const transaction_ptr& t, const std::string& text1,
                            const std::string& text2, const std::string& text3)
{
    // The message's six texts in wire order: three file versions, then the caller's texts.
    auto m = make<SIPCCMsg_Client_QueryNowVersion>();
    m->extraText1 = file_version_in_program_dir(kServiceFile);
    m->extraText2 = file_version_in_program_dir(kControlFile);
    m->extraText3 = file_version_in_program_dir(kDesktopFile);
    // Despite their names, these last three fields hold the caller's texts, and the versions read
    // from the files are in the extraText fields. Exchanging the two groups would change the order
    // on the wire.
    m->serviceVersion = text1;
    m->controlVersion = text2;
    m->desktopVersion = text3;
    send_through(t, m, ip, port);
}

// Joins three texts and a number into one key: "a", "b", "c" and 7 give "a%^#b%^#c%^#7". An empty
// text keeps its place, so with the first one empty the key is "%^#b%^#c%^#7" and the positions of
// the fields do not shift.
std::string join_key_fields(const std::string& text1, const std::string& text2, const std::string& text3,
                            int32_t number)
{
    return text1 + kKeyFieldMark + text2 + kKeyFieldMark + text3 + kKeyFieldMark + std::to_string(number);
}

}  // namespace quorvex
