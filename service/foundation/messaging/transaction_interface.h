#pragma once
// What the foundation needs of an action's request tracker. The agent session owns the tracker
// and its re-send timers; the route selector only asks whether the action still runs, registers
// each request it makes and sends it.

#include "service/protocol/SIPCCMessage.h"

#include <cstdint>
#include <memory>

namespace quorvex {

class transaction_interface {
public:
    virtual ~transaction_interface() = default;

    // True while the owning action runs.
    virtual bool active() const = 0;

    // Registers the message as a request waiting for its reply and arms its re-send timer.
    // Address and port in network order.
    virtual void add_pending(std::shared_ptr<SIPCCMessage> message, uint32_t ip, uint16_t port) = 0;

    // While active, hands the message to the transport client and returns its result; sends
    // nothing and returns false otherwise. Address and port in network order.
    virtual bool send(std::shared_ptr<SIPCCMessage> message, uint32_t ip, uint16_t port, bool direct) = 0;
};

}  // namespace quorvex
