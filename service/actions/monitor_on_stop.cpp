/*
 * Finds the supervisor among the active call's connections by name, closes the destination stored
 * there and removes the record; with no call or no match it simply finishes.
 */
#include "service/actions/monitor_on_stop.h"

#include "service/media/audio_stream.h"

#include <utility>

namespace quorvex {
namespace {

constexpr int32_t kTimeoutMs = 32000;

}  // namespace

monitor_on_stop::monitor_on_stop(action_user* user, agent* owner, std::shared_ptr<transport_client> transport,
                                 std::string supervisor_name)
    : action(user, owner, kName, std::move(transport)),
      call(owner->get_active_call()),
      supervisor(std::move(supervisor_name))
{
}

void monitor_on_stop::start()
{
    set_timeout(kTimeoutMs);
    if (call) {
        if (const connection* listener = call->find_connection(supervisor)) {
            if (const auto stream = call->get_audio_stream()) {
                stream->close_monit_stream(listener->device.ip, listener->device.port);
            }
            // Comes last, because listener points into the connections that this changes.
            call->remove_connection(supervisor);
        }
    }
    finished();
}

}  // namespace quorvex
