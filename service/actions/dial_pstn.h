#pragma once
// Places an outbound call to an outside number: the forbidden-number check, the agent's dialling
// states at the ACD, the callee's area, the trunk and caller number, the gateway, the call set-up at
// the user-state server, then the call's voice path, the callee's answer and its release.

#include "service/foundation/messaging/gw_hb_checker.h"
#include "service/media/stream_param.h"
#include "service/protocol/call_messages.h"
#include "service/protocol/conf.h"
#include "service/protocol/dialling_messages.h"
#include "service/protocol/gateway_messages.h"
#include "service/session/action.h"
#include "service/session/agent.h"
#include "service/session/local_call.h"

#include <cstdint>
#include <optional>
#include <functional>
#include <memory>
#include <string>

namespace quorvex {

class audio_stream;

// A number the dial may send on: at most 64 characters, none of them a control character.
bool is_dial_number(const std::string& number);

// The dial-check service's answer: the integer "code" of a JSON object in decimal, empty for any
// other body.
std::string dial_check_code(const std::string& body);

// The text the desktop shows after "<LC>STRING_CALL_FAIL</LC>:" for a gateway's refusal.
std::string gateway_failure_text(const std::string& failed_cause);

// What the area-code server says of a number, from its "name=value|..." phone information: the
// operators (item 2), the callee's area code (item 4) and the match result (item 5); an item that is
// not there stays unset.
struct area_phone_info {
    std::optional<std::string> operators_info;
    std::optional<std::string> area_code;
    std::optional<int32_t> match_result;
};
area_phone_info read_area_phone_info(const std::string& phone_info);

// The gateway query's fields that every outside dial fills alike from the login and the number.
SIPCCMsg_Client_QueryGW gateway_query(const conf& c, const std::string& number, int32_t match_result);

class dial_pstn : public action {
public:
    static constexpr int32_t kTimeoutMs = 2147483647;
    static constexpr int32_t kCheckTimeoutMs = 2000;
    static constexpr uint32_t kProbePollMs = 100;
    static constexpr uint32_t kRingBackFirstMs = 7000;
    static constexpr uint32_t kRingBackEveryMs = 1000;

    // The remote check's answer on the loop thread: its code, or empty when the service failed.
    using check_done = std::function<void(std::string)>;
    using check_runner = std::function<void(const std::string& url, check_done done)>;

    dial_pstn(action_user* user, agent* owner, conf* configuration, std::string name,
              std::shared_ptr<transport_client> transport, std::string number);
    ~dial_pstn() override;

    const message_map* get_message_map() const override;
    bool on_message(const std::shared_ptr<transport_client>& transport, int32_t msg_class, int32_t msg_type,
                    const char* data, int32_t length, uint32_t ip, uint16_t port) override;
    void start() override;
    void cancel(any reason) override;
    bool on_request_timeout(const std::shared_ptr<ext_ipcc_message>& request,
                            const std::shared_ptr<ext_timer>& timer) override;

    // Number forms of the requests (dial_pstn_numbers.cpp).
    std::string area_query_number() const;
    std::string gateway_called_number() const;
    std::string make_real_number() const;
    // The gateway's number for a mobile callee, with or without the long-distance 0.
    static std::string rewrite_mobile(const std::string& new_phone_no, const std::string& gw_area_code,
                                      const std::string& callee_area_code);

    // The gateway list that gets a locally played ring-back; the process-wide backup-trunk flag.
    static std::vector<std::string>& ring_back_gateways();
    static bool& use_backup_trunk();

    // Where probe results, streams and the remote check come from; tests put in their own.
    std::shared_ptr<gw_hb_checker> probes = gw_hb_checker::instance();
    std::function<std::shared_ptr<audio_stream>(const stream_param&)> make_stream;
    check_runner run_check;

    conf* configuration;
    std::string number;
    std::string real_number;
    bool is_mobile = false;
    bool mobile_area_lookup = false;
    bool record_on_dial = false;
    std::string out_dial_head;
    std::string default_trunk_under_hold;
    std::shared_ptr<SIPCCMsg_Gateway_QueryGWConf> gateway_reply;
    std::string gw_area_code;
    std::string com_symbol;
    int32_t match_result = 0;
    std::string callee_area_code;
    std::string operators_info;
    std::shared_ptr<SIPCCMsg_ACD_CallUserConf> call_user_reply;
    std::shared_ptr<SIPCCMsg_ACD_CallEstablished> call_established;
    std::shared_ptr<local_call> new_call;
    std::shared_ptr<local_call> held_call;
    int32_t end_code = 0;
    bool under_hold = false;
    bool external_audio = false;
    bool media_failed = false;
    bool use_pass_through = true;
    bool released_by_callee = false;
    bool backup_retried = false;
    bool established = false;
    bool lan_ok = false;
    bool stream_open = false;
    bool ring_back_playing = false;
    uint64_t ring_back_timer = 0;
    std::string pass_through_number;
    stream_param params;

private:
    QUORVEX_HANDLER(on_agent_query_state_conf);
    QUORVEX_HANDLER(on_area_answer);
    QUORVEX_HANDLER(on_query_gw_conf);
    QUORVEX_HANDLER(on_agent_make_call_conf);
    QUORVEX_HANDLER(on_call_user_conf);
    QUORVEX_HANDLER(on_start_trans_conf);
    QUORVEX_HANDLER(on_call_established);
    QUORVEX_HANDLER(on_call_user_failed);
    QUORVEX_HANDLER(on_rec_info);
    QUORVEX_HANDLER(on_callee_answered);
    QUORVEX_HANDLER(on_call_released);
    QUORVEX_HANDLER(on_route_select_conf);
    QUORVEX_HANDLER(on_route_request_conf);
    QUORVEX_HANDLER(on_route_stop_conf);
    QUORVEX_HANDLER(on_check_and_count_conf);

    // The server each reply must come from; false for a message this action does not take.
    bool expected_sender(int32_t msg_class, int32_t msg_type, uint32_t ip, uint16_t port) const;
    // False for a reply this dial does not wait for now: a repeat, one for another call, one too
    // early. Such a reply must not clear the pending request it would seem to answer.
    bool awaited(int32_t msg_class, int32_t msg_type, const char* data, int32_t length) const;
    std::shared_ptr<dial_pstn> self();

    void check_forbidden();
    void on_check_dialing_result(const std::string& code);
    void area_step();
    bool area_query_needed() const;
    void query_area();
    void query_gateway();
    void query_agent_state(int32_t state);
    void refuse(const std::string& text);
    int32_t back_state() const;
    // The dialled number without its trunk prefix and ':'.
    void make_call(const std::string& call_id, const std::string& call_trans_id);
    void request_recording();
    bool backup_trunk_redial();
    void try_finish();
    void report(bool ok);

    // Trunk, caller number (dial_pstn_numbers.cpp).
    void trunk_and_number_step();
    void send_check_count_for_dail();
    void caller_number_done();

    // Media (dial_pstn_media.cpp).
    void update_call_info();
    void start_lan_test();
    static void poll_lan_test(const std::shared_ptr<dial_pstn>& self);
    void set_up_media();
    void open_on_hand();
    int32_t open_audio_stream();
    void create_audio_stream(uint32_t ip, uint16_t port);
    void connected_steps();
    void start_ringback();
    static void on_ringback_tick(const std::shared_ptr<dial_pstn>& self);
    void stop_ringback();
    bool ring_back_gateway() const;

    enum class wait { none, state, area, count, gateway };
    wait waiting_ = wait::none;
    int32_t requested_state_ = -1;
    std::vector<int32_t> taken_states_;
};

}  // namespace quorvex
