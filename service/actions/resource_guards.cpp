#include "service/actions/resource_guards.h"

#include "service/foundation/time_texts.h"
#include "service/session/requests.h"

#include <utility>

namespace quorvex {

route_select_guard::route_select_guard(std::shared_ptr<transaction_interface> transaction,
                                       std::shared_ptr<CRouteSelector> selector, uint32_t ip, uint16_t port)
    : transaction_(std::move(transaction)), selector_(std::move(selector)), ip_(ip), port_(port)
{
}

route_select_guard::~route_select_guard()
{
    if (selector_ && selector_->GetHoldSucc()) selector_->SendRouteStop(transaction_, ip_, port_);
}

data_trans_guard::data_trans_guard(std::shared_ptr<transport_client> transport, uint32_t ip, uint16_t port,
                                   int32_t channel)
    : transport_(std::move(transport)), ip_(ip), port_(port), channel_(channel)
{
}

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

record_guard::~record_guard() { send_record_stop(ip_, port_, transport_, call_id_, seq_, now_datetime_string(), agent_); }

}  // namespace quorvex
