#pragma once
// Names of the control link's function and event ids, agent states, calling results, login types,
// call party types and server kinds. Each gives a copy of the name, or "unknown".

#include <cstdint>
#include <string>

namespace quorvex {

std::string dispid_name(int32_t id);
std::string eventid_name(int32_t id);
std::string agent_state_name(int32_t state);
std::string agent_calling_name(int32_t result);
std::string login_type_name(int32_t type);
std::string party_type_name(int32_t type);         // blank-padded to 12
std::string party_type_name_tabbed(int32_t type);  // tab-padded
std::string server_type_name(int32_t kind);

// The name of an id read by its class: function ids for calls and answers (31, 32), event ids for
// events (33), message types for every other class.
std::string msg_name(int32_t msg_class, int32_t id);

}  // namespace quorvex
