#include "tools/platform_sim/platform.h"

#include "service/protocol/dialling_messages.h"
#include "service/protocol/gateway_messages.h"
#include "service/protocol/msg_numbers.h"

// The extension look-up: the data center's phone search names the agent and the real numbers behind
// an extension of the scenario, and the ACD says whether an agent is signed in and in which state.

namespace platform_sim {

using namespace quorvex;

void platform::install_extension_answers()
{
    get(roles::data_center)
        .set_default_answer({Class_PhoneSearch, Type_PhoneSearch_ExtNoInfo}, [this](const received_message& m) {
            auto conf = std::make_shared<SIPCCMsg_PhoneSearch_ExtNoInfoConf>();
            if (const auto* request = m.as<SIPCCMsg_PhoneSearch_ExtNoInfo>()) {
                if (!shortest(*conf)) conf->invokeID = request->invokeID;
                conf->managerID = request->managerID;
                const auto found = config_.extensions.find(request->extNo);
                if (found != config_.extensions.end()) {
                    conf->agentId = found->second.agent;
                    conf->realNoList = found->second.real_numbers;
                }
            }
            return std::vector<outgoing>{{conf, nullptr}};
        });

    get(roles::acd).set_default_answer({Class_Gateway, Type_Gateway_IsAgentLogin}, [this](const received_message& m) {
        auto conf = std::make_shared<SIPCCMsg_ACD_IsAgentLoginConf>();
        if (const auto* request = m.as<SIPCCMsg_Gateway_IsAgentLogin>()) {
            conf->agentID = request->agentID;
            conf->invokeType = request->invokeType;
            if (!shortest(*conf)) conf->invokeId = request->invokeId;
            if (const std::optional<agent_session> signed_in = session(request->agentID)) {
                conf->bIsAgentLogin = true;
                conf->agentState = signed_in->state;
            }
        }
        return std::vector<outgoing>{{conf, nullptr}};
    });
}

}  // namespace platform_sim
