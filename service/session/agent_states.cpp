#include "service/session/agent_states.h"

namespace quorvex {

bool is_in_call_state(int32_t state)
{
    switch (state) {
    case Ringing:
    case Talking:
    case OpTalking:
    case Holding:
    case Held:
    case Dialing:
    case DialUnderHold:
    case TalkUnderHold:
    case ConferencePreside:
    case ConferenceJoin:
        return true;
    default:
        return false;
    }
}

}  // namespace quorvex
