/*
 * Holders that send the stop request for one server resource from their destructors, over a
 * transport they share ownership of. Each keeps the address and identifiers it was built with,
 * because the destructor has nothing else to go by. They cannot be copied, so one holder sends its
 * stop no more than once.
 */
#include "service/actions/resource_guards.h"

#include "service/foundation/time_texts.h"
#include "service/session/requests.h"

#include <utility>

namespace quorvex {

route_select_guard::route_select_guard(std::shared_ptr<transport_client> transport,
                                       std::shared_ptr<CRouteSelector> selector, uint32_t ip, uint16_t port)
    : transport_(std::move(transport)), selector_(std::move(selector)), ip_(ip), port_(port)
{
}

// The call record lets go of the route after the action that opened it has ended: the stop goes
// straight through the agent's transport, not through the action's transaction.
route_select_guard::~route_select_guard()
{
    // Without a selector, or when it reports no successful hold, there is no route to give back.
    if (!selector_ || !selector_->GetHoldSucc()) return;
    uint32_t node_ip = 0;
    uint16_t node_port = 0;
    // The stop goes to the node that TakeRouteStop() writes into node_ip and node_port, not to ip_
    // and port_, which are only its input.
    const auto stop = selector_->TakeRouteStop(ip_, port_, node_ip, node_port);
    if (stop) send_direct(transport_, stop, node_ip, node_port);
}

data_trans_guard::data_trans_guard(std::shared_ptr<transport_client> transport, uint32_t ip, uint16_t port,
                                   int32_t channel)
    : transport_(std::move(transport)), ip_(ip), port_(port), channel_(channel)
{
}

// There is no success check here as there is for the route: the stop goes out whenever the holder
// dies, so build one only for a channel that is really held.
data_trans_guard::~data_trans_guard() { send_data_trans_stop(ip_, port_, transport_, channel_); }

transmit_guard::transmit_guard(std::shared_ptr<transport_client> transport, uint32_t ip, uint16_t port,
                               std::string call_id)
    : transport_(std::move(transport)), ip_(ip), port_(port), call_id_(std::move(call_id))
{
}

transmit_guard::~transmit_guard() { send_transmit_stop_request(ip_, port_, transport_, call_id_); }

record_guard::record_guard(std::shared_ptr<transport_client> transport, uint32_t ip, uint16_t port,
                           std::string call_id, int32_t seq, std::string agent)
    : transport_(std::move(transport)), ip_(ip), port_(port), call_id_(std::move(call_id)), seq_(seq),
      agent_(std::move(agent))
{
}

// The time is read as the holder dies, so it marks the end of the recording; the other values date
// from its start.
record_guard::~record_guard() { send_record_stop(ip_, port_, transport_, call_id_, seq_, now_datetime_string(), agent_); }

}  // namespace quorvex
