#pragma once
// Smart routing: reaching a call's media gateway through a relay node of the platform. The
// selector measures the route nodes (CRouteProber), sends its measurements with each route
// question to the route-select service, takes the first node of the answer as the relay, opens a
// relay channel there, releases it when the call's media ends and reports routes that carried no
// voice. The service chooses the route; the selector never ranks nodes itself.
//
// Every public method runs on the caller's thread (the message loop); the prober has two threads
// of its own from Start until destruction.

#include "service/foundation/messaging/routeSelector/RouteProber.h"
#include "service/foundation/messaging/transaction_interface.h"
#include "service/protocol/route_select_messages.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

class CRouteSelector {
public:
    // Routes answered and not yet stopped. An agent has one call and a few legs beside it at a time;
    // more are left over from channels that were never confirmed or never released.
    static constexpr size_t kMaxPendingRoutes = 8;

    explicit CRouteSelector(quorvex::route_probe_timing timing = {});
    CRouteSelector(const CRouteSelector&) = delete;
    CRouteSelector& operator=(const CRouteSelector&) = delete;
    ~CRouteSelector();

    // True once Start has succeeded; callers route a call through the selector only then.
    bool GetHoldSucc() const { return started_; }

    // Addresses and ports in network order.
    void AddSelectServer(uint32_t ip, uint16_t port);
    void AddServerData(const std::vector<quorvex::route_node>& nodes);
    bool Start(int32_t mode);

    // Asks the route-select service for a route to the gateway (by_gateway) or to the call;
    // false when the gateway is not a known node or no route-select server is known.
    bool SendRouteSelect(const std::shared_ptr<quorvex::transaction_interface>& transaction, uint32_t gw_ip, uint16_t gw_port,
                         bool by_gateway, const std::string& call_id);
    // Takes the answer to the latest route select: the relay node and the nodes behind it. With
    // kMaxPendingRoutes pending, the oldest route whose channel was never confirmed makes room;
    // with every one confirmed, the answer is refused.
    bool OnRouteSelectConf(const SIPCCMsg_RouteSelect_RouteSelectConf& answer, uint32_t& node_ip, uint16_t& node_port,
                           std::vector<quorvex::route_node>& rest);
    bool SendRouteRequest(const std::shared_ptr<quorvex::transaction_interface>& transaction, uint32_t node_ip, uint16_t node_port,
                          std::vector<quorvex::route_node> rest);
    // Takes a relay node's channel confirmation; relay_port is where the call's media goes, at sender_ip.
    bool OnRouteRequestConf(const SIPCCMsg_RouteSelect_RouteRequestConf& confirmation, uint32_t sender_ip,
                            uint16_t& relay_port);
    // The release of the confirmed channel at ip and relay_port, to go to node_ip:node_port; null
    // when there is none. The channel counts as released: the caller sends the stop on a road that
    // outlives the action that opened it, since the call's media ends later.
    std::shared_ptr<SIPCCMsg_RouteSelect_RouteStop> TakeRouteStop(uint32_t ip, uint16_t relay_port, uint32_t& node_ip,
                                                                  uint16_t& node_port);
    // Reports the nodes of the latest accepted route as having carried no voice.
    bool SendAgentReport(const std::shared_ptr<quorvex::transaction_interface>& transaction, const std::string& agent_name);

private:
    struct server_address {
        uint32_t ip;
        uint16_t port;
    };

    struct pending_route {
        int32_t invoke_id;
        uint32_t node_ip;
        uint16_t node_port;        // the node's MainPort
        uint16_t relay_port = 0;   // network order; 0 until the channel is confirmed
        int32_t channel_id = 0;
        std::vector<quorvex::route_node> rest;
        uint64_t sequence = 0;  // order of the answers
    };

    int32_t next_invoke_id();
    bool make_room_for_route();

    mutable std::mutex lock_;  // taken before the prober's measurement lock
    int32_t invoke_id_ = 0;
    bool asked_ = false;  // a route select went out under invoke_id_
    std::atomic<bool> started_{false};
    CRouteProber prober_;
    std::vector<server_address> servers_;
    std::vector<quorvex::route_node> nodes_;
    std::map<int32_t, pending_route> pending_;  // by invoke id
    uint64_t answers_ = 0;
    std::vector<quorvex::route_node> last_answer_;
    bool by_gateway_ = false;
    std::string call_id_;
    uint32_t gw_ip_ = 0;
    uint16_t gw_port_ = 0;
    std::mt19937 random_;
    std::uniform_int_distribution<int32_t> draw_{0, 32767};
};
