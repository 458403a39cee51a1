#pragma once
// What the shell knows before it sends a command: the operations the service does not have yet,
// arguments the command cannot take, and commands the agent's state does not allow (the service
// would drop them without a word).

#include <cstdint>
#include <string>

namespace corvane {

// Why a command line (one key for dtmf) is not sent, in the command's own words; empty when it may
// go. agent_state is the last state the service reported (0 before any).
std::string command_refusal(const std::string& line, int32_t agent_state);

}  // namespace corvane
