#pragma once
// The service's side of the local control link: a reliable-UDP transport on a free loopback port,
// whose every datagram becomes a task on the loop.

#include "service/foundation/messaging/transport_client.h"

#include <cstdint>
#include <memory>
#include <string>

namespace quorvex {

class ipccmsg_loop;

class base_iface {
public:
    // Address and port in network order.
    virtual bool send(const char* data, int32_t length, uint32_t ip, uint16_t port) = 0;
    virtual ~base_iface() = default;
};

class iface : public base_iface {
public:
    // Throws when the port cannot be opened.
    iface(ipccmsg_loop* loop, const std::string& local_port);
    ~iface() override;
    iface(const iface&) = delete;
    iface& operator=(const iface&) = delete;

    bool send(const char* data, int32_t length, uint32_t ip, uint16_t port) override;

    const std::shared_ptr<transport_client>& transport() const { return transport_; }

private:
    std::string local_port_;
    std::shared_ptr<transport_client> transport_;
};

// Ends the process at once, after a short pause and one log line, without clean-up.
[[noreturn]] void raise_error();
// Replaces what raise_error does after its log line, for fuzzing that must outlive an exit call. The
// function must not return (it throws); null restores the pause and the process's end.
using quit_function = void (*)();
void set_quit_function(quit_function quit);

}  // namespace quorvex
