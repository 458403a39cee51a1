#pragma once
// Takes over a call that another agent hands to this one: after the ACD's preparation and its
// hand-over, a record of the customer's call replaces the consulting call, its voice goes to the
// customer's gateway (over the gateway's LAN address when that answers, or through the relay the
// login named), and the ACD's move to Talking makes it the agent's active call.

#include "service/actions/checked_action.h"
#include "service/foundation/messaging/gw_hb_checker.h"
#include "service/media/stream_param.h"
#include "service/protocol/transfer_messages.h"
#include "service/protocol/transmit_messages.h"
#include "service/session/agent.h"
#include "service/session/local_call.h"

#include <functional>
#include <memory>
#include <string>

namespace quorvex {

class audio_stream;

class transfer_to_me : public checked_action {
public:
    static constexpr const char* kName = "transfer to me action";
    static constexpr int32_t kTimeoutMs = 10000;

    transfer_to_me(action_user* user, agent* owner, std::string name, std::shared_ptr<transport_client> transport,
                   std::shared_ptr<SIPCCMsg_ACD_PrepareTransfer> prepare,
                   std::shared_ptr<SIPCCMsg_ACD_TransferCall> transfer);

    const message_map* get_message_map() const override;
    void start() override;
    bool on_request_timeout(const std::shared_ptr<ext_ipcc_message>& request,
                            const std::shared_ptr<ext_timer>& timer) override;

    std::shared_ptr<SIPCCMsg_ACD_PrepareTransfer> prepare;
    std::shared_ptr<SIPCCMsg_ACD_TransferCall> transfer;
    std::shared_ptr<local_call> old_call;
    std::shared_ptr<local_call> new_call;
    std::string caller_number;
    stream_param param;

    // Replaceable by tests.
    std::shared_ptr<gw_hb_checker> probes = gw_hb_checker::instance();
    std::function<std::shared_ptr<audio_stream>(const stream_param&)> make_stream;

private:
    // relay: the relay's channel is asked; state: the move to Talking is asked.
    enum class wait { nothing, relay, state };

    bool awaited(int32_t msg_class, int32_t msg_type, const char* data, int32_t length) const override;
    QUORVEX_HANDLER(on_query_state_conf);
    QUORVEX_HANDLER(on_start_trans_conf);

    bool has_relay() const;
    void probe_gateway();
    static void gateway_probed(const std::shared_ptr<transfer_to_me>& self, bool answered);
    void main_process();
    void choose_codec();
    void build_call();
    void open_call_stream();

    wait waiting_ = wait::nothing;
};

}  // namespace quorvex
