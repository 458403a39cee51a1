// The desktop's rest and work commands, the action that asks the ACD for a state, and the ACD's own
// state order.

#include "service/foundation/Logging.h"
#include "service/protocol/IPCCMsgExchanger.h"
#include "service/protocol/agent_state_messages.h"
#include "service/protocol/message_dump.h"
#include "service/protocol/msg_numbers.h"
#include "service/session/agent.h"
#include "service/session/agent_states.h"
#include "service/session/decode_message.h"
#include "service/session/login_failures.h"
#include "service/session/requests.h"
#include "service/session/server_ports.h"
#include "service/session/step_actions.h"

namespace quorvex {

namespace {

constexpr int32_t kStateRequestTimeoutMs = 10000;
constexpr int32_t kNoParkReason = -1;
constexpr int32_t kStateRefusedError = 3002;
constexpr int32_t kAcdLoginType = 1;

}  // namespace

void set_agent_state_action::start()
{
    set_timeout(kStateRequestTimeoutMs);
    const server_endpoint acd = acd_server(*configuration);
    const std::string& agent_id = configuration->loginSucc.agentName_Return;
    if (state == Parking) {
        request_park_state(acd.ip, acd.port, get_transaction(), agent_id, park_reason_id,
                           get_park_reason(park_reason_id));
    } else {
        send_agent_query_state(acd.ip, acd.port, get_transaction(), agent_id, state, 0, 0, kNoParkReason,
                               std::string());
    }
}

const message_map* set_agent_state_action::get_message_map() const
{
    static const message_map_row rows[] = {
        map_row(Class_ACD, Type_ACD_AgentQueryStateConf, &set_agent_state_action::on_query_state_conf),
        map_end(),
    };
    static const message_map map = {&ipccmsg_target::root_map, rows};
    return &map;
}

std::string set_agent_state_action::get_park_reason(int32_t id) const
{
    const auto found = configuration->parkReasonMap.find(id);
    return found != configuration->parkReasonMap.end() ? found->second : std::string();
}

bool set_agent_state_action::on_query_state_conf(const std::shared_ptr<transport_client>&, int32_t, int32_t,
                                                 const char* data, int32_t length, uint32_t, uint16_t)
{
    SIPCCMsg_ACD_AgentQueryStateConf answer;
    if (!decode_and_trace(data, length, answer)) return true;
    if (answer.bQuerySucess) {
        owner()->set_agent_state(static_cast<uint32_t>(answer.agentState));
    } else {
        owner()->notify_system_msg("<LC>STRING_GET_STATE_FAIL</LC>");
        owner()->notify_event_pre_out_dial_end(format_error_code(kStateRefusedError));
    }
    finished();
    return true;
}

namespace {

struct state_command {
    int32_t required_state;
    int32_t other_required_state;  // -1: only the first
    const char* name;
    int32_t requested_state;
};

constexpr state_command kPark = {Waiting, -1, "set agent park", Parking};
constexpr state_command kUnPark = {Parking, -1, "set agent wait", Waiting};
constexpr state_command kProcess = {Waiting, -1, "set agent process", ForeProcess};
constexpr state_command kUnProcess = {ForeProcess, BackProcess, "set agent waiting", Waiting};

bool state_allows(const state_command& command, int32_t state)
{
    return state == command.required_state || state == command.other_required_state;
}

void start_state_action(agent& a, const state_command& command)
{
    auto action = std::make_shared<set_agent_state_action>(&a, &a, a.transport, command.requested_state, 0,
                                                           command.name, std::string());
    a.set_current_action(action.get());
    action->start();
}

// Ignored in the wrong state or while another action runs.
void run_state_command(agent& a, const state_command& command)
{
    if (!state_allows(command, a.agent_state) || a.get_current_action()) return;
    start_state_action(a, command);
}

}  // namespace

QUORVEX_HANDLER(agent::on_ActionPark)
{
    run_state_command(*this, kPark);
    return true;
}

QUORVEX_HANDLER(agent::on_ActionUnPark)
{
    run_state_command(*this, kUnPark);
    return true;
}

QUORVEX_HANDLER(agent::on_ActionProcess)
{
    run_state_command(*this, kProcess);
    return true;
}

// The end of work takes over from a call action that still runs, but not from another state request.
QUORVEX_HANDLER(agent::on_ActionUnProcess)
{
    if (!state_allows(kUnProcess, agent_state)) return true;
    if (const std::shared_ptr<action> current = get_current_action()) {
        if (dynamic_cast<set_agent_state_action*>(current.get()) != nullptr) return true;
        current->cancel_once(any());
        clear_current_action();
        reset_call();
    }
    start_state_action(*this, kUnProcess);
    return true;
}

// Only agents signed in through the ACD's own login type take its orders, and only from that ACD.
QUORVEX_HANDLER(agent::on_ACD_SetClientAgentState)
{
    if (configuration->loginType != kAcdLoginType) return true;
    if (!is_from(acd_server(*configuration), ip, port)) {
        LOG_WARN << "agent state order not from the ACD dropped";
        return true;
    }
    SIPCCMsg_ACD_SetClientAgentState order;
    if (!decode_and_trace(data, length, order)) return true;
    set_agent_state(static_cast<uint32_t>(order.agentState));
    return true;
}

}  // namespace quorvex
