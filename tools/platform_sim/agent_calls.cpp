/*
 * Answers the messages with which agents hold, retrieve and transfer calls, and carries a call
 * between two agents from offer to release. The handlers share sessions_, which keeps an active
 * and a held call for an agent, and agent_calls_, which maps a call id to its caller and callee;
 * both are used under mutex_. A call between agents goes through route_agent_call,
 * agent_call_received, agent_call_answered and agent_call_hung_up, and the later steps look up the
 * pair that routing recorded. Notices to the other party are pushed after the lock is released.
 */
#include "tools/platform_sim/platform.h"

#include "service/protocol/call_messages.h"
#include "service/protocol/dialling_messages.h"
#include "service/protocol/msg_numbers.h"
#include "service/protocol/transfer_messages.h"

#include <utility>

// Calls that an agent holds and takes back, calls between two agents signed in here, and the
// hand-over of a held call to the colleague. A held call keeps its gateway line: the gateway's
// audio goes on, and the call is the agent's again once retrieved or the colleague's once
// transferred.

namespace platform_sim {

using namespace quorvex;

namespace {

constexpr int32_t kTargetAgent = 1;
constexpr int32_t kTargetDepartment = 4;
constexpr int32_t kCallerAgent = 1;
constexpr int32_t kAgentRinging = 7;
constexpr int32_t kStateWaiting = 1;
constexpr const char* kAgentCodec = "G711";

// The offer, the arrival and the answer notices all take their media from here, so caller and
// callee are told the same transport and codec.
MediaInfoList agent_media()
{
    MediaInfoList list;
    list.Add("p", "udp/rtp");
    list.Add("c", kAgentCodec);
    return list;
}

}  // namespace

void platform::install_agent_call_answers()
{
    role& user_state = get(roles::user_state);
    role& acd = get(roles::acd);

    // The hold is re-sent until the agent's state changes: a repeat finds the call held already.
    user_state.set_default_answer({Class_Client, Type_Client_AgentHoldCall}, [this](const received_message& m) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            const auto found = sessions_.find(agent_at(m.from_ip, m.from_port));
            // A party that is not empty marks an active call. The first hold moves both fields to
            // the held pair and leaves them empty; without this test a repeat would move the empty
            // strings over the held call and lose it.
            if (found != sessions_.end() && !found->second.party.empty()) {
                agent_session& s = found->second;
                s.held_call_id = std::exchange(s.call_id, std::string());
                s.held_party = std::exchange(s.party, std::string());
            }
        }
        auto held = std::make_shared<SIPCCMsg_UState_AgentHoldCallConf>();
        held->bHoldSucc = 1;
        return std::vector<outgoing>{{held, nullptr}};
    });

    // The agent's own state request (4) confirms the retrieve; the user-state server says nothing.
    user_state.set_default_answer({Class_Client, Type_Client_AgentUnHoldCall}, [this](const received_message& m) {
        const std::lock_guard<std::mutex> lock(mutex_);
        const auto found = sessions_.find(agent_at(m.from_ip, m.from_port));
        // The same guard the other way round: a repeated retrieve finds held_party empty and
        // leaves the active call alone instead of blanking it.
        if (found != sessions_.end() && !found->second.held_party.empty()) {
            agent_session& s = found->second;
            s.call_id = std::exchange(s.held_call_id, std::string());
            s.party = std::exchange(s.held_party, std::string());
        }
        return std::vector<outgoing>();
    });

    // The consulting agent announces its held call to the colleague it now talks with.
    acd.set_default_answer({Class_Client, Type_Client_PrepareTransfer}, [this](const received_message& m) {
        if (const auto* request = m.as<SIPCCMsg_Client_PrepareTransfer>()) {
            auto prepare = std::make_shared<SIPCCMsg_ACD_PrepareTransfer>();
            prepare->callID = request->callID;
            prepare->otherParty = request->otherParty;
            prepare->otherPartyType = request->otherPartyType;
            prepare->AudioIp = request->AudioIp;
            prepare->AudioPort = request->AudioPort;
            prepare->lanIP = request->lanIP;
            push(roles::acd, request->theParty.value_or(""), prepare);
        }
        return std::vector<outgoing>();
    });

    // The held call goes to the colleague: its gateway line becomes the colleague's call.
    acd.set_default_answer({Class_Client, Type_Client_TransferCall}, [this](const received_message& m) {
        const auto* request = m.as<SIPCCMsg_Client_TransferCall>();
        if (!request) return std::vector<outgoing>();
        const std::string from = request->presideAgent.value_or("");
        const std::string to = request->theParty.value_or("");
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            const auto giver = sessions_.find(from);
            const auto taker = sessions_.find(to);
            if (giver == sessions_.end() || taker == sessions_.end()) return std::vector<outgoing>();
            // The colleague's present call is the consultation, so its pair is dropped and a later
            // hang-up no longer matches it. This must come before the next line, which overwrites
            // the id used for the look-up.
            agent_calls_.erase(taker->second.call_id);
            taker->second.call_id = std::exchange(giver->second.held_call_id, std::string());
            taker->second.party = std::exchange(giver->second.held_party, std::string());
            giver->second.call_id.clear();
            giver->second.party.clear();
        }
        auto handed = std::make_shared<SIPCCMsg_ACD_TransferCall>();
        handed->presideAgent = request->presideAgent;
        // The agent names the colleague first; the ACD's hand-over names the party being transferred
        // (the customer) in theParty and the target after it.
        handed->theParty = request->otherParty;
        // When agent 1001 hands customer C to agent 1002, the request has theParty 1002 and
        // otherParty C, and the hand-over has theParty C and otherParty 1002. The type below
        // follows the party it describes.
        handed->otherParty = request->theParty;
        handed->otherPartyType = request->thePartyType;
        handed->userLineNo = request->userLineNo;
        handed->userLineIp = request->userLineIp;
        handed->userLinePort = request->userLinePort;
        handed->trans = request->trans;
        handed->codec = request->codec;
        handed->unit = request->unit;
        handed->mediaInfo = request->mediaInfo;
        push(roles::acd, to, handed);
        return std::vector<outgoing>();
    });
}

