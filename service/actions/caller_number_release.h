#pragma once
// Hands a counted caller number back to the data center. The release goes out on the agent's own
// reliable channel, which re-sends it until the data center's transport takes it, whatever becomes
// of the action that asked: an action that ends first would otherwise leak the number's count.

#include "service/protocol/conf.h"
#include "service/session/agent.h"

#include <string>

namespace quorvex {

// Whether the login has the data center count caller numbers: the login reply's checkCallerIDFL,
// a signed byte, positive.
bool counts_caller_numbers(const conf& c);

void release_caller_number(agent& owner, const std::string& caller_number);

}  // namespace quorvex
