#pragma once
// The requests that the agent and its actions send to the platform's servers and to peer agents.
// Each function builds one message, fills the fields it names and sends it along one of three
// roads: pending (registered with the transaction, which re-sends it until its reply comes),
// through the transaction without waiting, or straight through a transport. Destinations are the
// caller's: address and port in network order, passed on unchanged. Nothing is reported back.
//
// Messages with many fields take the caller's values as a message record; only the fields the
// request names are copied from it, every other field keeps the message's default.

#include "service/foundation/messaging/transaction_interface.h"
#include "service/foundation/messaging/transport_client.h"
#include "service/protocol/MediaInfoList.h"
#include "service/protocol/acd_signin_messages.h"
#include "service/protocol/agent_state_messages.h"
#include "service/protocol/call_messages.h"
#include "service/protocol/chat_messages.h"
#include "service/protocol/conference_messages.h"
#include "service/protocol/dialling_messages.h"
#include "service/protocol/gateway_messages.h"
#include "service/protocol/recording_messages.h"
#include "service/protocol/transfer_messages.h"
#include "service/protocol/transmit_messages.h"

#include <cstdint>
#include <memory>
#include <string>

namespace quorvex {

using transaction_ptr = std::shared_ptr<transaction_interface>;
using transport_ptr = std::shared_ptr<transport_client>;

constexpr int kDirectSends = 10;       // reliable-UDP sends per packet of a direct request
constexpr int kQueueQuerySends = 1;    // the call-queue query is sent once

// The three roads.
void send_pending(const transaction_ptr& t, const std::shared_ptr<SIPCCMessage>& m, uint32_t ip, uint16_t port);
void send_through(const transaction_ptr& t, const std::shared_ptr<SIPCCMessage>& m, uint32_t ip, uint16_t port);
void send_direct(const transport_ptr& c, const std::shared_ptr<SIPCCMessage>& m, uint32_t ip, uint16_t port,
                 int max_sends = kDirectSends);

// Area-code server.
void send_area_query(uint32_t ip, uint16_t port, const transaction_ptr& t, const std::string& strPhoneNum,
                     const std::string& strInvokeId, int32_t iOperationType, const std::string& managerid,
                     const std::string& deptName, const std::string& agentName);

// Agent-state requests to the ACD, answered by its state confirmation.
void send_agent_query_state(uint32_t ip, uint16_t port, const transaction_ptr& t, const std::string& agentID,
                            int32_t agentState, int32_t pstn_call, int32_t inner_call, int32_t parkReasonID,
                            const std::string& parkReason);
void request_agent_state(uint32_t ip, uint16_t port, const transaction_ptr& t, const std::string& agentID,
                         int32_t agentState, bool pstn);
void request_park_state(uint32_t ip, uint16_t port, const transaction_ptr& t, const std::string& agentID,
                        int32_t parkReasonID, const std::string& parkReason);
void request_conference_host_state(uint32_t ip, uint16_t port, const transaction_ptr& t,
                                   const std::string& agentID, bool pstn);

// Gateway manager: every field of the record.
void send_query_gw(uint32_t ip, uint16_t port, const transaction_ptr& t, const SIPCCMsg_Client_QueryGW& fields);

// Outside and agent dials (user-state server or the chosen address).
void send_agent_make_call(uint32_t ip, uint16_t port, const transaction_ptr& t,
                          const SIPCCMsg_Client_AgentMakeCall& fields);
void send_agent_make_call2(uint32_t ip, uint16_t port, const transaction_ptr& t,
                           const SIPCCMsg_Client_AgentMakeCall2& fields);

// Data-trans relay.
void send_data_trans_start(uint32_t ip, uint16_t port, const transaction_ptr& t, const std::string& agentId,
                           uint32_t gwLineIp, uint16_t gwLinePort);
void send_data_trans_stop(uint32_t ip, uint16_t port, const transport_ptr& c, int32_t channelIndex);

// Text-chat server.
void send_login_to_text(uint32_t ip, uint16_t port, const transaction_ptr& t, const std::string& UserName);
void send_login_to_text_nowait(uint32_t ip, uint16_t port, const transport_ptr& c, const std::string& UserName);
void send_text_chat(uint32_t ip, uint16_t port, const transport_ptr& c, const std::string& Sender,
                    const std::string& Receiver, const std::string& ChatWords);
void send_logout_from_text(uint32_t ip, uint16_t port, const transport_ptr& c, const std::string& UserName);

// Hang-up, hold and transfer.
void send_agent_hangup_call(uint32_t ip, uint16_t port, const transaction_ptr& t, const std::string& agentID,
                            const std::string& theOtherParty, int32_t agentJoinType, bool bAgentAssigned,
                            const std::string& callID);
void send_agent_hold_call(uint32_t ip, uint16_t port, const transaction_ptr& t, const std::string& ManagerID,
                          const std::string& heldParty);
void send_agent_unhold_call(uint32_t ip, uint16_t port, const transaction_ptr& t, const std::string& heldParty);
void send_before_transfer(uint32_t ip, uint16_t port, const transaction_ptr& t, int32_t otherPartyType,
                          const std::string& theParty, const std::string& presideAgent,
                          const std::string& otherParty);
// otherPartyType, userLineNo, userLineIp, userLinePort, thePartyType, trans, codec, unit, mediaInfo,
// theParty, presideAgent and otherParty of the record.
void send_transfer_call(uint32_t ip, uint16_t port, const transaction_ptr& t,
                        const SIPCCMsg_Client_TransferCall& fields);
void send_transfer_call_to_ivr(uint32_t ip, uint16_t port, const transaction_ptr& t, int32_t otherPartyType,
                               int32_t thePartyType, const std::string& agentUUIData, bool needReturn,
                               bool IsWebPSTNAgent, const std::string& theParty, const std::string& presideAgent,
                               const std::string& otherParty);
void send_trans_ready(uint32_t ip, uint16_t port, const transport_ptr& c, const std::string& presideAgent,
                      const std::string& readyParty);
void send_prepare_transfer(uint32_t ip, uint16_t port, const transport_ptr& c, int32_t otherPartyType,
                           uint32_t AudioIp, uint16_t AudioPort, uint32_t lanIP, int32_t extraValue,
                           const std::string& callID, const std::string& theParty, const std::string& otherParty);

// Peer agents.
void send_agent_test_net(uint32_t ip, uint16_t port, const transaction_ptr& t, const std::string& OppName);
void send_agent_test_net_conf(uint32_t ip, uint16_t port, const transport_ptr& c, const std::string& OppName);
void send_lan_port_apprize(uint32_t ip, uint16_t port, const transport_ptr& c, uint16_t lanAudioPort,
                           uint16_t lanTextPort);
void send_monit_request(uint32_t ip, uint16_t port, const transaction_ptr& t, uint32_t listen_ip,
                        uint16_t listen_port, const std::string& agentName, const std::string& agentName_Src,
                        const std::string& agentName_Dest);
// bAllow, agentName_Src, agentName_Dest, bSucc, CallId, firstLineNo, srcAsd, gatewayWanI, gatewayLanIp,
// earTalkIp and earTalkPort of the record.
void send_monit_request_conf(uint32_t ip, uint16_t port, const transport_ptr& c,
                             const SIPCCMsg_Client_MonitRequestConf& fields);
void send_stop_monit(uint32_t ip, uint16_t port, const transport_ptr& c, const std::string& agentName,
                     const std::string& agentName_Src, const std::string& agentName_Dest,
                     const std::string& trunkDn);

// Record server.
void send_record_query_port(uint32_t ip, uint16_t port, const transport_ptr& c, const std::string& strInvokeID,
                            int32_t nSeq, const std::string& strPresideAgentAccount,
                            const MediaInfoList& mediaDescription);
// Every field of the record up to and with RecordMode and the integer after it.
void send_record_start(uint32_t ip, uint16_t port, const transport_ptr& c,
                       const SIPCCMsg_Record_AgentRecordStart& fields);
void send_record_stop(uint32_t ip, uint16_t port, const transport_ptr& c, const std::string& strInvokeID,
                      int32_t nSeq, const std::string& stopTime, const std::string& strPresideAgentAccount);

// Media set-up.
void send_media_request(uint32_t ip, uint16_t port, const transaction_ptr& t, int32_t mediaType, int32_t seq,
                        const std::string& callID, const std::string& targetName, const std::string& text,
                        uint32_t media_ip, uint16_t media_port);
// transData, callID, nSeq, cIsAgentRecord, ulRecServerIP, nRecServerPort, strPresideAgentAccount,
// strCodec, bOldFormat, PackedSize and audioStreamDescription of the record.
void send_transmit_request(uint32_t ip, uint16_t port, const transaction_ptr& t,
                           const SIPCCMsg_Trans_TransmitRequest& fields);
void send_transmit_stop_request(uint32_t ip, uint16_t port, const transport_ptr& c, const std::string& callID);

// Data center: extension look-up and caller-number bookkeeping.
void send_ext_no_info(uint32_t ip, uint16_t port, const transaction_ptr& t, const std::string& invokeID,
                      const std::string& managerID, const std::string& extNo, const std::string& corpName,
                      const std::string& manageConnectNo);
void send_reload_corp_info(uint32_t ip, uint16_t port, const transaction_ptr& t, const std::string& managerID,
                           const std::string& corpName);
void send_check_and_count_for_dail(uint32_t ip, uint16_t port, const transaction_ptr& t,
                                   const std::string& managerID, const std::string& agentID,
                                   const std::string& callerNum, uint8_t flag, const std::string& deptName);
void send_dail_result(uint32_t ip, uint16_t port, const transaction_ptr& t, const std::string& managerID,
                      const std::string& agentID, const std::string& callerNum, bool isEstablished);
// The same, straight through the transport: a dial reports its result after its transaction ended.
void send_dail_result(uint32_t ip, uint16_t port, const transport_ptr& c, const std::string& managerID,
                      const std::string& agentID, const std::string& callerNum, bool isEstablished);
void send_calling_num_release(uint32_t ip, uint16_t port, const transaction_ptr& t, const std::string& managerID,
                              const std::string& agentID, const std::string& callerNum);

// ACD queries.
void send_is_agent_login(uint32_t ip, uint16_t port, const transaction_ptr& t, const std::string& agentID,
                         int32_t invokeType, const std::string& invokeId, const std::string& connectPhoneNo,
                         const std::string& handleId);
void send_get_depart_agent_info(uint32_t ip, uint16_t port, const transport_ptr& c, int32_t getMode,
                                const std::string& invokeID, const std::string& corporationName,
                                const std::string& theDepartment);
void send_get_talking_agent(uint32_t ip, uint16_t port, const transport_ptr& c, const std::string& Group,
                            const std::string& invokeID);
void send_get_calling_queue_info(uint32_t ip, uint16_t port, const transport_ptr& c,
                                 const std::string& theDepartment, const std::string& userName);

// Conferences.
void send_conference_start(uint32_t ip, uint16_t port, const transaction_ptr& t, const std::string& firstName,
                           const std::string& firstLineNo, const std::string& thirdName, int32_t conferenceType,
                           const std::string& managerid, const MediaInfoList& media);
void send_conference_end(uint32_t ip, uint16_t port, const transport_ptr& c, const std::string& firstName,
                         const std::string& firstLineNo, const std::string& thirdName, int32_t conferenceType,
                         const std::string& managerid);

// Answering a delivered call.
// lanIp, agentExtNo, nickName, mediaInfo, talkType, recordMode, agentID and theOtherParty of the record.
void send_agent_call_received(uint32_t ip, uint16_t port, const transport_ptr& c,
                              const SIPCCMsg_Client_AgentCallReceived& fields);
// callId, managerId, corpName, extPhoneNo, recordFilePath, RecordMode, the3rd_media_valid,
// the3rd_media_address, the3rd_media_port, extraText1, talkType, agentID and theOtherParty.
void send_agent_answer_call(uint32_t ip, uint16_t port, const transaction_ptr& t,
                            const SIPCCMsg_Client_AgentAnswerCall& fields);

// Dial through the agent's bound phone: every field of the record, NeedReturnClient as 0 or 1.
void send_web_pstn_dial(uint32_t ip, uint16_t port, const transport_ptr& c, const SIPCCMsg_Client_WebPSTNDial& fields);

// The versions of the installed program files, then the caller's three texts.
void send_query_now_version(uint32_t ip, uint16_t port, const transaction_ptr& t, const std::string& text1,
                            const std::string& text2, const std::string& text3);

// text1 "%^#" text2 "%^#" text3 "%^#" number.
std::string join_key_fields(const std::string& text1, const std::string& text2, const std::string& text3,
                            int32_t number);

}  // namespace quorvex