// Offers the call to another agent signed in here and returns the ringing answer for the caller.
// Returns nullopt, with nothing recorded, when the message is of another kind, no callee fits or
// the caller has no session.
std::optional<std::vector<outgoing>> platform::route_agent_call(const received_message& m)
{
    const auto* request = m.as<SIPCCMsg_Client_AgentMakeCall>();
    if (!request) return std::nullopt;
    const std::string caller = request->agentID.value_or("");
    const std::string call_id = request->callID.value_or("");
    agent_session callee;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        const auto by_name = sessions_.find(request->targetPosition.value_or(""));
        if (request->targetType == kTargetAgent && by_name != sessions_.end() && by_name->first != caller) {
            callee = by_name->second;
        } else if (request->targetType == kTargetDepartment) {
            // Every signed-in agent but the caller is a candidate while its state is waiting. The
            // loop runs on after a match, so the last one in the order of sessions_ gets the call.
            for (const auto& [name, s] : sessions_)
                if (name != caller && s.state == kStateWaiting) callee = s;
        }
        if (callee.agent.empty() || sessions_.count(caller) == 0) return std::nullopt;
        agent_calls_[call_id] = {caller, callee.agent};
    }
    const agent_session from = *session(caller);
    // Both sessions get the same call id and the other side's name as party; a later hold moves
    // exactly these two fields.
    set_call(caller, call_id, callee.agent);
    set_call(callee.agent, call_id, caller);

    auto offered = std::make_shared<SIPCCMsg_ACD_CallDelivered>();
    offered->callID = call_id;
    offered->callerName = caller;
    offered->callerType = kCallerAgent;
    // For caller 1001 and callee 1002 this gives 1001%^#1002%^#%^#0: four fields parted by %^#,
    // the third empty.
    offered->uuiData = caller + "%^#" + callee.agent + "%^#%^#0";
    offered->lanIP = from.ip;
    offered->lanMainSockPort = from.port;
    offered->mediaInfo = agent_media();
    push(roles::acd, callee.agent, offered);

    auto ringing = std::make_shared<SIPCCMsg_ACD_AgentMakeCallConf>();
    ringing->callingState = kAgentRinging;
    ringing->calledParty = callee.agent;
    ringing->lanIP = callee.ip;
    ringing->lanMainSockPort = callee.port;
    return std::vector<outgoing>{{ringing, nullptr}};
}

// The callee's service has the call: the caller learns where the callee listens.
void platform::agent_call_received(const received_message& m)
{
    const auto* received = m.as<SIPCCMsg_Client_AgentCallReceived>();
    if (!received) return;
    const std::string callee = received->agentID.value_or("");
    std::string caller;
    std::string call_id;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // The message is matched by the callee's name, and the call id for the notice comes from
        // the recorded pair. With several pairs for one callee, the last one visited counts.
        for (const auto& [id, parties] : agent_calls_) {
            if (parties.second != callee) continue;
            caller = parties.first;
            call_id = id;
        }
    }
    const std::optional<agent_session> to = session(callee);
    if (caller.empty() || !to) return;
    auto arrived = std::make_shared<SIPCCMsg_ACD_CallArriveToAgent>();
    arrived->agentID = callee;
    arrived->lanIP = to->ip;
    arrived->lanMainSockPort = to->port;
    arrived->callID = call_id;
    arrived->mediaInfo = agent_media();
    push(roles::acd, caller, arrived);
}

void platform::agent_call_answered(const received_message& m)
{
    const auto* answer = m.as<SIPCCMsg_Client_AgentAnswerCall>();
    if (!answer) return;
    std::string caller;
    std::string callee;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        const auto found = agent_calls_.find(answer->callId);
        if (found == agent_calls_.end()) return;
        std::tie(caller, callee) = found->second;
    }
    auto established = std::make_shared<SIPCCMsg_ACD_CallEstablished>();
    established->theOtherParty = callee;
    established->callID = answer->callId;
    established->mediaInfo = agent_media();
    push(roles::acd, caller, established);
}

// Tells the other party that the call is released. The pair is removed here, so the other side's
// own hang-up finds nothing and sends no second notice.
void platform::agent_call_hung_up(const received_message& m)
{
    const auto* hang_up = m.as<SIPCCMsg_Client_AgentHangupCall>();
    if (!hang_up) return;
    const std::string who = hang_up->agentID.value_or("");
    std::string other;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = agent_calls_.begin(); it != agent_calls_.end(); ++it) {
            const auto& [caller, callee] = it->second;
            if (who != caller && who != callee) continue;
            // Copied before the erase, because caller and callee refer into the element that erase
            // destroys. The loop must stop there too, as the iterator is no longer valid.
            other = who == caller ? callee : caller;
            agent_calls_.erase(it);
            break;
        }
    }
    if (other.empty()) return;
    auto released = std::make_shared<SIPCCMsg_ACD_CallReleased>();
    released->releasedParty = who;
    push(roles::acd, other, released);
}

// Finds the agent signed in from this address and port, or gives an empty string. It takes no
// lock: the caller must hold mutex_, which is not recursive, so locking here would deadlock the
// hold and retrieve handlers.
std::string platform::agent_at(uint32_t ip, uint16_t port) const
{
    for (const auto& [name, s] : sessions_)
        if (s.ip == ip && s.port == port) return name;
    return std::string();
}

}  // namespace platform_sim
