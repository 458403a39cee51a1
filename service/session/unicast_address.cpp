/*
 * Converts the address to host order, which the INADDR constants and IN_MULTICAST expect, before
 * ruling out non-host values.
 */
#include "service/session/unicast_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

namespace quorvex {

bool is_unicast_address(uint32_t ip)
{
    const uint32_t host = ntohl(ip);
    return host != INADDR_ANY && host != INADDR_BROADCAST && !IN_MULTICAST(host);
}

}  // namespace quorvex
