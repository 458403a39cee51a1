#pragma once
// Driving the control from a benchmark: a command typed as in the corvane shell.

#include "standins/corvane/commands.h"
#include "standins/corvane/control.h"

#include <string>

namespace bench_control {

// Whether the line made a call and the control sent it.
inline bool send(corvane::control& c, const std::string& line)
{
    std::string why;
    const auto call = corvane::command_call(line, why);
    return call && c.call(*call);
}

}  // namespace bench_control
