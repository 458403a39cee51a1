/*
 * Places an outgoing call from the agent to a colleague or client, alone or beside a held call,
 * and sees it through to conversation. State confirmations drive it: an idle state leads to
 * Dialing, a dialling state sends the call and asks for a recording port, and the established call
 * leads to Talking or TalkUnderHold, whose confirmation opens the media. own_call is the new call
 * and held_call the one on hold, and holding selects between the two sets of states. Media and
 * state can become ready in either order, so the steps meet in advance(), which finishes once both
 * are there or fails the dial after a refusal.
 */
#include "service/actions/dial_agent.h"

#include "service/actions/call_media.h"
#include "service/actions/call_senders.h"
#include "service/actions/resource_guards.h"
#include "service/foundation/Logging.h"
#include "service/foundation/net_helpers.h"
#include "service/foundation/time_texts.h"
#include "service/media/audio_stream.h"
#include "service/media/play_sound.h"
#include "service/protocol/agent_state_messages.h"
#include "service/protocol/dialling_messages.h"
#include "service/protocol/gateway_messages.h"
#include "service/protocol/message_dump.h"
#include "service/protocol/msg_numbers.h"
#include "service/protocol/recording_messages.h"
#include "service/protocol/route_select_messages.h"
#include "service/session/agent_states.h"
#include "service/session/decode_message.h"
#include "service/session/requests.h"

#include <arpa/inet.h>

#include <algorithm>
#include <utility>

