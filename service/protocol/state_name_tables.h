#pragma once
// The name tables behind state_names.h, in value order.

#include "service/protocol/msg_names.h"

namespace quorvex {

extern const enum_name kDispidNames[108];
extern const enum_name kEventidNames[25];
extern const enum_name kAgentStateNames[18];
extern const enum_name kAgentCallingNames[10];
extern const enum_name kLoginTypeNames[3];
extern const enum_name kPartyTypeNames[9];
extern const enum_name kPartyTypeNamesTabbed[9];
extern const enum_name kServerTypeNames[52];

}  // namespace quorvex
