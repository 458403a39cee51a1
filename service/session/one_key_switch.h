#pragma once
// What the switch-over service's run-time report reads from the machine.

#include <string>
#include <vector>

namespace quorvex {

// Whether a line of the hosts file that is not a comment names one of the platform's hosts; false
// when the file cannot be read.
bool hosts_file_names_platform(const std::string& path, const std::vector<std::string>& host_names);

}  // namespace quorvex