namespace quorvex {
namespace {

constexpr int32_t kTollRefused = 11;
constexpr int16_t kInfoRefused = 26;
constexpr int16_t kInfoQueueing = 21;
constexpr int32_t kCallingNoLogin = 4;
constexpr int32_t kCallingBusy = 5;
constexpr int32_t kCallingQueuing = 6;
constexpr int32_t kCallingRinging = 7;
constexpr int32_t kCallingNoDepartment = 8;
constexpr int32_t kRoleSetUp = 1;
// Takes the place of the held call's direction kind in calledNum when the dial starts without a
// held call.
constexpr int32_t kNoHeldCallDirection = 3;
constexpr const char* kVersion = "1.0.8";
// The constructor cuts three characters off the target, so a prefix added here must have that
// length. The match is exact: "Cc:" is not recognised.
constexpr const char* kClientPrefixes[] = {"cc:", "CC:"};

}  // namespace

dial_agent::dial_agent(action_user* user, agent* owner, conf* config, std::string name, int32_t kind,
                       std::shared_ptr<transport_client> transport, std::string dialled)
    : action(user, owner, std::move(name), std::move(transport)),
      make_stream(make_audio_stream_rtp),
      configuration(config),
      target(std::move(dialled)),
      target_kind(kind)
{
    // "cc:1005" becomes target 1005 with client_target set. The loop stops at the first match, so
    // one prefix at most is removed.
    for (const char* prefix : kClientPrefixes) {
        if (target.rfind(prefix, 0) != 0) continue;
        target.erase(0, 3);
        client_target = true;
        LOG_INFO << "Call CClient ,target = " << target;
        break;
    }
    // The parameter called name hides the method and has already been moved from, hence this->.
    LOG_TRACE << this->name() << " created, called_number:" << target;
    // Taken once, at construction. It changes later when the held party hangs up, and from then on
    // the dial asks for the states of a plain call.
    holding = owner->agent_state == Holding;
    if (holding) held_call = owner->get_held_call();
    record_server_ip = configuration->agentRecServerIP;
    params.agent_id = configuration->agentAccount;
    params.cod = find_codec_descriptor("ILBC");
    params.rtp = false;
    params.redundancy = false;
    params.send_heart_beat = false;
}

// The body runs before the members are destroyed, so the transaction stops while the calls and
// parameters still exist.
dial_agent::~dial_agent() { stop_transaction(); }

const message_map* dial_agent::get_message_map() const
{
    static const message_map_row rows[] = {
        map_row(Class_ACD, Type_ACD_AgentQueryStateConf, &dial_agent::on_agent_query_state_conf),
        map_row(Class_ACD, Type_ACD_AgentMakeCallConf, &dial_agent::on_agent_make_call_conf),
        map_row(Class_AgentRecord, Type_Record_AgentRecordQueryPortConf, &dial_agent::on_record_query_port_conf),
        map_row(Class_ACD, Type_ACD_CallArriveToAgent, &dial_agent::on_call_arrive_to_agent),
        map_row(Class_Client, Type_Client_AgentTestNetConf, &dial_agent::on_agent_test_net_conf),
        map_row(Class_Client, Type_Client_LanPortApprize, &dial_agent::on_lan_port_apprize),
        map_row(Class_Transmit, Type_Trans_TransmitRequestConf, &dial_agent::on_transmit_request_conf),
        map_row(Class_ACD, Type_ACD_CallEstablished, &dial_agent::on_call_established),
        map_row(Class_ACD, Type_ACD_CallReleased, &dial_agent::on_call_released),
        map_row(Class_RouteSelect, Type_RouteSelect_RouteSelectConf, &dial_agent::on_route_select_conf),
        map_row(Class_RouteSelect, Type_RouteSelect_RouteRequestConf, &dial_agent::on_route_request_conf),
        map_row(Class_RouteSelect, Type_RouteSelect_RouteStopConf, &dial_agent::on_route_stop_conf),
        map_end(),
    };
    static const message_map map = {&ipccmsg_target::root_map, rows};
    return &map;
}

bool dial_agent::expected_sender(int32_t msg_class, int32_t msg_type, uint32_t ip, uint16_t port) const
{
    // Senders fall into three groups: the network test and LAN port messages must come from the
    // announced peer, the recording port from the record server, and the rest from the call server
    // for that message.
    if (msg_class == Class_Client && (msg_type == Type_Client_AgentTestNetConf || msg_type == Type_Client_LanPortApprize))
        return from_announced_peer(ip, port);
    if (msg_class == Class_AgentRecord && msg_type == Type_Record_AgentRecordQueryPortConf)
        return is_from(record_server(*configuration), ip, port);
    return from_call_server(*configuration, msg_class, msg_type, ip, port);
}

// A reply from any sender but the one asked is dropped before it can clear a pending request.
bool dial_agent::on_message(const std::shared_ptr<transport_client>& transport, int32_t msg_class, int32_t msg_type,
                            const char* data, int32_t length, uint32_t ip, uint16_t port)
{
    // Both checks are evaluated as arguments, so awaited() may decode the body even when the
    // sender is wrong. Returning true ends the handling of a dropped message here.
    if (drop_unexpected_reply(expected_sender(msg_class, msg_type, ip, port), awaited(msg_class, msg_type, data, length),
                              msg_class, msg_type, ip, port))
        return true;
    return action::on_message(transport, msg_class, msg_type, data, length, ip, port);
}

// Narrows down ACD replies; those of other classes are judged by their sender alone. A body that
// cannot be decoded counts as awaited, and the handler then ignores it.
bool dial_agent::awaited(int32_t msg_class, int32_t msg_type, const char* data, int32_t length) const
{
    if (msg_class != Class_ACD) return true;
    switch (msg_type) {
    case Type_ACD_AgentQueryStateConf: {
        if (waiting_ != wait::state) return false;
        // A state taken before and not the one asked for is a late repeat.
        const auto reply = decoded<SIPCCMsg_ACD_AgentQueryStateConf>(data, length);
        // Once ForeProcess has been taken and Dialing asked for, a second ForeProcess is refused,
        // but a state not yet seen is still let through.
        return !reply || reply->agentState == requested_state_ ||
               std::find(taken_states_.begin(), taken_states_.end(), reply->agentState) == taken_states_.end();
    }
    case Type_ACD_AgentMakeCallConf:
        // Can be accepted several times, for example first as queueing and then as ringing, until
        // the call is established.
        return own_call != nullptr && !established_;
    case Type_ACD_CallArriveToAgent: {
        const auto arrival = decoded<SIPCCMsg_ACD_CallArriveToAgent>(data, length);
        return !arrival || (own_call && arrival->callID == own_call->call_id);
    }
    case Type_ACD_CallEstablished: {
        const auto reply = decoded<SIPCCMsg_ACD_CallEstablished>(data, length);
        // An empty callID is taken as this call's. established_ makes a repeated report drop out,
        // which keeps recording and the talk state from being requested twice.
        return !reply || (own_call && !established_ && (reply->callID.empty() || reply->callID == own_call->call_id));
    }
    default:
        return true;
    }
}

void dial_agent::start()
{
    set_timeout(kTimeoutMs);
    // Checked before a request is sent, so a refused dial leaves the agent's state as it was.
    if (configuration->loginSucc.extraValue3 == kTollRefused) {
        owner()->notify_event_user_login_info(kInfoRefused, "");
        failed();
        return;
    }
    // An agent already in ForeProcess or with a call on hold goes straight to the dialling state.
    // Any other agent asks for ForeProcess first, and its confirmation then asks for Dialing.
    if (holding || owner()->agent_state == ForeProcess) {
        query_agent_state(holding ? DialUnderHold : Dialing, true);
        return;
    }
    query_agent_state(ForeProcess, false);
}

void dial_agent::cancel(any reason)
{
    // The queue or ring-back sound may still be playing when the dial is given up.
    play_sound(kSoundStop);
    canceled(std::move(reason));
}

void dial_agent::on_timer_expired()
{
    play_sound(kSoundStop);
    timeout();
}

bool dial_agent::on_request_timeout(const std::shared_ptr<ext_ipcc_message>& request, const std::shared_ptr<ext_timer>&)
{
    switch (request->request_type) {
    case Type_Trans_TransmitRequest:
    case Type_RouteSelect_RouteSelect:
    case Type_RouteSelect_RouteRequest:
        // A missing answer to these requests does not end the dial: the media counts as ready, and
        // advance() finishes if the agent is already talking.
        media_ready = true;
        advance();
        return true;
    case Type_Client_AgentTestNet:
        // Without an answer from the direct network test, the media is tried through a relay
        // instead.
        try_relay();
        return true;
    default:
        owner()->on_key_server_request_timeout(request);
        end_if_request_timed_out(request);
        return false;
    }
}

// An inner call asks its states as a dial between agents; the first step (6) as a plain change.
void dial_agent::query_agent_state(int32_t state, bool inner_call)
{
    const server_endpoint acd = acd_server(*configuration);
    // Both fields are set before sending because awaited() compares the reply with them.
    waiting_ = wait::state;
    requested_state_ = state;
    if (inner_call) {
        request_agent_state(acd.ip, acd.port, get_transaction(), configuration->agentAccount, state, false);
    } else {
        send_agent_query_state(acd.ip, acd.port, get_transaction(), configuration->agentAccount, state, 0, 0, -1, "");
    }
}

QUORVEX_HANDLER(dial_agent::on_agent_query_state_conf)
{
    const auto reply = decoded<SIPCCMsg_ACD_AgentQueryStateConf>(data, length);
    if (!reply) return true;
    LOG_TRACE << message_to_string(*reply);
    // Cleared before the switch, since a case may ask for the next state and set it again.
    waiting_ = wait::none;
    taken_states_.push_back(reply->agentState);
    agent& a = *owner();
    // Must be read before set_agent_state() overwrites it; the Dialing case below needs the state
    // the agent came from.
    const int32_t previous = static_cast<int32_t>(a.agent_state);
    a.set_agent_state(static_cast<uint32_t>(reply->agentState));
    switch (reply->agentState) {
    case ForeProcess:
    case BackProcess:
    case Holding:
        // After a refusal, an idle state ends the dial; otherwise it is the step before Dialing.
        if (refused) {
            play_sound(kSoundStop);
            failed();
        } else {
            query_agent_state(Dialing, true);
        }
        break;
    case Dialing:
    case DialUnderHold:
        a.notify_event_agent_out_dial_conf(reply->additionalInfo.value_or(""));
        // The held party hung up while this dial waited: it goes on as a plain dial.
        if (previous == DialUnderHold && reply->agentState == Dialing) break;
        // The call is sent once: a further dialling confirmation finds own_call set and stops
        // here.
        if (own_call) break;
        // The confirmation's additionalInfo serves as the new call's ID and is empty when the
        // reply has none. request_recording() must follow, as it writes to the own_call made here.
        make_call(reply->additionalInfo.value_or(""), reply->callTransID);
        request_recording();
        break;
    case TalkUnderHold:
        prepare_transfer();
        connected();
        break;
    case Talking:
        connected();
        break;
    default:
        break;
    }
    return true;
}

// Fills the local record and the request from the same call ID, so later arrivals, releases and
// confirmations can be matched to own_call.
void dial_agent::make_call(const std::string& call_id, const std::string& call_trans_id)
{
    const conf& c = *configuration;
    const std::string& me = c.agentAccount;
    own_call = std::make_shared<local_call>();
    own_call->local = me;
    own_call->call_id = call_id;
    own_call->call_trans_id = call_trans_id;
    own_call->call_type = AGENT_CALL;
    own_call->direction = 1;
    own_call->calling = me;
    own_call->called = target;
    own_call->remote = target;
    own_call->client_target = client_target;

    // Both ends carry the call ID as their key. on_call_released() looks a party up in this list,
    // so a release naming either end is recognised.
    own_call->connections = {
        make_connection(call_id, me, client_target ? CallParty_CClient : CallParty_Agent, kRoleSetUp),
        make_connection(call_id, target, target_kind, kRoleSetUp)};
    // Dialling 1005 as call c42 gives "out_1005_c42".
    params.rec_file_base_name = "out_" + target + "_" + call_id;

    SIPCCMsg_Client_AgentMakeCall request;
    // With a call on hold, one transport and the codec already in params are offered; a plain dial
    // offers two transports and four codecs.
    if (holding) {
        request.mediaInfo.Add("p", "udp/rtp");
        request.mediaInfo.Add("c", std::string(params.cod.name));
    } else {
        for (const char* transport : {"udp/rtp", "udp"}) request.mediaInfo.Add("p", transport);
        for (const char* codec : {"ISAC", "ILBC", "G729", "G711"}) request.mediaInfo.Add("c", codec);
    }
    request.targetType = target_kind;
    request.callerNoForSend = dial_setting::random_number(false, c.dialSetting.get_string("callerNumbersActive"));
    request.curVersion = kVersion;
    request.userLineIp = c.lastCallUserAudioIp;
    request.originalData = held_call_summary();
    request.comSymbol = held_call ? held_call->get_value(call_key::kComSymbol) : std::string();
    request.managerId = c.loginSucc.managerID;
    request.callID = call_id;
    request.agentID = me;
    // With a held call these key fields describe that call, not the new one, so the other side
    // sees who is on hold. A plain dial sends this agent, the target and 3.
    request.targetPosition = target;
    request.calledNum = held_call ? join_key_fields(held_call->calling, held_call->called, "", held_call->get_direction_kind())
                                  : join_key_fields(me, target, "", kNoHeldCallDirection);
    request.corporationName = c.corpName;
    request.departmentID = c.loginSucc.departmentID;
    // A client target is dialled through the area code server, a colleague through the ACD.
    const server_endpoint to = client_target ? area_code_server(c) : acd_server(c);
    send_agent_make_call(to.ip, to.port, get_transaction(), request);
}

// Names the outside party whichever way the held call went: call c7 with 5550100, held by agent
// 7001, gives "OutDial,c7,5550100,7001" if dialled and "CallPhone,c7,5550100,7001" if received.
// Empty without a held call.
std::string dial_agent::held_call_summary() const
{
    if (!held_call) return std::string();
    const bool out_dial = held_call->direction != 0;
    return std::string(out_dial ? "OutDial" : "CallPhone") + "," + held_call->call_id + "," +
           (out_dial ? held_call->called : held_call->calling) + "," + configuration->agentAccount;
}

void dial_agent::request_recording()
{
    const conf& c = *configuration;
    // Without a record server address or the login's recording flag no port is asked for, so
    // record_port keeps its value and no recording guard is made.
    if (c.agentRecServerIP == 0 || c.notifyAgentLoginConf.cIsAgentRecord == 0) return;
    int32_t seq = 0;
    // Beside a held call the sequence number is taken from the held call's record; a plain dial
    // starts at 0 and stores that in its own record.
    if (holding && held_call) {
        seq = next_record_seq(*held_call);
    } else {
        own_call->attributes[kRecordSeq] = seq;
    }
    const server_endpoint recorder = record_server(c);
    // The guard sits in the call's attributes, which ties its life to the call record. It is given
    // the same call ID and sequence number as the port request below.
    own_call->attributes[call_key::kRecordServerRes] =
        std::make_shared<record_guard>(owner()->transport, recorder.ip, recorder.port, own_call->call_id, seq, c.agentAccount);
    MediaInfoList media;
    media.Add("p", params.rtp ? "udp/rtp" : "udp");
    media.Add("c", std::string(params.cod.name));
    send_record_query_port(recorder.ip, recorder.port, owner()->transport, own_call->call_id, seq, c.agentAccount, media);
}

QUORVEX_HANDLER(dial_agent::on_agent_make_call_conf)
{
    const auto reply = decoded<SIPCCMsg_ACD_AgentMakeCallConf>(data, length);
    if (!reply) return true;
    LOG_TRACE << message_to_string(*reply);
    agent& a = *owner();
    switch (reply->callingState) {
    case kCallingNoLogin:
        a.notify_system_msg("<LC>STRING_AGENT_NOLGIN</LC>");
        refused = true;
        // advance() sees refused and fails the dial at once, before own_call is made the agent's
        // active call.
        advance();
        return true;
    case kCallingBusy:
        a.notify_system_msg("<LC>STRING_CALL_BUSY_FAIL</LC>");
        refused = true;
        advance();
        return true;
    case kCallingNoDepartment:
        a.notify_system_msg("<LC>STRING_NO_DEPART</LC>");
        refused = true;
        advance();
        return true;
    case kCallingQueuing:
        // Queueing is not a refusal: the call still becomes active below, and a later confirmation
        // can report ringing.
        play_sound(kSoundQueue);
        a.notify_queue_size(reply->userNumInQueue);
        a.notify_system_msg("[<LC>STRING_QUEUEING</LC>]");
        a.notify_event_user_login_info(kInfoQueueing, "<LC>STRING_CALL_GROUP_FAIL</LC>：[<LC>STRING_QUEUEING</LC>]");
        break;
    case kCallingRinging:
        a.notify_system_msg("<LC>STRING_CALLING</LC>");
        play_sound(kSoundRingBack);
        break;
    default:
        break;
    }
    // own_call is not null here, because awaited() refuses this message without it. A repeated
    // confirmation sets the same call again.
    a.set_active_call(own_call);
    a.notify_event_agent_make_call_conf(static_cast<int16_t>(reply->callingState));
    return true;
}

QUORVEX_HANDLER(dial_agent::on_record_query_port_conf)
{
    const auto reply = decoded<SIPCCMsg_Record_AgentRecordQueryPortConf>(data, length);
    if (!reply) return true;
    LOG_TRACE << message_to_string(*reply);
    // Kept in network order. on_call_established() reads 0 as no port received and then sends no
    // recording start.
    record_port = htons(static_cast<uint16_t>(reply->nPort));
    return true;
}

QUORVEX_HANDLER(dial_agent::on_call_established)
{
    const auto reply = decoded<SIPCCMsg_ACD_CallEstablished>(data, length);
    if (!reply) return true;
    LOG_TRACE << message_to_string(*reply);
    // Returns before established_ is set, so a voice report for the same call is still accepted
    // afterwards.
    if (reply->talkType != 0) {
        LOG_INFO << "非语音，忽略掉该信令";
        return true;
    }
    established_ = true;
    const conf& c = *configuration;
    // Recording starts when it is enabled at login and the recorder's port has already arrived;
    // the talk state is requested either way.
    if (c.notifyAgentLoginConf.cIsAgentRecord != 0 && record_port != 0) {
        SIPCCMsg_Record_AgentRecordStart start;
        start.nSeq = record_sequence(*own_call);
        start.RecordMode = 0;
        start.callType = client_target ? 1 : 0;
        start.strInvokeID = own_call->call_id;
        start.strPresideAgentAccount = c.agentAccount;
        start.strOpTalkingAgentAccount = reply->get_the_other_party();
        start.strStartTime = now_datetime_string();
        start.strRecServerSymbol = c.notifyAgentLoginConf.strRecServerSymbol;
        start.strPresideAgentNickname = c.loginSucc.nickName;
        start.strOpTalkingAgentNickname = reply->nickName;
        start.strManagerid = c.loginSucc.managerID;
        const server_endpoint recorder = record_server(c);
        send_record_start(recorder.ip, recorder.port, owner()->transport, start);
    }
    const server_endpoint acd = acd_server(c);
    waiting_ = wait::state;
    // Decided by holding at this moment: if the held party hung up during the dial, the agent goes
    // to Talking instead of TalkUnderHold.
    requested_state_ = holding ? TalkUnderHold : Talking;
    send_agent_query_state(acd.ip, acd.port, get_transaction(), c.agentAccount, requested_state_, 0, 0, -1, "");
    return true;
}

QUORVEX_HANDLER(dial_agent::on_call_released)
{
    const auto release = decoded<SIPCCMsg_ACD_CallReleased>(data, length);
    if (!release) return true;
    // A release of type 1 or higher belongs to a text chat and must not touch the voice calls.
    if (release->talkType >= 1) {
        owner()->end_chat_talk(release->chatTalkKey);
        return true;
    }
    LOG_DEBUG << message_to_string(*release);
    const std::string party = release->get_released_party();
    agent& a = *owner();
    // The loss of the held party does not end the dial. Both holding and held_call are cleared, so
    // the next steps ask for plain states and prepare_transfer() does nothing.
    if (held_call && held_call->find_connection(party)) {
        holding = false;
        held_call.reset();
        a.drop_held_call();
        query_agent_state(Dialing, true);
        return true;
    }
    // The dialled call itself is over: the record, the stream and the agent's call go first, and
    // then refused makes advance() fail the dial.
    if (own_call && own_call->find_connection(party)) {
        own_call.reset();
        drop_stream();
        a.reset_call();
        refused = true;
        advance();
        return true;
    }
    // A party in neither call is reported as not handled.
    return false;
}

// The held call as the colleague will take it over.
void dial_agent::prepare_transfer()
{
    if (!held_call) return;
    const call_device* remote = held_call->get_remote_device();
    const conf& c = *configuration;
    const server_endpoint acd = acd_server(c);
    // The gateway's public address, as the answer or the dial of the held call stored it, with its
    // LAN address: the colleague reaches the customer from wherever it is.
    const uint32_t gateway = c.lastCallUserAudioIp;
    // Without a remote device the type is CallParty_UnKnown and the port 0; the colleague's ID is
    // empty if no arrival was recorded.
    send_prepare_transfer(acd.ip, acd.port, owner()->transport, remote ? remote->type : CallParty_UnKnown, gateway,
                          remote ? remote->port : 0, probes->get_lan_ip(gateway), -1,
                          held_call->call_id, arrived ? arrived->get_agent_id() : std::string(), held_call->remote);
}

void dial_agent::connected()
{
    // Ends the ring-back or queue sound first, so that it does not run on under the connected
    // sound.
    play_sound(kSoundStop);
    play_sound(kSoundConnected);
    // A non-zero result skips the success message and the text login, but advance() still runs and
    // decides from media_failed whether the dial is over.
    if (open_media() == 0) {
        owner()->notify_system_msg("<LC>STRING_CONNECT_SUCC</LC>");
        const server_endpoint text = text_chat_server(*configuration);
        send_login_to_text_nowait(text.ip, text.port, owner()->transport, configuration->agentAccount);
    }
    advance();
}

void dial_agent::advance()
{
    // Failure is tested first, so it wins even when the media is marked ready. refused is set for
    // a media failure too, which sends any later idle state confirmation down the failing branch.
    if (media_failed || refused) {
        refused = true;
        failed();
        return;
    }
    const int32_t state = static_cast<int32_t>(owner()->agent_state);
    // Ready media alone is not enough: in Dialing or DialUnderHold nothing happens, and
    // connected() calls this again once the talk state is confirmed.
    if (media_ready && (state == Talking || state == TalkUnderHold)) finished();
}

}  // namespace quorvex
