#pragma once
// Resolves an extension before anything is dialled: the data center names the agent and the real
// numbers behind it, the ACD says whether that agent is logged in. The agent then dials what the
// look-up found (`target`).

#include "service/actions/checked_action.h"
#include "service/protocol/dialling_messages.h"
#include "service/protocol/gateway_messages.h"
#include "service/session/agent.h"
#include "service/session/call_actions.h"

#include <cstdint>
#include <memory>
#include <string>

namespace quorvex {

class query_extno_info : public checked_action {
public:
    static constexpr const char* kName = "query extno info action";

    // text: the extension as typed, with its closing character ("801#").
    query_extno_info(action_user* user, agent* owner, std::string name, std::shared_ptr<transport_client> transport,
                     const std::string& text);

    const message_map* get_message_map() const override;
    void start() override;
    bool on_request_timeout(const std::shared_ptr<ext_ipcc_message>& request,
                            const std::shared_ptr<ext_timer>& timer) override;

    // The agent behind the extension when it is logged in, waiting and not on a bound phone; else
    // the first real number; both empty when there is nothing to dial.
    extension_target target() const;

    std::string ext_no;
    SIPCCMsg_PhoneSearch_ExtNoInfoConf ext_info_conf;
    SIPCCMsg_ACD_IsAgentLoginConf login_conf;

private:
    enum class wait { nothing, state, ext_info, agent_login };

    bool awaited(int32_t msg_class, int32_t msg_type, const char* data, int32_t length) const override;
    void send_ext_query();
    QUORVEX_HANDLER(on_ext_no_info_conf);
    QUORVEX_HANDLER(on_is_agent_login_conf);
    QUORVEX_HANDLER(on_query_state_conf);

    wait waiting_ = wait::nothing;
};

}  // namespace quorvex
