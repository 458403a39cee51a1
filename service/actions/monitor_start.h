#pragma once
// The supervisor's listen-in on another agent's call: the ACD's talking-agent list tells where the
// agent's service is reached; a listen-only iLBC stream of our own is opened and its address sent
// there; the agent's acceptance makes that stream the supervisor's active call. Replies are taken
// only from the server asked (the ACD, or the target agent's service named by the ACD) and only in
// the step that waits for them.

#include "service/media/stream_param.h"
#include "service/protocol/conf.h"
#include "service/protocol/conference_messages.h"
#include "service/session/action.h"
#include "service/session/agent.h"
#include "service/session/local_call.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quorvex {

class audio_stream;

class monitor_start : public action {
public:
    static constexpr const char* kName = "monitor_start action";
    static constexpr int32_t kTimeoutMs = 10000;

    monitor_start(action_user* user, agent* owner, std::shared_ptr<transport_client> transport, std::string target);

    const message_map* get_message_map() const override;
    bool on_message(const std::shared_ptr<transport_client>& transport, int32_t msg_class, int32_t msg_type,
                    const char* data, int32_t length, uint32_t ip, uint16_t port) override;
    void start() override;

    std::vector<std::string> talking_agent_list;
    std::string target_agent;
    uint32_t target_ip = 0;    // network order
    uint16_t target_port = 0;  // network order
    std::shared_ptr<local_call> listen_call;

    // Replaceable by tests.
    std::function<std::shared_ptr<audio_stream>(const stream_param&)> make_stream;

private:
    enum class wait { nothing, state, talking_agents, answer };

    QUORVEX_HANDLER(on_monit_request_conf);
    QUORVEX_HANDLER(on_query_state_conf);
    QUORVEX_HANDLER(on_get_talking_agent_conf);

    bool from_expected_sender(int32_t msg_class, uint32_t ip, uint16_t port) const;
    wait awaited_by(int32_t msg_class, int32_t msg_type) const;
    void query_talking_agents();
    void find_target();
    void open_listen_call();
    void start_listening(const SIPCCMsg_Client_MonitRequestConf& reply);

    conf* configuration;
    wait waiting_ = wait::nothing;
};

}  // namespace quorvex
