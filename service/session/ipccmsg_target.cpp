/*
 * Finds the handler for a message by walking static tables from the most derived class down to the
 * root, whose null base ends the walk.
 */
#include "service/session/ipccmsg_target.h"

namespace quorvex {

const message_map* ipccmsg_target::root_map()
{
    static const message_map_row rows[] = {map_end()};
    static const message_map map = {nullptr, rows};
    return &map;
}

bool ipccmsg_target::on_message(const std::shared_ptr<transport_client>& transport, int32_t msg_class,
                                int32_t msg_type, const char* data, int32_t length, uint32_t ip, uint16_t port)
{
    for (const message_map* map = get_message_map(); map != nullptr; map = map->base ? map->base() : nullptr) {
        for (const message_map_row* row = map->rows; row->msg_class != kMapEnd; ++row) {
            if (row->msg_class != msg_class || row->msg_type != msg_type || row->handler == nullptr) continue;
            // A handler that answers false declines the message, and the search goes on with later
            // rows and then the base maps, so a base class can still take it.
            if ((this->*(row->handler))(transport, msg_class, msg_type, data, length, ip, port)) return true;
        }
    }
    return false;
}

}  // namespace quorvex
