#pragma once
// The shell's commands: one line, a word and its arguments, becomes one call of the control.

#include "service/protocol/control_link_args.h"

#include <memory>
#include <string>
#include <vector>

namespace corvane {

// The call for a command line; nullptr, with why set, for a line that is not a call.
std::unique_ptr<quorvex::link_frame_writer> command_call(const std::string& line, std::string& why);

// The lines a typed line stands for: "dtmf DIGITS" is one "dtmf KEY" per key; any other line itself.
std::vector<std::string> command_lines(const std::string& line);

// The commands and what they take, one a line.
std::string command_help();

}  // namespace corvane
