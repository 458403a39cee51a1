/*
 * Keeps the state for routing a call through a relay node, from question to release.
 * SendRouteSelect draws an invoke id and remembers the destination, OnRouteSelectConf files the
 * answer under that id in pending_, SendRouteRequest asks the chosen node for a channel,
 * OnRouteRequestConf fills in its port, and TakeRouteStop removes the entry and builds the
 * release. Each step reads what the one before left, so the order matters. The two private helpers
 * count on their caller holding lock_.
 */
#include "service/foundation/messaging/routeSelector/RouteSelector.h"

#include "service/foundation/Logging.h"
#include "service/foundation/net_helpers.h"

#include <arpa/inet.h>

#include <algorithm>

namespace {

using quorvex::route_node;

constexpr int32_t kInvokeIdScale = 1000;

// The node lines of the selector's log: streamed piece by piece, so a long list is cut at the
// log line's end rather than lost whole.
struct node_lines {
    const std::vector<route_node>& nodes;
};

quorvex::LogStream& operator<<(quorvex::LogStream& out, const node_lines& lines)
{
    for (const route_node& node : lines.nodes) {
        out << "\r\n                    id:" << node.id << "," << "  ip:" << quorvex::ip_to_string(node.ip) << ","
            << "  MainPort:" << ntohs(node.MainPort) << ";" << "  TestPort:" << ntohs(node.TestPort) << ";"
            << "  Type:" << node.Type << ";";
    }
    return out;
}

// Registers the message with the transaction and sends it, only while the transaction is
// active; true when it went out.
bool send_through(const std::shared_ptr<quorvex::transaction_interface>& transaction, std::shared_ptr<SIPCCMessage> message,
                  uint32_t ip, uint16_t port)
{
    if (!transaction || !transaction->active()) return false;
    // Registered before it is sent, so that a quick reply already finds its request. The
    // registration gets a copy of the pointer because the send moves it away.
    transaction->add_pending(message, ip, port);
    transaction->send(std::move(message), ip, port, false);
    return true;
}

}  // namespace

CRouteSelector::CRouteSelector(quorvex::route_probe_timing timing)
    : prober_(std::move(timing)), random_(std::random_device()())
{
    LOG_INFO << "CRouteSelector Create!";
}

CRouteSelector::~CRouteSelector()
{
    LOG_INFO << "CRouteSelector Destroy!";
    prober_.Stop();
}

void CRouteSelector::AddSelectServer(uint32_t ip, uint16_t port)
{
    const std::lock_guard<std::mutex> hold(lock_);
    // Kept in the order of the calls; route selects and agent reports go to the first address
    // added.
    servers_.push_back({ip, port});
}

void CRouteSelector::AddServerData(const std::vector<route_node>& nodes)
{
    const std::lock_guard<std::mutex> hold(lock_);
    nodes_ = nodes;
    for (const route_node& node : nodes_) {
        prober_.AddNode(node.id, node.Type, node.ip, node.TestPort);
        LOG_INFO << "RouteSelector, AddServerData" << "id=" << node.id << ",type =" << node.Type
                 << ",ip= " << quorvex::ip_to_string(node.ip) << ".port=" << ntohs(node.TestPort);
    }
}

bool CRouteSelector::Start(int32_t mode)
{
    const std::lock_guard<std::mutex> hold(lock_);
    if (prober_.Running() || !prober_.Open(mode)) {
        LOG_INFO << "RouteSelector Start fail";
        return false;
    }
    prober_.Start();
    LOG_INFO << "RouteSelector Start succ";
    // Set last, because GetHoldSucc reads it without the lock: a caller that sees true finds the
    // prober already started.
    started_ = true;
    return true;
}

