#pragma once
// Joins the agent's active and held calls into a three-party call hosted by this agent: the ACD
// moves the agent to ConferencePreside, the user-state server starts the conference, and the ACD's
// confirmation names the port of the gateway's mixer that the one conference stream then talks to.
// A conference whose stream cannot be opened keeps both legs as they were and takes the agent back
// to TalkUnderHold, reported failed once the ACD confirms.

#include "service/actions/checked_action.h"
#include "service/foundation/messaging/gw_hb_checker.h"
#include "service/media/stream_param.h"
#include "service/protocol/conference_messages.h"
#include "service/session/agent.h"
#include "service/session/local_call.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace quorvex {

class audio_stream;

class conference : public checked_action {
public:
    static constexpr const char* kName = "conference action";
    static constexpr uint32_t kProbePollMs = 100;
    // The attributes of the conference call record.
    static constexpr const char* kConfType = "conf_type";
    static constexpr const char* kConfMemCount = "conf_mem_count";

    // Both gateway addresses (network order) are 0 for a start from the desktop; a barge-in passes them.
    conference(action_user* user, agent* owner, std::shared_ptr<transport_client> transport, uint32_t gateway_wan_ip,
               uint32_t gateway_lan_ip, std::string name);

    const message_map* get_message_map() const override;
    void start() override;

    std::shared_ptr<local_call> active_call;
    std::shared_ptr<local_call> held_call;
    std::shared_ptr<local_call> conference_call;
    bool open_failed = false;
    stream_param params;
    uint32_t gateway_wan_ip;
    uint32_t gateway_lan_ip;
    uint16_t conference_port = 0;  // network order

    // Replaceable by tests.
    std::shared_ptr<gw_hb_checker> probes;
    std::function<std::shared_ptr<audio_stream>(const stream_param&)> make_stream;

private:
    enum class wait { nothing, host_state, start_conf, back_to_hold };

    bool awaited(int32_t msg_class, int32_t msg_type, const char* data, int32_t length) const override;
    QUORVEX_HANDLER(on_agent_query_state_conf);
    QUORVEX_HANDLER(on_conference_start_conf);

    void back_to_talk_under_hold();
    void build_conference_call(const SIPCCMsg_ACD_ConferenceStartConf& reply);
    void connect_media();
    static void on_gateway_probe(const std::shared_ptr<conference>& self, uint32_t wan_ip);
    void open_conference_stream(uint32_t ip, uint16_t port);
    std::shared_ptr<conference> self();

    wait waiting_ = wait::nothing;
    std::string third_party_key_;  // the active call's third connection key before the conference took it
};

// A call record's integer attribute; 0 when missing or of another type.
int32_t call_int(const local_call& call, const std::string& key);

}  // namespace quorvex
