#pragma once
// Server resources that one call holds: a relay channel, a route, a recording. Each holder lives in
// the call record under its key and sends the matching stop request when the record lets it go, so
// that the resource ends with the call.

#include "service/foundation/messaging/routeSelector/RouteSelector.h"
#include "service/foundation/messaging/transport_client.h"

#include <cstdint>
#include <memory>
#include <string>

namespace quorvex {

class route_select_guard {
public:
    route_select_guard(std::shared_ptr<transport_client> transport, std::shared_ptr<CRouteSelector> selector,
                       uint32_t ip, uint16_t port);
    ~route_select_guard();
    route_select_guard(const route_select_guard&) = delete;
    route_select_guard& operator=(const route_select_guard&) = delete;

private:
    std::shared_ptr<transport_client> transport_;
    std::shared_ptr<CRouteSelector> selector_;
    uint32_t ip_;
    uint16_t port_;
};

class data_trans_guard {
public:
    data_trans_guard(std::shared_ptr<transport_client> transport, uint32_t ip, uint16_t port, int32_t channel);
    ~data_trans_guard();
    data_trans_guard(const data_trans_guard&) = delete;
    data_trans_guard& operator=(const data_trans_guard&) = delete;

private:
    std::shared_ptr<transport_client> transport_;
    uint32_t ip_;
    uint16_t port_;
    int32_t channel_;
};

class transmit_guard {
public:
    transmit_guard(std::shared_ptr<transport_client> transport, uint32_t ip, uint16_t port, std::string call_id);
    ~transmit_guard();
    transmit_guard(const transmit_guard&) = delete;
    transmit_guard& operator=(const transmit_guard&) = delete;

private:
    std::shared_ptr<transport_client> transport_;
    uint32_t ip_;
    uint16_t port_;
    std::string call_id_;
};

class record_guard {
public:
    record_guard(std::shared_ptr<transport_client> transport, uint32_t ip, uint16_t port, std::string call_id,
                 int32_t seq, std::string agent);
    ~record_guard();
    record_guard(const record_guard&) = delete;
    record_guard& operator=(const record_guard&) = delete;

    int32_t sequence() const { return seq_; }

private:
    std::shared_ptr<transport_client> transport_;
    uint32_t ip_;
    uint16_t port_;
    std::string call_id_;
    int32_t seq_;
    std::string agent_;
};

}  // namespace quorvex
