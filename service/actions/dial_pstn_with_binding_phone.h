#pragma once
// Dials an outside number for an agent who works through a bound phone: the platform's gateway
// manager rings the agent's own telephone, then the customer, and joins the two. The service
// carries no voice of its own here.

#include "service/protocol/conf.h"
#include "service/protocol/gateway_messages.h"
#include "service/session/action.h"
#include "service/session/agent.h"
#include "service/session/local_call.h"

#include <cstdint>
#include <memory>
#include <string>

namespace quorvex {

class dial_pstn_with_binding_phone : public action {
public:
    static constexpr const char* kName = "dial pstn with binding phone action";
    static constexpr int32_t kTimeoutMs = 60000;

    dial_pstn_with_binding_phone(action_user* user, agent* owner, conf* configuration,
                                 std::shared_ptr<transport_client> transport, const std::string& number);

    const message_map* get_message_map() const override;
    bool on_message(const std::shared_ptr<transport_client>& transport, int32_t msg_class, int32_t msg_type,
                    const char* data, int32_t length, uint32_t ip, uint16_t port) override;
    void start() override;
    void cancel(any reason) override;
    void on_timer_expired() override;

    std::string area_text() const;

    conf* configuration;
    std::string number;
    std::shared_ptr<local_call> call;
    int32_t established_count = 0;
    std::shared_ptr<SIPCCMsg_Gateway_QueryGWConf> gw_reply;
    int32_t match_result = 0;
    std::string area_code;
    bool is_mobile = false;
    bool mobile_area_lookup = false;
    std::string head;
    std::string configured_head;  // the head as Config.ini gives it, without the login's fallback
    std::string caller_number;

private:
    QUORVEX_HANDLER(on_agent_query_state_conf);
    QUORVEX_HANDLER(on_area_answer);
    QUORVEX_HANDLER(on_web_pstn_dial_conf);
    QUORVEX_HANDLER(on_call_established);
    QUORVEX_HANDLER(on_rec_info);
    QUORVEX_HANDLER(on_call_released);
    QUORVEX_HANDLER(on_set_client_agent_state);
    QUORVEX_HANDLER(on_query_gw_conf);

    void request_state(int32_t state, int32_t pstn);
    void query_gateway();
    void place_call(const std::string& dial_number, const std::string& call_trans_id);
    std::string first_group() const;

    enum class wait { none, state, area, gateway };
    wait waiting_ = wait::none;
};

}  // namespace quorvex
