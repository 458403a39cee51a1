#pragma once
// The agent states (0 to 17), named as the desktop names them; the service's display names are
// agent_state_name's.

#include <cstdint>

namespace quorvex {

enum agent_state_value : int32_t {
    NoLogin = 0,
    Waiting = 1,
    Ringing = 2,
    Parking = 3,
    Talking = 4,
    OpTalking = 5,  // passive talk between agents
    ForeProcess = 6,
    BackProcess = 7,
    Holding = 8,
    Held = 9,
    Dialing = 10,
    DialUnderHold = 11,
    TalkUnderHold = 12,
    ConnSucc_NoSend = 13,  // abnormal connection
    PreDial = 14,
    ConferencePreside = 15,
    ConferenceJoin = 16,
    IVRnWait = 17,
};

// Ringing, talking, holding, held, dialling and conference states.
bool is_in_call_state(int32_t state);

}  // namespace quorvex
