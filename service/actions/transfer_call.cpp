/*
 * Joins the agent's active party with the held one and then takes the agent out of both calls.
 * start() does all the sending in one go: caller numbers are given back, the transfer is
 * requested, and the ACD is asked for the agent's next state. Only that last request has a reply
 * handler; the transfer requests go out without their outcome being looked at here. The call
 * records are dropped when the ACD reports Waiting or BackProcess, not before.
 */
#include "service/actions/transfer_call.h"

#include "service/actions/caller_number_release.h"
#include "service/foundation/Logging.h"
#include "service/media/audio_stream.h"
#include "service/media/play_sound.h"
#include "service/protocol/agent_state_messages.h"
#include "service/protocol/msg_numbers.h"
#include "service/protocol/transfer_messages.h"
#include "service/session/agent_states.h"
#include "service/session/decode_message.h"
#include "service/session/requests.h"
#include "service/session/server_ports.h"

#include <chrono>
#include <thread>
#include <utility>

namespace quorvex {
namespace {

constexpr int32_t kTimeoutMs = 32000;
constexpr std::chrono::milliseconds kPauseAfterRelease(100);
constexpr const char* kTrans = "UDP/OLD";
constexpr const char* kCodec = "G729";

}  // namespace

// Both calls are fixed when the action is built, so the transfer concerns these two even if the
// agent's own records change before the reply.
transfer_call::transfer_call(action_user* user, agent* owner, std::string name,
                             std::shared_ptr<transport_client> transport)
    : checked_action(user, owner, std::move(name), std::move(transport)),
      active_call(owner->get_active_call()),
      held_call(owner->get_held_call())
{
}

const message_map* transfer_call::get_message_map() const
{
    static const message_map_row rows[] = {
        map_row(Class_ACD, Type_ACD_AgentQueryStateConf, &transfer_call::on_query_state_conf),
        map_end(),
    };
    static const message_map map = {&ipccmsg_target::root_map, rows};
    return &map;
}

bool transfer_call::awaited(int32_t, int32_t, const char*, int32_t) const { return state_asked_; }

// Without both calls and both parties there is nothing to join: the action fails and the agent keeps
// its calls, which may well still exist at the platform.
void transfer_call::start()
{
    set_timeout(kTimeoutMs);
    // The sounds come before the checks, so they are heard even when the action then fails.
    play_sound(kSoundStop);
    play_sound(kSoundReleased);
    if (!active_call || !held_call) {
        LOG_INFO << "ERROR active_call_ptr_ == NULL || held_call_ptr_ == NULL ";
        failed();
        return;
    }
    const call_device* dev = active_call->get_remote_device();
    const call_device* held_dev = held_call->get_remote_device();
    if (dev == nullptr || held_dev == nullptr) {
        LOG_INFO << "ERROR dev == NULL || held_dev == NULL";
        failed();
        return;
    }
    release_caller_numbers();
    request_transfer(*dev, *held_dev);
    state_asked_ = true;
    // A remindProcessTime of 30 asks for BackProcess, that is after-call work; 0 sends the agent
    // straight to Waiting.
    const int32_t next = configuration->loginSucc.remindProcessTime != 0 ? BackProcess : Waiting;
    const server_endpoint acd = acd_server(*configuration);
    send_agent_query_state(acd.ip, acd.port, get_transaction(), configuration->agentAccount, next, 0, 0, -1, "");
}

void transfer_call::release_caller_numbers()
{
    if (!counts_caller_numbers(*configuration)) return;
    // Only calls with a direction other than 0 give a number back. The active call is also passed
    // over when it is of type AGENT_CALL, while the held call is judged by its direction alone.
    if (active_call->call_type != AGENT_CALL && active_call->direction != 0) {
        release_caller_number(*owner(), active_call->pass_through_number);
        // Keeps the first release 100 ms apart from the second one and from the transfer request;
        // the calling thread is blocked meanwhile.
        std::this_thread::sleep_for(kPauseAfterRelease);
    }
    if (held_call->direction != 0) release_caller_number(*owner(), held_call->pass_through_number);
}

void transfer_call::request_transfer(const call_device& dev, const call_device& held_dev)
{
    MediaInfoList media;
    // The media are those of the held call, matching the user-line fields below, which also
    // describe the held party. Without a stream the list stays empty and the transfer is requested
    // all the same.
    if (const std::shared_ptr<audio_stream> stream = held_call->get_audio_stream()) {
        media.Add("p", stream->param.rtp ? "udp/rtp" : "udp");
        media.Add("c", std::string(stream->param.cod.name));
    } else {
        LOG_INFO << "ERROR held_call_ptr_->get_audio_stream() ==NULL";
    }
    const std::string& me = configuration->agentAccount;
    SIPCCMsg_Client_TransferCall toward;
    toward.thePartyType = dev.type;
    toward.otherPartyType = held_dev.type;
    toward.userLineIp = held_dev.ip;
    toward.userLinePort = held_dev.port;
    toward.unit = kUnit;
    toward.mediaInfo = media;
    toward.presideAgent = me;
    toward.theParty = dev.id;
    toward.otherParty = held_dev.id;
    toward.userLineNo = held_dev.id;
    toward.trans = kTrans;
    toward.codec = kCodec;
    const server_endpoint ustate = user_state_server(*configuration);
    // Here the two servers each get the transfer from their own side. With agent 1002 active and
    // customer 5551 held, the ACD reads theParty 1002 and otherParty 5551, and the user-state
    // server reads theParty 5551 and otherParty 1002.
    if (dev.type == CallParty_Agent || dev.type == CallParty_CClient) {
        const server_endpoint acd = acd_server(*configuration);
        send_transfer_call(acd.ip, acd.port, get_transaction(), toward);
        SIPCCMsg_Client_TransferCall swapped = toward;
        swapped.thePartyType = held_dev.type;
        swapped.otherPartyType = dev.type;
        // The user-line fields describe the held party, which has now become theParty. They are
        // cleared instead of being exchanged with values of the active party.
        swapped.userLineIp = 0;
        swapped.userLinePort = 0;
        swapped.theParty = held_dev.id;
        swapped.otherParty = dev.id;
        swapped.userLineNo.clear();
        send_transfer_call(ustate.ip, ustate.port, get_transaction(), swapped);
        return;
    }
    // For other kinds of party the user-state server gets both messages, the announcement first
    // and then the transfer itself; the ACD gets no transfer request.
    send_before_transfer(ustate.ip, ustate.port, get_transaction(), held_dev.type, dev.id, me, held_dev.id);
    send_transfer_call(ustate.ip, ustate.port, get_transaction(), toward);
}

QUORVEX_HANDLER(transfer_call::on_query_state_conf)
{
    const auto reply = decoded<SIPCCMsg_ACD_AgentQueryStateConf>(data, length);
    if (!reply) return true;
    // Either state is accepted, whichever of them was asked for. Any other is not taken over, and
    // state_asked_ stays set so that a later reply can still end the action.
    if (reply->agentState != Waiting && reply->agentState != BackProcess) return false;
    state_asked_ = false;
    agent& a = *owner();
    a.set_agent_state(static_cast<uint32_t>(reply->agentState));
    a.reset_call();
    a.drop_held_call();
    finished();
    return true;
}

}  // namespace quorvex
