#pragma once
// Names used by the call record text (local_call::to_string); each gives its own "unknown ..."
// text for a value it lacks.

#include <cstdint>
#include <string>

namespace quorvex {

std::string call_type_name(int32_t type);
std::string call_direction_name(int32_t direction);
std::string call_party_name(int32_t type);

}  // namespace quorvex
