#pragma once
// Carries one delivered call from the ACD's offer until the agent talks with media flowing: the call
// record, the gateway's LAN probe, codec and transport, the acknowledgement and ringing, the answer,
// the establishment and agent-state replies, and the way the voice reaches the agent.

#include "service/actions/video_process.h"
#include "service/foundation/messaging/gw_hb_checker.h"
#include "service/media/stream_param.h"
#include "service/protocol/call_messages.h"
#include "service/protocol/conf.h"
#include "service/protocol/gateway_messages.h"
#include "service/protocol/transmit_messages.h"
#include "service/session/action.h"
#include "service/session/agent.h"
#include "service/session/local_call.h"
#include "service/session/server_ports.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace quorvex {

class audio_stream;

class answer_call : public action {
public:
    static constexpr const char* kName = "answer call action";
    static constexpr int32_t kTimeoutMs = 6000000;
    static constexpr uint32_t kAutoAnswerMs = 2000;
    static constexpr uint32_t kLongRingSeconds = 20;

    answer_call(action_user* user, agent* owner, conf* configuration, std::string name,
                std::shared_ptr<transport_client> transport, std::shared_ptr<SIPCCMsg_ACD_CallDelivered> delivered);
    ~answer_call() override;

    bool on_message(const std::shared_ptr<transport_client>& transport, int32_t msg_class, int32_t msg_type,
                    const char* data, int32_t length, uint32_t ip, uint16_t port) override;
    const message_map* get_message_map() const override;
    void start() override;
    void cancel(any reason) override;
    bool on_request_timeout(const std::shared_ptr<ext_ipcc_message>& request,
                            const std::shared_ptr<ext_timer>& timer) override;

    // A gateway call: the caller is a voice gateway or a web PSTN agent.
    bool is_gateway_call() const;
    // Whether the phone rang more than 20 whole seconds before the last cancel.
    bool rang_long() const;

    // Where the probe results, the tick counter (ms) and the call's streams come from; tests put in
    // their own.
    std::shared_ptr<gw_hb_checker> probes = gw_hb_checker::instance();
    std::function<uint32_t()> ticks;
    std::function<std::shared_ptr<audio_stream>(const stream_param&)> make_stream;

    uint32_t created_tick = 0;
    uint32_t last_cancel_tick = 0;
    conf* configuration;
    std::shared_ptr<SIPCCMsg_ACD_CallDelivered> delivered;
    std::shared_ptr<SIPCCMsg_Client_LanPortApprize> lan_apprize;
    std::shared_ptr<SIPCCMsg_Trans_TransmitRequestConf> transmit_conf;
    std::shared_ptr<SIPCCMsg_DataTrans_StartTransConf> data_trans_conf;
    std::shared_ptr<SIPCCMsg_Client_AgentTestNet> test_net;
    server_endpoint test_net_from;  // the peer whose network test is answered
    bool codec_chosen = false;
    std::shared_ptr<local_call> call;
    std::shared_ptr<audio_stream> stream;
    bool stream_failed = false;
    state_flag direct_open;
    state_flag direct_destination;
    state_flag relay_open;
    bool media_decided = false;
    uint32_t route_ip = 0;    // network order
    uint16_t route_port = 0;  // network order
    bool relay_started = false;
    bool sip_phone_media = false;
    uint32_t record_server_ip = 0;  // network order
    uint16_t record_port = 0;       // network order
    uint32_t relay_ip = 0;          // network order
    uint16_t relay_port = 0;        // network order
    // Where the relay requests went; a grant counts only from there, and only the first.
    server_endpoint transmit_asked;
    server_endpoint data_trans_asked;
    uint64_t auto_answer_timer = 0;
    bool lan_ok = false;
    int32_t media_type = 0;
    int32_t answer_stage = 0;  // 0 nothing sent, 1 answer sent, 2 established
    bool state_asked = false;  // an agent-state request waits for its answer
    stream_param params;
    video_process video;

private:
    QUORVEX_HANDLER(on_data_trans_start_conf);
    QUORVEX_HANDLER(on_agent_test_net);
    QUORVEX_HANDLER(on_lan_port_apprize);
    QUORVEX_HANDLER(on_transmit_request_conf);
    QUORVEX_HANDLER(on_off_hook);
    QUORVEX_HANDLER(on_ustate_call_established);
    QUORVEX_HANDLER(on_agent_query_state_conf);
    QUORVEX_HANDLER(on_rec_info);
    QUORVEX_HANDLER(on_media_request);
    QUORVEX_HANDLER(on_acd_call_established);
    QUORVEX_HANDLER(on_set_client_agent_state);
    QUORVEX_HANDLER(on_record_query_port_conf);
    QUORVEX_HANDLER(on_route_select_conf);
    QUORVEX_HANDLER(on_route_request_conf);
    QUORVEX_HANDLER(on_route_stop_conf);

    void record_call();
    void probe_gateway_lan();
    static void on_gateway_probe(const std::shared_ptr<answer_call>& self);
    static void gateway_probed(const std::shared_ptr<answer_call>& self, bool answered);
    void set_up_media();
    void choose_codec();
    void notify_ringing();
    void answer();
    bool takes_establishment(const std::string& call_id) const;
    void established();
    void query_agent_state(int32_t state);
    void call_finished_at_acd();
    void connected();
    void advance();
    // The server that the call's requests go to, by the caller's type.
    void caller_server(uint32_t& ip, uint16_t& port) const;
    MediaInfoList media_description() const;

    // Media paths (answer_call_media.cpp).
    void decide_path();
    void path_decided();
    void relay_granted(const char* key, any holder);
    void request_transmit();
    void clear_transmit_request(const char* data, int32_t length);
    bool open_media();
    bool open_stream(int mode);
    bool start_media();
    stream_param relay_params(uint32_t remote_ip, uint16_t remote_port) const;
    void drop_stream();
    void answer_test_net();
    std::shared_ptr<answer_call> self();
};

}  // namespace quorvex
