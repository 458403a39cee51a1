#pragma once
// Places an internal call: to another agent, to a skill group, or to a client reached through the
// area-code server ("cc:" targets). Dialled while holding a call, it is the consultation call, and
// once connected the held call is announced to the colleague for a transfer. The voice path is the
// LAN between the two agents, a relay when the peer does not answer the LAN test, or a smart route.

#include "service/foundation/messaging/gw_hb_checker.h"
#include "service/media/stream_param.h"
#include "service/protocol/call_messages.h"
#include "service/protocol/conf.h"
#include "service/protocol/transmit_messages.h"
#include "service/session/action.h"
#include "service/session/agent.h"
#include "service/session/local_call.h"
#include "service/session/server_ports.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quorvex {

class audio_stream;

class dial_agent : public action {
public:
    static constexpr const char* kName = "dial agent action";
    static constexpr int32_t kTimeoutMs = 300000;

    // target_kind is CallParty_Agent or CallParty_Department.
    dial_agent(action_user* user, agent* owner, conf* configuration, std::string name, int32_t target_kind,
               std::shared_ptr<transport_client> transport, std::string target);
    ~dial_agent() override;

    bool on_message(const std::shared_ptr<transport_client>& transport, int32_t msg_class, int32_t msg_type,
                    const char* data, int32_t length, uint32_t ip, uint16_t port) override;
    const message_map* get_message_map() const override;
    void start() override;
    void cancel(any reason) override;
    void on_timer_expired() override;
    bool on_request_timeout(const std::shared_ptr<ext_ipcc_message>& request,
                            const std::shared_ptr<ext_timer>& timer) override;

    // "OutDial,<call>,<callee>,<agent>" or "CallPhone,<call>,<caller>,<agent>" of the held call;
    // empty without one.
    std::string held_call_summary() const;

    // Where the call's streams come from; tests put in their own.
    std::function<std::shared_ptr<audio_stream>(const stream_param&)> make_stream;
    // Where the gateways' LAN addresses are known; tests put in their own.
    std::shared_ptr<gw_hb_checker> probes = gw_hb_checker::instance();

    conf* configuration;
    std::string target;
    int32_t target_kind;
    bool client_target = false;
    bool holding = false;
    bool refused = false;
    bool media_ready = false;
    bool media_failed = false;
    std::shared_ptr<local_call> own_call;
    std::shared_ptr<local_call> held_call;
    uint32_t record_server_ip = 0;  // network order
    uint16_t record_port = 0;       // network order
    std::shared_ptr<SIPCCMsg_ACD_CallArriveToAgent> arrived;
    std::shared_ptr<SIPCCMsg_Client_AgentTestNetConf> test_net_conf;
    std::shared_ptr<SIPCCMsg_Client_LanPortApprize> lan_apprize;
    std::shared_ptr<SIPCCMsg_Trans_TransmitRequestConf> transmit_conf;
    uint32_t route_ip = 0;    // network order
    uint16_t route_port = 0;  // network order
    std::shared_ptr<audio_stream> stream;
    state_flag direct_open;
    state_flag lan_open;
    state_flag relay_open;
    int32_t relay_attempts = 0;
    server_endpoint transmit_asked;  // where the relay request went; a grant counts only from there
    stream_param params;

private:
    QUORVEX_HANDLER(on_agent_query_state_conf);
    QUORVEX_HANDLER(on_agent_make_call_conf);
    QUORVEX_HANDLER(on_record_query_port_conf);
    QUORVEX_HANDLER(on_call_established);
    QUORVEX_HANDLER(on_call_released);

    // The server or peer each mapped message must come from.
    bool expected_sender(int32_t msg_class, int32_t msg_type, uint32_t ip, uint16_t port) const;
    // False for a reply this dial does not wait for now: early, repeated, or for another call.
    bool awaited(int32_t msg_class, int32_t msg_type, const char* data, int32_t length) const;
    void query_agent_state(int32_t state, bool inner_call);
    void make_call(const std::string& call_id, const std::string& call_trans_id);
    void request_recording();
    void prepare_transfer();
    void connected();
    void advance();

    // Media paths (dial_agent_media.cpp).
    QUORVEX_HANDLER(on_call_arrive_to_agent);
    QUORVEX_HANDLER(on_agent_test_net_conf);
    QUORVEX_HANDLER(on_lan_port_apprize);
    QUORVEX_HANDLER(on_transmit_request_conf);
    QUORVEX_HANDLER(on_route_select_conf);
    QUORVEX_HANDLER(on_route_request_conf);
    QUORVEX_HANDLER(on_route_stop_conf);
    void update_peer_party();
    void choose_codec();
    void try_relay();
    int open_media();
    void open_direct_stream();
    void open_relay_stream(uint32_t ip, uint16_t port);
    int open_lan_stream(uint32_t ip, uint16_t port, uint32_t rec_ip, uint16_t rec_port);
    int open_replay_stream();
    void drop_stream();
    // The peer the ACD announced for this call; nothing before the announcement.
    bool from_announced_peer(uint32_t ip, uint16_t port) const;

    enum class wait { none, state };
    wait waiting_ = wait::none;
    int32_t requested_state_ = -1;
    std::vector<int32_t> taken_states_;
    bool established_ = false;
};

}  // namespace quorvex