bool CRouteSelector::SendRouteSelect(const std::shared_ptr<quorvex::transaction_interface>& transaction, uint32_t gw_ip,
                                     uint16_t gw_port, bool by_gateway, const std::string& call_id)
{
    const std::lock_guard<std::mutex> hold(lock_);
    // The early returns leave invoke_id_, asked_ and the destination as they were, so a question
    // already out can still be answered.
    if (servers_.empty()) {
        LOG_INFO << "RouteSelector SendRouteSelect. no route select server";
        return false;
    }
    auto message = std::make_shared<SIPCCMsg_RouteSelect_RouteSelect>();
    if (by_gateway) {
        const auto gateway = std::find_if(nodes_.begin(), nodes_.end(), [&](const route_node& n) { return n.ip == gw_ip; });
        if (gateway == nodes_.end()) {
            LOG_INFO << "RouteSelector SendRouteSelect. no find GWIP info,use GWIP=" << quorvex::ip_to_string(gw_ip);
            return false;
        }
        message->measurements = prober_.TakeReport(gateway->id);
        message->DestGwId = gateway->id;
        // Each branch resets the other's fields, so that SendRouteRequest cannot mix a gateway
        // with the call id of an earlier question.
        call_id_.clear();
        gw_ip_ = gw_ip;
        gw_port_ = gw_port;
    } else {
        message->measurements = prober_.TakeReport(-1);
        message->CallId = call_id;
        message->DestGwId = 0;
        call_id_ = call_id;
        gw_ip_ = 0;
        gw_port_ = 0;
    }
    by_gateway_ = by_gateway;
    LOG_INFO << "RouteSelector  Send RouteSelect CallId=" << message->CallId << "，DestGwId=" << message->DestGwId;

    invoke_id_ = next_invoke_id();
    message->InvokeId = invoke_id_;
    // False when the transaction is missing or has ended; the method still returns true then, but
    // OnRouteSelectConf will accept no answer.
    asked_ = send_through(transaction, message, servers_.front().ip, servers_.front().port);
    return true;
}

bool CRouteSelector::OnRouteSelectConf(const SIPCCMsg_RouteSelect_RouteSelectConf& answer, uint32_t& node_ip,
                                       uint16_t& node_port, std::vector<route_node>& rest)
{
    const std::lock_guard<std::mutex> hold(lock_);
    if (answer.nodes.empty()) {
        LOG_INFO << "RouteSelector RouteSelectConf listsize=0";
        return false;
    }
    LOG_INFO << "RouteSelector " << "Quorvex, RouteSelector -> RouteSelectConf InvokeId:" << answer.InvokeId
             << " list:" << node_lines{answer.nodes};
    // Only the answer to the latest route select may choose the relay.
    if (!asked_ || answer.InvokeId != invoke_id_) {
        LOG_INFO << "RouteSelector RouteSelectConf InvokeId not match, expected:" << invoke_id_;
        return false;
    }

    // A repeated answer overwrites its own entry and needs no room. A refusal comes before any
    // member changes, so last_answer_ still holds the previous route.
    if (pending_.count(answer.InvokeId) == 0 && !make_room_for_route()) return false;

    last_answer_ = answer.nodes;
    const route_node& relay = answer.nodes.front();
    // For an answer A, B, C the relay is A and rest holds B and C; a single node leaves rest
    // empty. The two zeros are the relay port and channel id, filled in by OnRouteRequestConf.
    pending_route route{answer.InvokeId, relay.ip, relay.MainPort, 0, 0,
                        std::vector<route_node>(answer.nodes.begin() + 1, answer.nodes.end()), ++answers_};
    node_ip = relay.ip;
    node_port = relay.MainPort;
    rest = route.rest;
    pending_[answer.InvokeId] = std::move(route);
    return true;
}

bool CRouteSelector::SendRouteRequest(const std::shared_ptr<quorvex::transaction_interface>& transaction, uint32_t node_ip,
                                      uint16_t node_port, std::vector<route_node> rest)
{
    const std::lock_guard<std::mutex> hold(lock_);
    auto message = std::make_shared<SIPCCMsg_RouteSelect_RouteRequest>();
    // Id and destination come from the latest SendRouteSelect, not from the arguments, so this has
    // to be called before another question is asked; otherwise the request would carry an id under
    // which pending_ holds no route.
    message->InvokeId = invoke_id_;
    message->nodes = std::move(rest);
    if (by_gateway_) {
        message->DestType = SIPCCMsg_RouteSelect_RouteRequest::kToGateway;
        message->GwIp = gw_ip_;
        message->GwPort = gw_port_;
    } else {
        message->DestType = SIPCCMsg_RouteSelect_RouteRequest::kToCall;
        message->CallId = call_id_;
    }
    LOG_INFO << "RouteSelector " << "Quorvex, RouteSelector -> SendRouteRequest " << " CallId:" << message->CallId
             << " GwIp:" << quorvex::ip_to_string(message->GwIp) << " GwPort:" << ntohs(message->GwPort)
             << " DestType:" << message->DestType << " list:" << node_lines{message->nodes};
    send_through(transaction, message, node_ip, node_port);
    return true;
}

