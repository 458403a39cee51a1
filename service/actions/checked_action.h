#pragma once
// The guard of the hold, transfer and extension look-up actions against a network that repeats, reorders and lies:
// a reply of a kind the action maps is taken only from the server of its class and only while the
// action waits for it. Anything else the action maps is dropped with a log line; kinds it does not
// map go their usual way.

#include "service/protocol/conf.h"
#include "service/session/action.h"

#include <cstdint>
#include <memory>
#include <string>

namespace quorvex {

class checked_action : public action {
public:
    checked_action(action_user* user, agent* owner, std::string name, std::shared_ptr<transport_client> transport);

    bool on_message(const std::shared_ptr<transport_client>& transport, int32_t msg_class, int32_t msg_type,
                    const char* data, int32_t length, uint32_t ip, uint16_t port) override;

protected:
    // Whether a mapped reply is due now (its request went out and no earlier reply took it).
    virtual bool awaited(int32_t msg_class, int32_t msg_type, const char* data, int32_t length) const = 0;

    conf* configuration;

private:
    bool maps(int32_t msg_class, int32_t msg_type) const;
    bool from_its_server(int32_t msg_class, uint32_t ip, uint16_t port) const;
};

}  // namespace quorvex
