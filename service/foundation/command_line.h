#pragma once

#include <string>
#include <vector>

namespace quorvex {

// The arguments of a command line: blanks, tabs and line breaks outside
// double quotes separate arguments; double quotes group and are dropped; there is no escape character.
std::vector<std::string> command_line_to_argv(const std::string& line);

}  // namespace quorvex
