#pragma once
// The shell's commands: one line, a word and its arguments, becomes one call of the control.

#include "service/protocol/control_link_args.h"

#include <memory>
#include <string>

namespace corvane {

// The call for a command line; nullptr, with why set, for a line that is not a call.
std::unique_ptr<quorvex::link_frame_writer> command_call(const std::string& line, std::string& why);

// The commands and what they take, one a line.
std::string command_help();

}  // namespace corvane
