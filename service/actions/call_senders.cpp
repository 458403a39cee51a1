/*
 * Compares the sender's address with the configured server of the message's class, so that
 * clear_call::on_message can drop a report from elsewhere before any handler acts on it.
 */
#include "service/actions/call_senders.h"

#include "service/foundation/Logging.h"
#include "service/foundation/net_helpers.h"
#include "service/protocol/state_names.h"
#include "service/protocol/msg_numbers.h"
#include "service/session/server_ports.h"

#include <arpa/inet.h>

namespace quorvex {

bool from_call_server(const conf& c, int32_t msg_class, int32_t msg_type, uint32_t ip, uint16_t port)
{
    server_endpoint server;
    if (msg_class == Class_ACD) {
        server = acd_server(c);
    } else if (msg_class == Class_UState) {
        server = user_state_server(c);
    } else {
        return true;
    }
    // Both address and port must fit the role's server; the port stays in network order until it
    // is logged.
    if (is_from(server, ip, port)) return true;
    LOG_WARN << msg_name(msg_class, msg_type) << " not from its server dropped, ip: " << ip_to_string(ip)
             << ", port: " << static_cast<unsigned int>(ntohs(port));
    return false;
}

}  // namespace quorvex
