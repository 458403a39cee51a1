#include "service/foundation/net_helpers.h"

#include <arpa/inet.h>

namespace quorvex {

std::string ip_to_string(uint32_t address)
{
    char text[INET_ADDRSTRLEN];
    in_addr in{};
    in.s_addr = address;
    return inet_ntop(AF_INET, &in, text, sizeof text) ? text : "";
}

uint32_t ip_from_string(const std::string& text)
{
    if (text.empty()) return INADDR_NONE;
    return inet_addr(text.c_str());
}

}  // namespace quorvex