bool CRouteSelector::OnRouteRequestConf(const SIPCCMsg_RouteSelect_RouteRequestConf& confirmation, uint32_t sender_ip,
                                        uint16_t& relay_port)
{
    const std::lock_guard<std::mutex> hold(lock_);
    LOG_INFO << "RouteSelector " << "Quorvex, RouteSelector -> RouteRequestConf " << " InvokeId:" << confirmation.InvokeId
             << " Succ:" << confirmation.Succ << " ChannelId:" << confirmation.ChannelId
             << " Port:" << ntohs(confirmation.Port);
    // A refusal changes nothing: a route still without a channel keeps relay_port 0, which lets
    // make_room_for_route drop it later.
    if (confirmation.Succ == 0) return false;
    const auto found = pending_.find(confirmation.InvokeId);
    if (found == pending_.end()) {
        LOG_INFO << "RouteSelector RouteRequestConf" << "RouteRequestConf errr no find InvokeId";
        return false;
    }
    // The media follows the confirmation's sender, so only the node asked may confirm.
    if (found->second.node_ip != sender_ip) {
        LOG_INFO << "RouteSelector RouteRequestConf not from the route node, ip:" << quorvex::ip_to_string(sender_ip);
        return false;
    }
    found->second.channel_id = confirmation.ChannelId;
    // A port other than 0 marks the route as confirmed: make_room_for_route then spares it, and
    // TakeRouteStop finds it by this port and the node's address.
    found->second.relay_port = confirmation.Port;
    relay_port = confirmation.Port;
    LOG_INFO << "RouteSelector " << " ip:" << quorvex::ip_to_string(sender_ip) << " Port:" << ntohs(confirmation.Port);
    return true;
}

std::shared_ptr<SIPCCMsg_RouteSelect_RouteStop> CRouteSelector::TakeRouteStop(uint32_t ip, uint16_t relay_port,
                                                                              uint32_t& node_ip, uint16_t& node_port)
{
    const std::lock_guard<std::mutex> hold(lock_);
    // Searched entry by entry, because the map is keyed by invoke id and the caller knows only
    // where the media went.
    const auto found = std::find_if(pending_.begin(), pending_.end(), [&](const auto& entry) {
        return entry.second.node_ip == ip && entry.second.relay_port == relay_port;
    });
    if (found == pending_.end()) return nullptr;
    const pending_route& route = found->second;
    auto message = std::make_shared<SIPCCMsg_RouteSelect_RouteStop>();
    message->InvokeId = route.invoke_id;
    message->ChannelId = route.channel_id;
    message->nodes = route.rest;
    LOG_INFO << "Quorvex, RouteSelector -> SendRouteStop " << " InvokeId:" << message->InvokeId
             << " ChannelId:" << message->ChannelId;
    node_ip = route.node_ip;
    node_port = route.node_port;
    // The name route refers into this entry, so the erase has to follow its last use. The entry is
    // gone afterwards and yields one stop at most.
    pending_.erase(found);
    return message;
}

bool CRouteSelector::SendAgentReport(const std::shared_ptr<quorvex::transaction_interface>& transaction,
                                     const std::string& agent_name)
{
    const std::lock_guard<std::mutex> hold(lock_);
    if (!transaction || last_answer_.empty()) return false;
    auto message = std::make_shared<SIPCCMsg_RouteSelect_AgentReport>();
    message->reportText = agent_name;
    // Lists the relay first and then the rest, in the order of the answer. last_answer_ outlives
    // the pending entry, so a report is possible after the channel was stopped.
    for (const route_node& node : last_answer_) {
        message->routeSelectNodeID.push_back(node.id);
        LOG_INFO << "routeSelectNodeID:" << node.id << "\n";
    }
    if (servers_.empty()) return false;
    send_through(transaction, message, servers_.front().ip, servers_.front().port);
    return true;
}

bool CRouteSelector::make_room_for_route()
{
    if (pending_.size() < kMaxPendingRoutes) return true;
    auto oldest = pending_.end();
    // Age is read from sequence because the map is ordered by random id. With eight routes, where
    // sequence 3 is confirmed and only 5 and 9 are not, 5 is dropped.
    for (auto at = pending_.begin(); at != pending_.end(); ++at) {
        if (at->second.relay_port == 0 && (oldest == pending_.end() || at->second.sequence < oldest->second.sequence)) {
            oldest = at;
        }
    }
    if (oldest == pending_.end()) {
        LOG_WARN << "RouteSelector: " << static_cast<unsigned>(pending_.size())
                 << " relay channels not yet stopped, route refused";
        return false;
    }
    LOG_WARN << "RouteSelector: route InvokeId:" << oldest->first << " never confirmed, forgotten";
    pending_.erase(oldest);
    return true;
}

// Two draws from 0 to 32767 make one id: 2 and 501 give 2 * 1000 + 250 = 2250. The largest is
// 32767 * 1000 + 16383 = 32783383, which fits an int32_t. Uniqueness is not guaranteed, since 1
// and 2500 also give 2250.
int32_t CRouteSelector::next_invoke_id()
{
    const int32_t first = draw_(random_);
    const int32_t second = draw_(random_);
    return first * kInvokeIdScale + second / 2;
}
