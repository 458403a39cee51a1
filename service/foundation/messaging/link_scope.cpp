/*
 * Turns a link scope into the address to bind and the test for incoming sources.
 */
#include "service/foundation/messaging/link_scope.h"

#include <arpa/inet.h>
#include <netinet/in.h>

namespace quorvex {

namespace {

constexpr uint32_t kLoopbackNet = 0x7F000000;  // 127.0.0.0/8, host order
constexpr uint32_t kLoopbackMask = 0xFF000000;

}  // namespace

std::string bind_address(link_scope scope) { return scope == link_scope::loopback ? "127.0.0.1" : "0.0.0.0"; }

bool accepts_source(link_scope scope, uint32_t ip)
{
    if (scope == link_scope::network) return true;
    return (ntohl(ip) & kLoopbackMask) == kLoopbackNet;
}

}  // namespace quorvex
