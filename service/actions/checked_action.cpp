/*
 * Filters replies before action::on_message dispatches them to a derived action's handlers. A
 * message must first appear in the action's map chain, then come from the server of its class, and
 * then be one that the derived awaited() says is due. Unmapped kinds return false, while refused
 * ones return true and so count as handled.
 */
#include "service/actions/checked_action.h"

#include "service/foundation/Logging.h"
#include "service/foundation/net_helpers.h"
#include "service/protocol/msg_numbers.h"
#include "service/session/agent.h"
#include "service/session/server_ports.h"

#include <arpa/inet.h>

#include <utility>

namespace quorvex {

checked_action::checked_action(action_user* user, agent* owner, std::string name,
                               std::shared_ptr<transport_client> transport)
    : action(user, owner, std::move(name), std::move(transport)), configuration(owner->configuration.get())
{
}

bool checked_action::maps(int32_t msg_class, int32_t msg_type) const
{
    // Walks from the action's own map to its bases; a null base function or a null base map ends
    // the walk, and kMapEnd ends a table.
    for (const message_map* map = get_message_map(); map != nullptr; map = map->base ? map->base() : nullptr) {
        for (const message_map_row* row = map->rows; row != nullptr && row->msg_class != kMapEnd; ++row) {
            if (row->msg_class == msg_class && row->msg_type == msg_type) return true;
        }
    }
    return false;
}

bool checked_action::from_its_server(int32_t msg_class, uint32_t ip, uint16_t port) const
{
    switch (msg_class) {
    case Class_ACD:
        return is_from(acd_server(*configuration), ip, port);
    case Class_UState:
        return is_from(user_state_server(*configuration), ip, port);
    case Class_DataTrans:
        return is_from(data_trans_relay(*configuration), ip, port);
    case Class_PhoneSearch:
        return is_from(data_center_server(*configuration), ip, port);
    default:
        // A mapped kind of a class without a case here is refused, so mapping a new class needs a
        // case too.
        return false;
    }
}

bool checked_action::on_message(const std::shared_ptr<transport_client>& transport, int32_t msg_class,
                                int32_t msg_type, const char* data, int32_t length, uint32_t ip, uint16_t port)
{
    if (!maps(msg_class, msg_type)) return false;
    // Both checks are evaluated before the call, so awaited() also runs for a wrong sender and
    // must cope with arbitrary bytes.
    if (drop_unexpected_reply(from_its_server(msg_class, ip, port), awaited(msg_class, msg_type, data, length),
                              msg_class, msg_type, ip, port))
        return true;
    return action::on_message(transport, msg_class, msg_type, data, length, ip, port);
}

}  // namespace quorvex
