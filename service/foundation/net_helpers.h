#pragma once
// IPv4 addresses are held as 32-bit values in network byte order; these turn them into text and back.

#include <cstdint>
#include <string>

namespace quorvex {

std::string ip_to_string(uint32_t address);
uint32_t ip_from_string(const std::string& text);  // INADDR_NONE for an empty or unreadable text

}  // namespace quorvex
