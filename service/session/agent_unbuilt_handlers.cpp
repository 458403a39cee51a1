#include "service/session/agent.h"

#include "service/foundation/Logging.h"
#include "service/session/agent_states.h"
#include "service/session/logout.h"

// Handlers of the agent's message map whose work is not built yet. Each declines its message, so
// dispatch logs it as unhandled and drops it, as it does any message without a handler. A handler
// leaves this list when its own file defines it.
#define QUORVEX_UNBUILT(name)                                                                              \
    bool agent::name(const std::shared_ptr<transport_client>&, int32_t, int32_t, const char*, int32_t, uint32_t, \
                     uint16_t)                                                                            \
    {                                                                                                     \
        return false;                                                                                     \
    }

namespace quorvex {

QUORVEX_UNBUILT(on_ActionGetTalkingAgent)
QUORVEX_UNBUILT(on_ACD_GetTalkingAgentConf)
QUORVEX_UNBUILT(on_ActionStartMonit)
QUORVEX_UNBUILT(on_ActionStopMonit)
QUORVEX_UNBUILT(action_monitor_clear_call)
QUORVEX_UNBUILT(on_Client_StopMonit)
QUORVEX_UNBUILT(on_MonitorClearCall)
QUORVEX_UNBUILT(on_ActionMonitorEarTalk)
QUORVEX_UNBUILT(on_ActionMonitorStopEarTalk)
QUORVEX_UNBUILT(on_ActionMonitorInterrupt)


}  // namespace quorvex
