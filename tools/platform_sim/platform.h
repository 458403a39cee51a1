#pragma once
// The simulated platform: every server role on its own loopback address, answering as the real
// servers do, with the agents' login record, the calls to deliver, and the state of the one agent
// session each agent may hold.

#include "tools/platform_sim/dial_check_http.h"
#include "tools/platform_sim/media_endpoint.h"
#include "tools/platform_sim/monitor_centre.h"
#include "tools/platform_sim/platform_config.h"
#include "tools/platform_sim/role.h"
#include "tools/platform_sim/scheduler.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

struct SIPCCMsg_ACD_CallDelivered;
struct SIPCCMsg_ACD_PrepareTransfer;

namespace platform_sim {

// An agent signed in at the ACD, reached at the address its sign-in came from.
struct agent_session {
    std::string agent;
    uint32_t ip = 0;  // network order
    uint16_t port = 0;
    int32_t state = 0;
    std::string call_id;  // of the call being dialled or delivered
    std::string party;    // the gateway line of that call, as the agent's call record names it
    std::string held_call_id;  // the call on hold, kept with its gateway line until it is taken back
    std::string held_party;
};

class platform {
public:
    // Opens every role; throws std::runtime_error when an address cannot be bound.
    explicit platform(platform_config config);
    ~platform();
    platform(const platform&) = delete;
    platform& operator=(const platform&) = delete;

    const platform_config& config() const { return config_; }
    // The role of that name; throws std::out_of_range for an unknown name.
    role& get(const std::string& name);
    media_endpoint& gateway() { return *gateway_; }
    media_endpoint& peer_media() { return *peer_media_; }
    dial_check_http& dial_check() { return *dial_check_; }
    monitor_centre& monitor() { return *monitor_; }

    std::optional<agent_session> session(const std::string& agent) const;
    // Sends a message from the role to the agent's service, unasked; false without a session.
    bool push(const std::string& role_name, const std::string& agent, std::shared_ptr<SIPCCMessage> message);
    // The ACD's offer of the call to its agent; false without a session.
    bool deliver_call(const scripted_call& call);
    std::shared_ptr<SIPCCMsg_ACD_CallDelivered> delivered_call(const scripted_call& call);
    // One more scripted call: offered like the scenario's, its delay after the agent is next ready
    // (or now, when it waits already).
    void deliver_when_ready(const scripted_call& call);
    // The ACD's notice that the customer of the agent's call hung up; false without a session.
    bool release_call(const std::string& agent);
    // The peer agent calls the agent to consult it about the customer (a number), and reaches its
    // voice directly; false without a session.
    bool consult(const std::string& agent, const std::string& customer);
    // The peer agent hands a customer's call to the agent: the ACD prepares the hand-over now and
    // hands the call over once the agent is ready for it; false without a session.
    bool hand_over_call(const std::string& agent);
    // The ACD's notice that a text talk ended; false without a session.
    bool release_chat_talk(const std::string& agent, const std::string& call_id, int32_t talk_type);
    // The platform's request for the agent's logs (60, 825), sent by the ACD; false without a session.
    bool request_log_upload(const std::string& agent, const std::string& description, const std::string& address);

    // A talking-agent list of those supervisors pushed to the agent unasked, marked with its account
    // in invokeID (the service hands it to the desktop like any list: the platform's protocol has no
    // announcement of supervisors); false when the agent or one of them has no session.
    bool announce_supervisors(const std::string& agent, const std::vector<std::string>& supervisors);

    // The conference an agent hosts: the held party's line, the second party's, and its kind.
    struct conference {
        std::string first;
        std::string third;
        int32_t type = 0;
    };
    std::optional<conference> conference_of(const std::string& agent) const;
    // The gateway's conference mixer, where a host's conference stream goes.
    media_endpoint& conference_mixer() { return *conference_mixer_; }
    // The ACD's reports to the host that a member left, or that the conference ended; false when the
    // agent hosts none.
    bool leave_conference(const std::string& agent, const std::string& member);
    bool end_conference(const std::string& agent);

    // Every role prints its traffic here, one line per message.
    void set_line_sink(line_sink sink);

private:
    std::string address_of(const std::string& role_name) const;
    void open_roles();
    void install_login_answers();
    void install_switch_answers();
    void install_acd_answers();
    void install_call_answers();
    void install_relay_answers();
    void install_text_chat_answers();
    void install_agent_call_answers();
    // An agent's call to another agent signed in here (or to a skill group with a waiting agent):
    // the callee's service is offered the call; nothing when no such agent is signed in.
    std::optional<std::vector<outgoing>> route_agent_call(const received_message& request);
    // The callee's service has a routed agent call (the ACD's AgentCallReceived answer calls it).
    void agent_call_received(const received_message& received);
    // The callee of a routed agent call answered: the caller hears of it.
    void agent_call_answered(const received_message& answer);
    // An agent hung up a routed agent call: the other agent hears of it.
    void agent_call_hung_up(const received_message& hang_up);
    void install_conference_answers();
    void install_extension_answers();
    // The agent whose service sends from that address; empty when none is signed in there. mutex_ held.
    std::string agent_at(uint32_t ip, uint16_t port) const;
    void install_transfer_answers();
    void install_monitoring_answers();
    void on_agent_state(const std::string& agent, int32_t state);
    void offer_later(const std::vector<std::pair<size_t, std::chrono::milliseconds>>& due);
    void offer_scripted_call(size_t index);
    // The agent's scripted calls not yet offered, with their delays, marked offered. mutex_ held.
    std::vector<std::pair<size_t, std::chrono::milliseconds>> due_calls(const std::string& agent);
    void set_call(const std::string& agent, const std::string& call_id, const std::string& party);
    const agent_record* find_agent(const std::string& corp, const std::string& agent) const;
    const agent_record* find_agent(const std::string& agent) const;
    login_settings settings_of(const received_message& request) const;
    std::string next_id(const char* prefix);
    // Whether the message goes out in its shortest form, its echoed request identifier left empty.
    bool shortest(const SIPCCMessage& message) const;

    const platform_config config_;
    std::map<std::string, std::unique_ptr<role>> roles_;
    std::unique_ptr<media_endpoint> gateway_;
    std::unique_ptr<media_endpoint> peer_media_;
    std::unique_ptr<media_endpoint> conference_mixer_;
    std::unique_ptr<dial_check_http> dial_check_;
    std::unique_ptr<monitor_centre> monitor_;

    mutable std::mutex mutex_;
    std::map<std::string, agent_session> sessions_;  // by agent
    std::map<std::pair<uint32_t, uint16_t>, std::string> logins_;  // agent by the login's sender
    std::vector<scripted_call> calls_;               // the scenario's, then those added
    std::map<size_t, bool> delivered_;               // scripted calls already offered, by index
    std::map<std::string, std::shared_ptr<SIPCCMsg_ACD_PrepareTransfer>> hand_overs_;  // prepared, by agent
    std::set<std::string> consulting_;  // agents the peer calls, until their call is received
    std::map<std::string, std::pair<std::string, std::string>> agent_calls_;  // call id -> caller, callee
    std::map<std::string, conference> conferences_;  // by host agent
    int counter_ = 0;

    scheduler timer_;  // declared last: its jobs stop before the roles go
};

}  // namespace platform_sim
