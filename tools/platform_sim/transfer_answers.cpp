#include "tools/platform_sim/platform.h"

#include "service/protocol/call_messages.h"
#include "service/protocol/gateway_messages.h"
#include "service/protocol/msg_numbers.h"
#include "service/protocol/transfer_messages.h"

#include <arpa/inet.h>

// Calls that leave the agent for the voice response service (IVR) and come back, and the peer
// agent's consultation: its call to the agent, whose voice it reaches directly on its LAN, and the
// customer it hands over: the ACD prepares the hand-over, and once the agent is ready hands the
// customer's call over.

namespace platform_sim {
namespace {

using namespace quorvex;

constexpr int32_t kPartyIvr = 6;
constexpr int32_t kPartyGateway = 2;
constexpr int32_t kPartyAgent = 1;
constexpr const char* kHandOverCodec = "G711";
// The consulting agent's note of the customer's call: the caller's number is its third item.
constexpr const char* kConsultData = "Transfer,1,";

}  // namespace

void platform::install_transfer_answers()
{
    role& acd = get(roles::acd);
    // The IVR takes the call; one the agent waits for comes back a little later.
    get(roles::user_state).set_default_answer({Class_Client, Type_Client_TransferCall}, [this, &acd](const received_message& m) {
        const auto* request = m.as<SIPCCMsg_Client_TransferCall>();
        if (request == nullptr || request->thePartyType != kPartyIvr) return std::vector<outgoing>();
        const std::string agent = request->presideAgent.value_or("");
        if (request->needReturn == 0) {
            set_call(agent, std::string(), std::string());
            return std::vector<outgoing>();
        }
        const uint32_t ip = m.from_ip;
        const uint16_t port = m.from_port;
        timer_.after(config_.ivr_returns_after,
                     [&acd, ip, port] { acd.send(std::make_shared<SIPCCMsg_ACD_ReturnToAgent>(), ip, port); });
        return std::vector<outgoing>();
    });

    // The consulted agent has the peer's call: the peer tests its network and names its ports, one
    // after the other, so the agent takes them in that order.
    acd.set_default_answer({Class_Client, Type_Client_AgentCallReceived}, [this](const received_message& m) {
        const auto* received = m.as<SIPCCMsg_Client_AgentCallReceived>();
        const std::string agent = received ? received->agentID.value_or("") : std::string();
        bool consulted = false;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            consulted = consulting_.erase(agent) != 0;
        }
        if (!consulted) {
            agent_call_received(m);  // perhaps a call from another agent signed in here
            return std::vector<outgoing>();
        }
        role& peer = get(roles::peer_agent);
        auto test = std::make_shared<SIPCCMsg_Client_AgentTestNet>();
        test->OppName = peer.name();
        auto ports = std::make_shared<SIPCCMsg_Client_LanPortApprize>();
        ports->lanTextPort = htons(peer_media_->port());
        ports->lanAudioPort = htons(peer_media_->port());
        return std::vector<outgoing>{{test, &peer}, {ports, &peer}};
    });

    // The agent is ready for the prepared call: the ACD hands it over.
    acd.set_default_answer({Class_Client, Type_Client_TransReady}, [this](const received_message& m) {
        const auto* ready = m.as<SIPCCMsg_Client_TransReady>();
        const std::string agent = ready ? ready->presideAgent.value_or("") : std::string();
        std::shared_ptr<SIPCCMsg_ACD_PrepareTransfer> prepared;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            const auto found = hand_overs_.find(agent);
            if (found == hand_overs_.end()) return std::vector<outgoing>();
            prepared = found->second;
            hand_overs_.erase(found);
        }
        auto transfer = std::make_shared<SIPCCMsg_ACD_TransferCall>();
        transfer->presideAgent = get(roles::peer_agent).name();
        transfer->theParty = prepared->otherParty;  // the customer being transferred
        transfer->otherParty = agent;               // to this agent
        transfer->otherPartyType = kPartyGateway;
        transfer->mediaInfo.Add("p", "udp/rtp");
        transfer->mediaInfo.Add("c", kHandOverCodec);
        set_call(agent, prepared->get_call_id(), prepared->otherParty.value_or(""));
        return std::vector<outgoing>{{transfer, nullptr}};
    });
}

bool platform::consult(const std::string& agent, const std::string& customer)
{
    role& peer = get(roles::peer_agent);
    scripted_call call;
    call.agent = agent;
    call.caller = peer.name();
    call.called = agent;
    call.caller_type = kPartyAgent;
    call.original_data = kConsultData + customer + "," + peer.name();
    const std::shared_ptr<SIPCCMsg_ACD_CallDelivered> delivered = delivered_call(call);
    delivered->lanIP = peer_media_->ip();
    if (!session(agent)) return false;
    set_call(agent, delivered->callID.value_or(""), peer.name());
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        consulting_.insert(agent);
    }
    return push(roles::acd, agent, delivered);
}

bool platform::hand_over_call(const std::string& agent)
{
    auto prepare = std::make_shared<SIPCCMsg_ACD_PrepareTransfer>();
    prepare->callID = next_id("call-");
    prepare->otherParty = next_id("line-");
    prepare->otherPartyType = kPartyGateway;
    prepare->AudioIp = gateway_->ip();
    prepare->AudioPort = htons(gateway_->port());
    prepare->lanIP = gateway_->ip();
    if (!session(agent)) return false;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        hand_overs_[agent] = prepare;
    }
    return push(roles::acd, agent, prepare);
}

}  // namespace platform_sim
