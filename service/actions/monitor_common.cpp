/*
 * Looks up the local address as text and converts it to a number; an empty or unparsable text
 * gives INADDR_NONE.
 */
#include "service/actions/monitor_common.h"

#include "service/foundation/net_helpers.h"

#include <arpa/inet.h>

#include <string>

namespace quorvex {

uint32_t local_address_toward_acd(const conf& c)
{
    const std::string local = get_local_ip(c.loginSucc.acdServerIP);
    in_addr address{};
    if (local.empty() || inet_pton(AF_INET, local.c_str(), &address) != 1) return INADDR_NONE;
    return address.s_addr;
}

}  // namespace quorvex
