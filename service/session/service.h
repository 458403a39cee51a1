#pragma once
// The root of the running service: it is the message loop, and it owns the local control link and
// the agent.

#include "service/session/agent.h"
#include "service/session/iface.h"
#include "service/session/ipccmsg_loop.h"

#include <memory>

namespace platform {
class stop_signals;
}
#include <string>
#include <vector>

namespace quorvex {

class service : public ipccmsg_loop {
public:
    // Throws when a transport cannot open its port.
    service(const std::vector<std::string>& command_line, std::string access_code,
            std::shared_ptr<call_actions> calls = nullptr);
    ~service() override;

    // Runs until the loop ends.
    void run();
    // From any thread: the exit call's path on the loop thread; the process ends within a bound
    // even when the loop is stuck.
    void exit_on_signal(int signal);
    // The stop signals come in through the loop's own wait and end the service by exit_on_signal.
    void take_stop_signals(platform::stop_signals& signals);

    void on_transport_msg(const std::shared_ptr<transport_client>& transport, int32_t msg_class, int32_t msg_type,
                          const char* data, int32_t length, uint32_t ip, uint16_t port);

    quorvex::iface iface;
    std::shared_ptr<quorvex::agent> agent;
};

// Builds, runs and deletes the service.
// The call actions sit above the session; the program hands them in. With signals, a stop signal
// ends the service as the control's exit call does: the call hung up, the agent logged out.
void run_service(const std::vector<std::string>& command_line, std::string access_code,
                 std::shared_ptr<call_actions> calls = nullptr, platform::stop_signals* signals = nullptr);

}  // namespace quorvex
