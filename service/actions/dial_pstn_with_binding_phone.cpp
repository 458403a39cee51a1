/*
 * Places an outside call by sending the agent's phone number and the customer's to the gateway
 * manager, with no audio stream opened here. If an area lookup is needed, start asks the area
 * server, then come the gateway query and the agent state request; without a lookup it goes
 * straight to the state request. When the Dialing state is confirmed, place_call builds the call
 * and sends the dial order. Two established messages, or one report of Talking, finish it.
 * waiting_ holds the one reply expected at the moment, so each request replaces the previous one.
 */
#include "service/actions/dial_pstn_with_binding_phone.h"

#include "service/actions/dial_pstn.h"
#include "service/foundation/Logging.h"
#include "service/foundation/ini_file.h"
#include "service/foundation/net_helpers.h"
#include "service/foundation/string_utils.h"
#include "service/protocol/agent_state_messages.h"
#include "service/protocol/dialling_messages.h"
#include "service/protocol/msg_numbers.h"
#include "service/session/agent_states.h"
#include "service/session/decode_message.h"
#include "service/session/requests.h"
#include "service/session/server_ports.h"

#include <arpa/inet.h>

#include <utility>

namespace quorvex {

dial_pstn_with_binding_phone::dial_pstn_with_binding_phone(action_user* user, agent* owner, conf* config,
                                                           std::shared_ptr<transport_client> transport,
                                                           const std::string& dialled)
    : action(user, owner, kName, std::move(transport)), configuration(config), number(dialled)
{
    // Tested on the dialled text, before a trunk prefix is put on number below.
    is_mobile = is_mobile_number(dialled);
    owner->sms_sender.sms_callee_id = dialled;
    owner->sms_sender.sms_direction = "2";
    dial_setting& setting = configuration->dialSetting;
    // The default group is chosen before the strings are read, since a previous dial may have left
    // another group selected.
    setting.current_group = setting.default_group;
    const std::string code = setting.get_string("trunkAccessCode");
    if (!code.empty()) {
        if (number.find(':') != std::string::npos) {
            LOG_INFO << "坐席输入时手动指定的t8,t9，就按没有trunksGroups的处理";
        } else {
            number = "t" + code + ":" + dialled;
        }
    }
    caller_number = dial_setting::random_number(false, setting.get_string("callerNumbersActive"));
    ini_file ini;
    mobile_area_lookup = ini.get_bool("OutDialMode", "OutDialMobileGetAreaCode");
    configured_head = ini.get_string("OutDialMode", is_mobile ? "OutDialHead1" : "OutDialHead2");
    // configured_head keeps the ini value apart, because area_text uses it alone for a number
    // without trunk prefix, while query_gateway uses head with its login fallback.
    head = configured_head.empty() ? configuration->loginSucc.outdialPrefixNo : configured_head;
}

const message_map* dial_pstn_with_binding_phone::get_message_map() const
{
    using self = dial_pstn_with_binding_phone;
    // A reply that is awaited through waiting_ needs its own check in on_message besides its row
    // here.
    static const message_map_row rows[] = {
        map_row(Class_ACD, Type_ACD_AgentQueryStateConf, &self::on_agent_query_state_conf),
        map_row(Class_AreaCode, Type_AreaCode_AreaAnswer, &self::on_area_answer),
        map_row(Class_Gateway, Type_Gateway_WebPSTNDialConf, &self::on_web_pstn_dial_conf),
        map_row(Class_ACD, Type_ACD_CallEstablished, &self::on_call_established),
        map_row(Class_ACD, Type_ACD_RecInfo2Client, &self::on_rec_info),
        map_row(Class_ACD, Type_ACD_CallReleased, &self::on_call_released),
        map_row(Class_ACD, Type_ACD_SetClientAgentState, &self::on_set_client_agent_state),
        map_row(Class_Gateway, Type_Gateway_QueryGWConf, &self::on_query_gw_conf),
        map_end(),
    };
    static const message_map map = {&ipccmsg_target::root_map, rows};
    return &map;
}

// Replies come only from the server asked, and only while this dial waits for them: anything else
// is dropped before it can clear a pending request.
bool dial_pstn_with_binding_phone::on_message(const std::shared_ptr<transport_client>& transport, int32_t msg_class,
                                              int32_t msg_type, const char* data, int32_t length, uint32_t ip,
                                              uint16_t port)
{
    const conf& c = *configuration;
    bool sender_ok = true;
    bool awaited = true;
    if (msg_class == Class_ACD) {
        sender_ok = is_from(acd_server(c), ip, port);
        // Other messages of this class, such as an established or released call, come unasked, so
        // for them just the sender is checked.
        if (msg_type == Type_ACD_AgentQueryStateConf) awaited = waiting_ == wait::state;
    } else if (msg_class == Class_AreaCode && msg_type == Type_AreaCode_AreaAnswer) {
        sender_ok = is_from(area_code_server(c), ip, port);
        awaited = waiting_ == wait::area;
    } else if (msg_class == Class_Gateway) {
        sender_ok = is_from(gateway_manager_server(c), ip, port);
        if (msg_type == Type_Gateway_QueryGWConf) awaited = waiting_ == wait::gateway;
    }
    if (!sender_ok || !awaited) {
        LOG_INFO << name() << ": reply not from the server asked or not awaited, dropped, " << msg_class << "/"
                 << msg_type << " from " << ip_to_string(ip);
        return true;
    }
    return action::on_message(transport, msg_class, msg_type, data, length, ip, port);
}

std::string dial_pstn_with_binding_phone::first_group() const
{
    return configuration->departments.empty() ? std::string() : configuration->departments.front();
}

void dial_pstn_with_binding_phone::start()
{
    set_timeout(kTimeoutMs);
    kind_ = owner()->agent_state;
    const SIPCCMsg_Login_NotifyAgentLoginConf& notice = configuration->notifyAgentLoginConf;
    const server_endpoint area = area_code_server(*configuration);
    // Without an area server, or without a reason to ask it, the gateway query is skipped too.
    // gw_reply then stays empty, and on_agent_query_state_conf dials number as the constructor
    // left it.
    if (area.ip == 0 || !(mobile_area_lookup || notice.TGRouteType == 1 || notice.iHaveBlackList_Callout == 1)) {
        request_state(Dialing, 1);
        return;
    }
    int32_t operation = 0;
    // The operation is 0 without the blacklist flag, 1 with that flag alone and 2 when the area is
    // wanted as well.
    if (notice.iHaveBlackList_Callout != 0) operation = mobile_area_lookup || notice.TGRouteType == 1 ? 2 : 1;
    waiting_ = wait::area;
    send_area_query(area.ip, area.port, get_transaction(), area_text(), "", operation,
                    configuration->loginSucc.managerID, first_group(), configuration->agentAccount);
}

std::string dial_pstn_with_binding_phone::area_text() const
{
    const size_t colon = number.find(':');
    // With head 9, t8:555 gives 9|555. Without a prefix the ini head is used, so an empty one
    // gives NULL|555 even if the login supplies a prefix.
    if (colon != std::string::npos && colon >= 1)
        return (head.empty() ? std::string("NULL") : head) + "|" + number.substr(colon + 1);
    return (configured_head.empty() ? std::string("NULL") : configured_head) + "|" + number;
}

// The agent gets this dial's call before the action ends. Until place_call has run, call is empty
// and an empty pointer is passed.
void dial_pstn_with_binding_phone::cancel(any reason)
{
    owner()->set_active_call(call);
    canceled(std::move(reason));
}

void dial_pstn_with_binding_phone::on_timer_expired()
{
    owner()->set_active_call(call);
    timeout();
}

void dial_pstn_with_binding_phone::request_state(int32_t state, int32_t pstn)
{
    const server_endpoint acd = acd_server(*configuration);
    // Set before sending, so that on_message lets the reply through. The callers pass pstn as 1
    // with Dialing and 0 with other states.
    waiting_ = wait::state;
    send_agent_query_state(acd.ip, acd.port, get_transaction(), configuration->agentAccount, state, pstn, 0, 0, "");
}

QUORVEX_HANDLER(dial_pstn_with_binding_phone::on_area_answer)
{
    const auto answer = decoded<SIPCCMsg_AreaAnswer>(data, length);
    if (!answer) return true;
    waiting_ = wait::none;
    if (answer->iDialAuthorize != 0) {
        owner()->notify_system_msg("<LC>STRING_NO_IN_REDlIST</LC>");
        failed();
        return true;
    }
    const area_phone_info info = read_area_phone_info(answer->strPhoneInfo);
    // A field missing from the answer leaves the present value in place.
    match_result = info.match_result.value_or(match_result);
    area_code = info.area_code.value_or(area_code);
    query_gateway();
    return true;
}

void dial_pstn_with_binding_phone::query_gateway()
{
    const conf& c = *configuration;
    SIPCCMsg_Client_QueryGW query = gateway_query(c, number, match_result);
    query.departName = first_group();
    // A trunk prefix must stay in front, so the head is not added to such a number; without one,
    // head 9 turns 555 into 9555.
    if (number.find(':') != std::string::npos || head.empty()) {
        query.calledNo = number;
    } else {
        query.calledNo = head + number;
    }
    query.sPrefix = head;
    query.sAreaCode = area_code;
    query.iUseBackupTG = 0;
    query.TGRouteType = 0;
    query.callerNoForSend = caller_number;
    const server_endpoint manager = gateway_manager_server(c);
    waiting_ = wait::gateway;
    send_query_gw(manager.ip, manager.port, get_transaction(), query);
}

QUORVEX_HANDLER(dial_pstn_with_binding_phone::on_query_gw_conf)
{
    auto reply = decoded<SIPCCMsg_Gateway_QueryGWConf>(data, length);
    if (!reply) return true;
    waiting_ = wait::none;
    gw_reply = std::move(reply);
    // An empty comSymbol means the gateway gave no line. The request for ForeProcess ends the dial
    // indirectly: a reply with that state reaches the default case of on_agent_query_state_conf,
    // which calls failed().
    if (gw_reply->comSymbol.empty()) {
        owner()->notify_system_msg("<LC>STRING_CALL_FAIL</LC>:" + gateway_failure_text(gw_reply->failedCause));
        request_state(ForeProcess, 0);
        return true;
    }
    // Needs the area code from on_area_answer; without it the two areas cannot be compared.
    if (!area_code.empty() && is_mobile_number(gw_reply->newPhoneNo))
        gw_reply->newPhoneNo = dial_pstn::rewrite_mobile(gw_reply->newPhoneNo, gw_reply->gwAreaCode, area_code);
    request_state(Dialing, 1);
    return true;
}

QUORVEX_HANDLER(dial_pstn_with_binding_phone::on_agent_query_state_conf)
{
    const auto reply = decoded<SIPCCMsg_ACD_AgentQueryStateConf>(data, length);
    if (!reply) return true;
    waiting_ = wait::none;
    agent& a = *owner();
    a.set_agent_state(static_cast<uint32_t>(reply->agentState));
    switch (reply->agentState) {
    // This answers the request made at the first established message; the dial is already placed
    // and goes on.
    case Talking:
        break;
    case Dialing: {
        const std::string info = reply->additionalInfo.value_or("");
        a.notify_event_agent_out_dial_conf(info);
        // The gateway's number is preferred; number is used when no gateway was asked or it
        // returned none.
        const std::string dial_number = gw_reply && !gw_reply->newPhoneNo.empty() ? gw_reply->newPhoneNo : number;
        place_call(dial_number, reply->callTransID);
        break;
    }
    // ForeProcess after a gateway refusal and Waiting after a release end up here, as does another
    // state given instead of Dialing.
    default:
        failed();
        break;
    }
    return true;
}

// Builds the call before the dial order goes out, because on_call_established, on_call_released
// and on_set_client_agent_state do nothing for a voice call while call is empty. Both parties
// carry the same call_trans_id and are later found by party id.
void dial_pstn_with_binding_phone::place_call(const std::string& dial_number, const std::string& call_trans_id)
{
    const conf& c = *configuration;
    call = std::make_shared<local_call>();
    call->local = c.agentAccount;
    call->remote = dial_number;
    call->call_id = call_trans_id;
    call->call_trans_id = call_trans_id;
    call->call_type = WEB_PSTN_CALL;
    call->calling = c.agentAccount;
    call->called = dial_number;
    for (const auto& [party, type] : {std::pair<std::string, int32_t>{c.agentAccount, CallParty_Agent},
                                      std::pair<std::string, int32_t>{dial_number, CallParty_VoiceGateWay}}) {
        connection con;
        con.call_key = call_trans_id;
        con.party_id = party;
        con.device.id = party;
        con.device.type = type;
        con.role = 1;
        call->connections.push_back(con);
    }
    owner()->notify_system_msg("<LC>STRING_CALLING</LC>");
    SIPCCMsg_Client_WebPSTNDial dial;
    dial.agentID = c.agentAccount;
    dial.corpName = c.corpName;
    dial.agentPhoneNo = c.loginSucc.agentPhoneNo;
    dial.userPhoneNo = dial_number;
    dial.deptName = first_group();
    dial.managerDialNo = caller_number;
    dial.CallTransID = call_trans_id;
    dial.managerId = c.loginSucc.managerID;
    dial.xnum = c.notifyAgentLoginConf.xnum;
    dial.NeedReturnClient = 0;
    dial.recordMode = static_cast<int8_t>(c.loginSucc.recModel);
    const server_endpoint manager = gateway_manager_server(c);
    send_web_pstn_dial(manager.ip, manager.port, get_transaction()->get_transport(), dial);
}

QUORVEX_HANDLER(dial_pstn_with_binding_phone::on_web_pstn_dial_conf)
{
    if (!decoded<SIPCCMsg_Gateway_WebPSTNDialConf>(data, length)) return true;
    owner()->set_agent_state(Dialing);
    return true;
}

// Counts the voice messages. The first is taken as the agent's side and asks for Talking, the
// second as the customer's side and finishes the dial; a third fails it. The other party's name is
// stored on the matching connection.
QUORVEX_HANDLER(dial_pstn_with_binding_phone::on_call_established)
{
    const auto message = decoded<SIPCCMsg_ACD_CallEstablished>(data, length);
    if (!message) return true;
    if (message->talkType != 0) {
        LOG_INFO << "非语音，忽略掉该信令";
        return true;
    }
    if (!call) return true;
    agent& a = *owner();
    const std::string other = message->theOtherParty.value_or("");
    if (established_count == 0) {
        established_count = 1;
        request_state(Talking, 0);
        if (connection* me = call->find_connection(call->local)) me->device.name = other;
        return true;
    }
    if (established_count == 1) {
        established_count = 2;
        if (connection* customer = call->find_connection(call->remote)) customer->device.name = other;
        // The agent must hold the call before finished() ends this action.
        a.set_active_call(call);
        a.notify_system_msg("<LC>STRING_AND</LC> " +
                            mask_phone_number(number, configuration->loginSucc.bHidePhone != 0) +
                            " <LC>STRING_S_CALL</LC>");
        finished();
        return true;
    }
    failed();
    return true;
}

// Decodes the message and drops the result, so recording info changes nothing in this dial.
QUORVEX_HANDLER(dial_pstn_with_binding_phone::on_rec_info)
{
    decoded<SIPCCMsg_ACD_RecInfo2Client>(data, length);
    return true;
}

QUORVEX_HANDLER(dial_pstn_with_binding_phone::on_call_released)
{
    const auto release = decoded<SIPCCMsg_ACD_CallReleased>(data, length);
    if (!release) return true;
    if (release->talkType == 1 || release->talkType == 2) {
        LOG_INFO << "text talk ended: " << release->chatTalkKey;
        return true;
    }
    // Either party's release ends the call. Once call is empty, late established messages and
    // state reports are ignored, and a reply of Waiting takes the dial to failed().
    if (call && call->find_connection(release->releasedParty.value_or("")) != nullptr) {
        call.reset();
        owner()->reset_call();
        request_state(Waiting, 0);
        return true;
    }
    LOG_INFO << "非当前通话消息，忽略";
    return true;
}

QUORVEX_HANDLER(dial_pstn_with_binding_phone::on_set_client_agent_state)
{
    const auto report = decoded<SIPCCMsg_ACD_SetClientAgentState>(data, length);
    if (!report || !call) return true;
    agent& a = *owner();
    switch (report->agentState) {
    // In these states the agent is no longer dialling, so the dial fails.
    case Waiting:
    case Parking:
    case BackProcess:
        a.notify_system_msg("外呼失败");
        a.set_agent_state(static_cast<uint32_t>(report->agentState));
        failed();
        break;
    // A reported Talking finishes the dial even if fewer than two established messages came, so
    // the line names are taken from the report here.
    case Talking:
        if (connection* me = call->find_connection(call->local)) me->device.name = report->gwAgentLine;
        if (connection* customer = call->find_connection(call->remote)) customer->device.name = report->gwUserLine;
        a.set_active_call(call);
        a.set_agent_state(Talking);
        finished();
        break;
    default:
        break;
    }
    return true;
}

}  // namespace quorvex
