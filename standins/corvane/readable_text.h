#pragma once
// What the shell shows people: the agent states by name, and the service's texts with their
// <LC>KEY</LC> language keys in English and their control characters escaped.

#include <cstdint>
#include <string>

namespace corvane {

// "Talking" for 4; "unknown" outside the table.
std::string agent_state_text(int32_t state);

// Each <LC>KEY</LC> whose key the built-in table knows becomes its English text (others stay as
// they are); newlines, tabs and other control characters become escapes such as \n and \x01.
std::string readable_text(const std::string& text);

}  // namespace corvane
