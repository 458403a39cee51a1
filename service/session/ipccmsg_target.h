#pragma once
// The base of every object that receives messages. Each class has one static message map: rows of
// (message class, message type, member function), and the map of the class it derives from. A
// message walks the maps from the most derived class to the base; the first handler that answers
// true takes it.

#include "service/foundation/messaging/transport_client.h"

#include <cstdint>
#include <memory>

namespace quorvex {

class ipccmsg_target;

using ipccmsg_handler = bool (ipccmsg_target::*)(const std::shared_ptr<transport_client>&, int32_t, int32_t,
                                                 const char*, int32_t, uint32_t, uint16_t);

// A table ends at the first row whose class is kMapEnd.
constexpr int32_t kMapEnd = -1;

struct message_map_row {
    int32_t msg_class;
    int32_t msg_type;
    ipccmsg_handler handler;
};

struct message_map {
    const message_map* (*base)();  // none for the root map
    const message_map_row* rows;
};

// A row for a handler of a derived class.
template <class T>
constexpr message_map_row map_row(int32_t msg_class, int32_t msg_type,
                                  bool (T::*handler)(const std::shared_ptr<transport_client>&, int32_t, int32_t,
                                                     const char*, int32_t, uint32_t, uint16_t))
{
    return {msg_class, msg_type, static_cast<ipccmsg_handler>(handler)};
}

constexpr message_map_row map_end() { return {kMapEnd, kMapEnd, nullptr}; }

class ipccmsg_target {
public:
    virtual ~ipccmsg_target() = default;

    // The map walk: true when a handler took the message.
    virtual bool on_message(const std::shared_ptr<transport_client>& transport, int32_t msg_class, int32_t msg_type,
                            const char* data, int32_t length, uint32_t ip, uint16_t port);
    virtual const message_map* get_message_map() const { return root_map(); }

    // The root's map: no rows, no base.
    static const message_map* root_map();
};

}  // namespace quorvex
