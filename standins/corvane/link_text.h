#pragma once
// Answers and events as one readable line each, read by the argument layout of their id.

#include "standins/corvane/control.h"

#include <string>

namespace corvane {

std::string describe(const link_message& m);
// The same for people: agent states with their names, texts readable (readable_text.h).
std::string describe_readable(const link_message& m);

// The agent state an event 5 carries; false for any other message.
bool state_change(const link_message& m, int32_t& state);

}  // namespace corvane
