/*
 * Builds a second call record beside the agent's current one, opens its stream with settings
 * derived from the current stream, and makes it the active call. start checks that there is a call
 * to derive from, set_up does the building, and conference_params works out the stream settings.
 * The active call is replaced before the ACD is asked for the state change, so the reply handler
 * only records the state and finishes.
 */
#include "service/actions/join_conference.h"

#include "service/actions/conference.h"
#include "service/foundation/Logging.h"
#include "service/media/audio_stream.h"
#include "service/protocol/agent_state_messages.h"
#include "service/protocol/msg_numbers.h"
#include "service/session/agent_states.h"
#include "service/session/decode_message.h"
#include "service/session/requests.h"
#include "service/session/server_ports.h"

#include <arpa/inet.h>

#include <utility>

namespace quorvex {
namespace {

constexpr int32_t kTimeoutMs = 32000;
constexpr int32_t kJoinedConferenceType = 1;
constexpr int32_t kMembersWhenJoined = 3;
constexpr const char* kFallbackCodec = "G729";
constexpr const char* kAcceptedCodecs[] = {"ILBC", "ISAC", "G729", "G711", "G729/20", "G711/20"};

// The id is the party's name in the call and the line goes into the device name; the party counts
// as established from the outset.
connection party(const std::string& call_id, const std::string& id, const std::string& line, int32_t type)
{
    connection c = make_connection(call_id, id, type, connection::kEstablished);
    c.device.name = line;
    return c;
}

// The comparison is exact, case included, so "G729/20" passes only because it has its own entry
// beside "G729".
bool accepted_codec(const std::string& name)
{
    for (const char* known : kAcceptedCodecs) {
        if (name == known) return true;
    }
    return false;
}

}  // namespace

join_conference::join_conference(action_user* user, agent* owner, std::string name,
                                 std::shared_ptr<transport_client> transport,
                                 std::shared_ptr<SIPCCMsg_ACD_ConferenceStart> start_message)
    : checked_action(user, owner, std::move(name), std::move(transport)),
      announcement(std::move(start_message)),
      probes(gw_hb_checker::instance()),
      make_stream(make_audio_stream_rtp)
{
}

const message_map* join_conference::get_message_map() const
{
    static const message_map_row rows[] = {
        map_row(Class_ACD, Type_ACD_AgentQueryStateConf, &join_conference::on_query_state_conf),
        map_end(),
    };
    static const message_map map = {&ipccmsg_target::root_map, rows};
    return &map;
}

// Only one reply type is mapped, so a flag is enough to tell whether it is due.
bool join_conference::awaited(int32_t, int32_t, const char*, int32_t) const { return waiting_state_; }

// Starts from a copy of the current leg's settings and overrides what differs, so whatever is not
// assigned here, such as the recording mode, carries over from that leg.
stream_param join_conference::conference_params(const audio_stream& leg) const
{
    const conf& c = *configuration;
    const SIPCCMsg_ACD_ConferenceStart& m = *announcement;
    stream_param p = leg.param;
    const uint32_t gateway = c.lastCallUserAudioIp;
    bool has_result = false;
    bool answered = false;
    probes->get_result(gateway, has_result, answered);
    const uint32_t lan = probes->get_lan_ip(gateway);
    // The LAN address is used only when the probe has a result, the gateway answered and the
    // address is known. If it answered but lan is 0, the address of the last call's gateway is
    // kept.
    p.remote_ip = has_result && answered && lan != 0 ? lan : gateway;
    if (!m.audioStreamDescription.Empty()) {
        p.rtp = m.audioStreamDescription.GetValue("p") == "udp/rtp";
        p.cod = find_codec_descriptor(m.audioStreamDescription.GetValue("c"));
    }
    // Without a description the fallback codec replaces even the one copied from the leg, while
    // p.rtp keeps the leg's value. With a description, only a codec outside the accepted list is
    // replaced, and the announced transport stands. Framing detection is switched on in both
    // cases.
    if (m.audioStreamDescription.Empty() || !accepted_codec(std::string(p.cod.name))) {
        if (!m.audioStreamDescription.Empty()) LOG_INFO << "不符合预期的媒体信息";
        p.cod = find_codec_descriptor(kFallbackCodec);
        p.detect_framing = true;
    }
    // The announced port is in host order and the stream wants network order: 5000, or 0x1388, is
    // stored as 0x8813 on a little-endian machine.
    p.remote_port = htons(m.ConferencePort);
    p.proxy_ip = c.loginSucc.audioproxyip;
    p.proxy_port = c.loginSucc.audioproxyport;
    p.send_heart_beat = true;
    p.keep_alive = false;
    if (p.rec_mode != kRecNone) p.rec_file_base_name = "out__" + conference_call->call_id;
    return p;
}

// The agent's active call changes only after the stream has opened its device. On failure the
// half-built record is dropped and the old call stays active.
bool join_conference::set_up(const local_call& joined_from)
{
    const SIPCCMsg_ACD_ConferenceStart& m = *announcement;
    const std::string& account = configuration->agentAccount;
    conference_call = std::make_shared<local_call>();
    conference_call->local = account;
    // The conference keeps the call id of the call it grows from; the connections and the
    // recording name below are built on it.
    conference_call->call_id = joined_from.call_id;
    conference_call->call_type = CONFERENCE_CALL;
    const std::string& id = conference_call->call_id;
    conference_call->connections = {party(id, m.firstName, m.thePartyLineNo, CallParty_Agent),
                                    party(id, m.firstLineNo, m.firstLineNo, CallParty_VoiceGateWay),
                                    party(id, account, m.theOtherPartyLineNo, CallParty_Agent)};
    conference_call->attributes[conference::kConfType] = kJoinedConferenceType;
    conference_call->attributes[conference::kConfMemCount] = kMembersWhenJoined;
    const std::shared_ptr<audio_stream> stream = make_stream(conference_params(*joined_from.get_audio_stream()));
    // A stream object can exist and still have failed to initialise, so both are checked.
    if (!stream || stream->init_result != kInitOk) {
        LOG_INFO << "join_conference get_last_error !=0";
        owner()->notify_system_msg("<LC>STRING_OPEN_DEVICE_FAIL</LC>");
        conference_call.reset();
        return false;
    }
    conference_call->set_audio_stream(stream);
    stream->open_stream(kModeTalking, 0, 0);
    owner()->set_active_call(conference_call);
    return true;
}

void join_conference::start()
{
    set_timeout(kTimeoutMs);
    // This shared pointer keeps the old call alive while set_up, which holds only a reference to
    // it, replaces the agent's active call.
    const std::shared_ptr<local_call> joined_from = owner()->get_active_call();
    if (!joined_from || !joined_from->get_audio_stream()) {
        LOG_INFO << name() << ": no active call with a stream to join the conference from";
        owner()->notify_system_msg("no call to join the conference from");
        failed();
        return;
    }
    if (!set_up(*joined_from)) {
        failed();
        return;
    }
    waiting_state_ = true;
    const server_endpoint acd = acd_server(*configuration);
    send_agent_query_state(acd.ip, acd.port, get_transaction(), configuration->agentAccount, ConferenceJoin, 0, 0, -1,
                           "");
}

QUORVEX_HANDLER(join_conference::on_query_state_conf)
{
    const auto reply = decoded<SIPCCMsg_ACD_AgentQueryStateConf>(data, length);
    // Any other state leaves waiting_state_ set, so a later ConferenceJoin reply can still finish
    // the action.
    if (!reply || reply->agentState != ConferenceJoin) return false;
    waiting_state_ = false;
    owner()->set_agent_state(static_cast<uint32_t>(reply->agentState));
    finished();
    return true;
}

}  // namespace quorvex
