#pragma once
// Who may send the call actions their replies and reports.

#include "service/protocol/conf.h"

#include <cstdint>

namespace quorvex {

// A message of the ACD (class 2) or the user-state server (class 12) counts only from the server of
// that role in the configuration: it moves the agent's state and its call. Other classes are left
// to their handlers. A refusal is logged.
bool from_call_server(const conf& c, int32_t msg_class, int32_t msg_type, uint32_t ip, uint16_t port);

}  // namespace quorvex
