/*
 * Drives CRouteSelector through the life of a route: a route select goes to the server, its answer
 * yields a relay and the nodes behind it, a route request asks that relay for a channel, the
 * confirmation brings the channel's port, and a route stop gives the channel back. A fake
 * transaction records what is sent, while the tests play server and relay by building the replies
 * by hand. The invoke id read from the recorded route select ties the steps together, so a reply
 * is built after its select. The selector keeps routes between calls, so the order of calls within
 * a test matters.
 */
#include "service/foundation/messaging/routeSelector/RouteSelector.h"

#include "service/foundation/messaging/routeSelector/route_test_support.h"
#include "service/foundation/public/log_capture.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using route_test::fake_transaction;
using route_test::node;
using quorvex::route_node;

// Works out to 32767000 + 16383 = 32783383, which fits an int32_t. The tests take it as an
// inclusive upper bound, with 0 as the lower one.
constexpr int32_t kMaxInvokeId = 32767 * 1000 + 32767 / 2;

// Addresses and ports are held in network byte order, the form in which the transaction records
// them, so the tests can compare them without converting.
const uint32_t kServerIp = inet_addr("127.0.0.10");
const uint16_t kServerPort = htons(7000);
// The address is that of node 7 in known_nodes(), but 5060 is neither that node's main port 6007
// nor its test port 6107. The tests still expect node 7 to be found, so the address alone has to
// be enough for the lookup.
const uint32_t kGatewayIp = inet_addr("127.0.0.4");
const uint16_t kGatewayPort = htons(5060);

// Two relay nodes, two gateways and a node of a type that is never probed.
std::vector<route_node> known_nodes()
{
    // node() takes the main port in host order and converts it, but stores the test port as given,
    // so the test port needs its own htons here.
    return {node(1, CRouteProber::kRelayNode, "127.0.0.2", 6001, htons(6101)),
            node(2, CRouteProber::kRelayNode, "127.0.0.3", 6002, htons(6102)),
            node(7, CRouteProber::kGatewayNode, "127.0.0.4", 6007, htons(6107)),
            node(8, CRouteProber::kGatewayNode, "127.0.0.5", 6008, htons(6108)),
            node(9, 3, "127.0.0.6", 6009, htons(6109))};
}

// The route-select service's answer: relay 21, then 22 and 23.
SIPCCMsg_RouteSelect_RouteSelectConf answer_to(int32_t invoke_id)
{
    SIPCCMsg_RouteSelect_RouteSelectConf answer;
    answer.InvokeId = invoke_id;
    // The order matters: the selector is expected to take the first node as the relay and to hand
    // back the others as the rest. The test port is left at its default 0, which the logged answer
    // shows as TestPort:0.
    answer.nodes = {node(21, 1, "127.0.0.21", 7021), node(22, 1, "127.0.0.22", 7022), node(23, 1, "127.0.0.23", 7023)};
    return answer;
}

// Plays the relay's reply to a route request. With succ 0 the channel and port are still filled
// in, so a refusal can come from Succ and not from empty fields. The port, in network order, is
// what TakeRouteStop later looks the channel up by.
SIPCCMsg_RouteSelect_RouteRequestConf confirmation(int32_t invoke_id, int32_t succ = 1)
{
    SIPCCMsg_RouteSelect_RouteRequestConf c;
    c.InvokeId = invoke_id;
    c.Succ = succ;
    c.ChannelId = 55;
    c.Port = htons(40000);
    return c;
}

// Keeps the order of the nodes, so a comparison with the result checks their sequence as well as
// their ids.
std::vector<int32_t> ids_of(const std::vector<route_node>& nodes)
{
    std::vector<int32_t> ids;
    for (const route_node& n : nodes) ids.push_back(n.id);
    return ids;
}

// A selector that knows the server and the nodes but probes nothing: every figure is 0.
class RouteSelectorTest : public ::testing::Test {
protected:
    RouteSelectorTest()
    {
        selector.AddSelectServer(kServerIp, kServerPort);
        selector.AddServerData(known_nodes());
    }

    // The invoke id of an answered route select.
    int32_t select(bool by_gateway)
    {
        // SendRouteSelect returns just a bool, so the id is read back from the recorded message.
        // This needs an active transaction, because last() takes the most recent sent record and
        // casts it to the type asked for. EXPECT is used because gtest's ASSERT macros need a
        // function that returns void.
        EXPECT_TRUE(selector.SendRouteSelect(transaction, kGatewayIp, kGatewayPort, by_gateway, "call-1"));
        return transaction->last<SIPCCMsg_RouteSelect_RouteSelect>().InvokeId;
    }

    // Route select, answer and channel request; the relay's address.
    uint32_t open_route(bool by_gateway)
    {
        // On return the route request is the last message sent, so a caller can still read the
        // invoke id from it. The channel is unconfirmed at that point, and a stop finds nothing
        // until a confirmation has been accepted.
        const int32_t invoke_id = select(by_gateway);
        uint32_t relay_ip = 0;
        uint16_t relay_main_port = 0;
        std::vector<route_node> rest;
        EXPECT_TRUE(selector.OnRouteSelectConf(answer_to(invoke_id), relay_ip, relay_main_port, rest));
        EXPECT_TRUE(selector.SendRouteRequest(transaction, relay_ip, relay_main_port, rest));
        return relay_ip;
    }

    // Declared before the selector, so that it exists when the selector is constructed and logs
    // its creation line.
    log_capture log;
    CRouteSelector selector;
    std::shared_ptr<fake_transaction> transaction = std::make_shared<fake_transaction>();
};

}  // namespace

TEST_F(RouteSelectorTest, LogsEveryNodeItIsGiven)
{
    const std::string lines = log.lines();
    EXPECT_NE(lines.find("CRouteSelector Create!"), std::string::npos);
    // The logged port is the test port in host order: node 1 shows 6101, not its main port 6001.
    // Node 9 is logged as well, although its type is never probed.
    EXPECT_NE(lines.find("RouteSelector, AddServerDataid=1,type =1,ip= 127.0.0.2.port=6101"), std::string::npos);
    EXPECT_NE(lines.find("RouteSelector, AddServerDataid=9,type =3,ip= 127.0.0.6.port=6109"), std::string::npos);
}

TEST_F(RouteSelectorTest, RouteSelectCarriesTheMeasurementsOfItsMode)
{
    struct mode_case {
        bool by_gateway;
        const char* call_id;
        int32_t dest_gw_id;
        std::vector<int32_t> measured;
        const char* log_line;
    };
    // By gateway, the call id passed in is dropped and the gateway's address becomes its node id,
    // 7; the measurements cover the relays and that gateway, but not gateway 8. By call, the id
    // goes along, DestGwId is 0 and the relays alone are measured. Node 9 appears in neither list.
    const std::vector<mode_case> cases = {
        {true, "", 7, {1, 2, 7}, "RouteSelector  Send RouteSelect CallId=，DestGwId=7"},
        {false, "call-1", 0, {1, 2}, "RouteSelector  Send RouteSelect CallId=call-1，DestGwId=0"},
    };
    for (const mode_case& c : cases) {
        SCOPED_TRACE(c.by_gateway);
        // The size checks below expect exactly one record, so what the previous case left has to
        // go first.
        transaction->sent.clear();
        transaction->pending.clear();
        ASSERT_TRUE(selector.SendRouteSelect(transaction, kGatewayIp, kGatewayPort, c.by_gateway, "call-1"));

        ASSERT_EQ(transaction->pending.size(), 1u);
        ASSERT_EQ(transaction->sent.size(), 1u);
        // Compares the pointers: the message registered as pending must be the very object that is
        // sent, not an equal copy.
        EXPECT_EQ(transaction->pending[0].message, transaction->sent[0].message);
        EXPECT_EQ(transaction->sent[0].ip, kServerIp);
        EXPECT_EQ(transaction->sent[0].port, kServerPort);
        EXPECT_FALSE(transaction->sent[0].direct);

        const auto& m = transaction->last<SIPCCMsg_RouteSelect_RouteSelect>();
        EXPECT_EQ(m.CallId, c.call_id);
        EXPECT_EQ(m.DestGwId, c.dest_gw_id);
        EXPECT_GE(m.InvokeId, 0);
        EXPECT_LE(m.InvokeId, kMaxInvokeId);
        std::vector<int32_t> measured;
        for (const auto& [id, figures] : m.measurements) {
            measured.push_back(id);
            EXPECT_EQ(figures.id, id);
            EXPECT_EQ(figures.lossRate, 0.0) << "nothing was probed yet";
        }
        // The vectors are compared by position, so the measurements have to come out in ascending
        // order of id.
        EXPECT_EQ(measured, c.measured);
        EXPECT_NE(log.lines().find(c.log_line), std::string::npos);
    }
}

TEST_F(RouteSelectorTest, RouteSelectThatCannotBeSent)
{
    // No known node has this address, so there is no gateway id to put in the message and the call
    // fails before it registers or sends a thing.
    EXPECT_FALSE(selector.SendRouteSelect(transaction, inet_addr("127.0.0.99"), kGatewayPort, true, ""));
    EXPECT_NE(log.lines().find("RouteSelector SendRouteSelect. no find GWIP info,use GWIP=127.0.0.99"),
              std::string::npos);

    // Has the nodes but no select server, so there is nowhere to send to, even in the mode that
    // needs no gateway lookup.
    CRouteSelector without_server;
    without_server.AddServerData(known_nodes());
    EXPECT_FALSE(without_server.SendRouteSelect(transaction, kGatewayIp, kGatewayPort, false, "call-1"));

    EXPECT_TRUE(transaction->pending.empty());
    EXPECT_TRUE(transaction->sent.empty());
}

TEST_F(RouteSelectorTest, InactiveTransactionSendsNothing)
{
    // True does not mean that a message left: with an inactive or null transaction both calls
    // still succeed, and nothing is registered as pending either. SendAgentReport differs and
    // returns false for a null transaction.
    transaction->is_active = false;
    EXPECT_TRUE(selector.SendRouteSelect(transaction, kGatewayIp, kGatewayPort, false, "call-1"));
    EXPECT_TRUE(selector.SendRouteRequest(transaction, inet_addr("127.0.0.21"), htons(7021), {}));
    EXPECT_TRUE(selector.SendRouteSelect(nullptr, kGatewayIp, kGatewayPort, false, "call-1"));
    EXPECT_TRUE(transaction->pending.empty());
    EXPECT_TRUE(transaction->sent.empty());
}

TEST_F(RouteSelectorTest, InvokeIdsStayInTheirRange)
{
    std::vector<int32_t> ids;
    for (int i = 0; i < 50; ++i) ids.push_back(select(false));
    for (const int32_t id : ids) {
        EXPECT_GE(id, 0);
        EXPECT_LE(id, kMaxInvokeId);
    }
    // Fails just when all 50 ids are equal. Single repeats are allowed, so the test does not
    // promise unique ids.
    EXPECT_NE(std::count(ids.begin(), ids.end(), ids.front()), 50);
}

TEST_F(RouteSelectorTest, RouteFromAnswerToStop)
{
    struct mode_case {
        bool by_gateway;
        int32_t dest_type;
        const char* call_id;
        uint32_t gw_ip;
        uint16_t gw_port;
    };
    // A route by gateway names its destination by address and port and leaves the call id empty; a
    // route by call does the reverse, with 0 for both. The second case runs on the same selector,
    // after the first route was stopped.
    const std::vector<mode_case> cases = {
        {true, SIPCCMsg_RouteSelect_RouteRequest::kToGateway, "", kGatewayIp, kGatewayPort},
        {false, SIPCCMsg_RouteSelect_RouteRequest::kToCall, "call-1", 0, 0},
    };
    for (const mode_case& c : cases) {
        SCOPED_TRACE(c.by_gateway);
        const int32_t invoke_id = select(c.by_gateway);

        uint32_t relay_ip = 0;
        uint16_t relay_main_port = 0;
        std::vector<route_node> rest;
        ASSERT_TRUE(selector.OnRouteSelectConf(answer_to(invoke_id), relay_ip, relay_main_port, rest));
        EXPECT_EQ(relay_ip, inet_addr("127.0.0.21"));
        EXPECT_EQ(relay_main_port, htons(7021));
        EXPECT_EQ(ids_of(rest), (std::vector<int32_t>{22, 23}));

        ASSERT_TRUE(selector.SendRouteRequest(transaction, relay_ip, relay_main_port, rest));
        // The reference stays valid while later messages are recorded, because the record shares
        // ownership of the message and the object itself does not move.
        const auto& request = transaction->last<SIPCCMsg_RouteSelect_RouteRequest>();
        EXPECT_EQ(transaction->sent.back().ip, relay_ip);
        EXPECT_EQ(transaction->sent.back().port, relay_main_port);
        EXPECT_EQ(request.InvokeId, invoke_id);
        EXPECT_EQ(request.DestType, c.dest_type);
        EXPECT_EQ(request.CallId, c.call_id);
        EXPECT_EQ(request.GwIp, c.gw_ip);
        EXPECT_EQ(request.GwPort, c.gw_port);
        EXPECT_EQ(ids_of(request.nodes), (std::vector<int32_t>{22, 23}));

        uint16_t relay_port = 0;
        ASSERT_TRUE(selector.OnRouteRequestConf(confirmation(invoke_id), relay_ip, relay_port));
        EXPECT_EQ(relay_port, htons(40000));

        uint32_t stop_ip = 0;
        uint16_t stop_port = 0;
        // The channel is looked up by relay address and confirmed port 40000, but the stop has to
        // go to the relay's main port 7021. That is why the selector hands back an address of its
        // own, along with the channel id 55 it kept from the confirmation.
        const auto stop = selector.TakeRouteStop(relay_ip, relay_port, stop_ip, stop_port);
        ASSERT_NE(stop, nullptr);
        EXPECT_EQ(stop_ip, relay_ip);
        EXPECT_EQ(stop_port, relay_main_port);
        EXPECT_EQ(stop->InvokeId, invoke_id);
        EXPECT_EQ(stop->ChannelId, 55);
        EXPECT_EQ(ids_of(stop->nodes), (std::vector<int32_t>{22, 23}));

        EXPECT_EQ(selector.TakeRouteStop(relay_ip, relay_port, stop_ip, stop_port), nullptr)
            << "the channel was released already";
    }
}

TEST_F(RouteSelectorTest, PendingRoutesAreBounded)
{
    // Route requests are left out here: an accepted answer is enough to make a route pending, and
    // a confirmation for it is accepted without one.
    const auto answer = [&](int32_t invoke_id) {
        uint32_t relay_ip = 0;
        uint16_t relay_main_port = 0;
        std::vector<route_node> rest;
        return selector.OnRouteSelectConf(answer_to(invoke_id), relay_ip, relay_main_port, rest);
    };
    const uint32_t relay = inet_addr("127.0.0.21");
    uint16_t relay_port = 0;

    // Channels never confirmed: the oldest gives way to each new route.
    std::vector<int32_t> unconfirmed;
    // The bound is inclusive, so one route more than the limit is opened and exactly the first is
    // pushed out. The loop after it therefore starts at 1 and expects the others to be confirmed.
    for (size_t i = 0; i <= CRouteSelector::kMaxPendingRoutes; ++i) {
        unconfirmed.push_back(select(true));
        ASSERT_TRUE(answer(unconfirmed.back())) << i;
    }
    EXPECT_FALSE(selector.OnRouteRequestConf(confirmation(unconfirmed.front()), relay, relay_port)) << "forgotten";
    EXPECT_NE(log.lines().find("never confirmed, forgotten"), std::string::npos);
    for (size_t i = 1; i < unconfirmed.size(); ++i) {
        EXPECT_TRUE(selector.OnRouteRequestConf(confirmation(unconfirmed[i]), relay, relay_port)) << i;
    }

    // Every pending channel confirmed and open: a further route is refused until one is stopped.
    EXPECT_FALSE(answer(select(true)));
    EXPECT_NE(log.lines().find("relay channels not yet stopped, route refused"), std::string::npos);
    uint32_t stop_ip = 0;
    uint16_t stop_port = 0;
    // The open channels share the same relay and port 40000, so this stops one of them, whichever
    // it is. One free place is enough for the next answer to be accepted.
    EXPECT_NE(selector.TakeRouteStop(relay, htons(40000), stop_ip, stop_port), nullptr);
    EXPECT_TRUE(answer(select(true)));
}

TEST_F(RouteSelectorTest, TakesOnlyTheAnswerToTheLatestRouteSelect)
{
    // Start values that no reply contains; they are checked further down to show that a refused
    // answer leaves the output arguments alone.
    uint32_t relay_ip = 1;
    uint16_t relay_main_port = 1;
    std::vector<route_node> rest;
    EXPECT_FALSE(selector.OnRouteSelectConf(answer_to(0), relay_ip, relay_main_port, rest)) << "nothing was asked";

    const int32_t invoke_id = select(false);
    EXPECT_FALSE(selector.OnRouteSelectConf(answer_to(invoke_id + 1), relay_ip, relay_main_port, rest));
    EXPECT_NE(log.lines().find("RouteSelector RouteSelectConf InvokeId not match"), std::string::npos);
    SIPCCMsg_RouteSelect_RouteSelectConf empty = answer_to(invoke_id);
    empty.nodes.clear();
    EXPECT_FALSE(selector.OnRouteSelectConf(empty, relay_ip, relay_main_port, rest));
    EXPECT_NE(log.lines().find("RouteSelector RouteSelectConf listsize=0"), std::string::npos);

    EXPECT_EQ(relay_ip, 1u);
    EXPECT_EQ(relay_main_port, 1u);
    EXPECT_FALSE(selector.SendAgentReport(transaction, "agent")) << "no route was taken";
    uint16_t relay_port = 0;
    EXPECT_FALSE(selector.OnRouteRequestConf(confirmation(invoke_id + 1), inet_addr("127.0.0.21"), relay_port));

    // The mismatched and the empty answer did not use up the request: the right answer to the same
    // invoke id is still taken.
    EXPECT_TRUE(selector.OnRouteSelectConf(answer_to(invoke_id), relay_ip, relay_main_port, rest));
    const std::string answer_line = "RouteSelector Quorvex, RouteSelector -> RouteSelectConf InvokeId:" +
                                    std::to_string(invoke_id) +
                                    " list:\r\n                    id:21,  ip:127.0.0.21,  MainPort:7021;  TestPort:0;  Type:1;"
                                    "\r\n                    id:22,";
    EXPECT_NE(log.lines().find(answer_line), std::string::npos);
}

TEST_F(RouteSelectorTest, TakesOnlyASuccessfulConfirmationFromTheRelay)
{
    const uint32_t relay_ip = open_route(true);
    const int32_t invoke_id = transaction->last<SIPCCMsg_RouteSelect_RouteRequest>().InvokeId;

    struct refused {
        const char* name;
        SIPCCMsg_RouteSelect_RouteRequestConf confirmation;
        uint32_t sender;
        const char* log_line;
    };
    // The order carries meaning: the last case comes after the refused channel and still gets as
    // far as the sender check, so a Succ of 0 leaves the route on record under its invoke id.
    const std::vector<refused> cases = {
        {"refused channel", confirmation(invoke_id, 0), relay_ip, " Succ:0 ChannelId:55 Port:40000"},
        {"unknown invoke id", confirmation(invoke_id + 1), relay_ip,
         "RouteSelector RouteRequestConfRouteRequestConf errr no find InvokeId"},
        {"another sender", confirmation(invoke_id), inet_addr("127.0.0.99"),
         "RouteSelector RouteRequestConf not from the route node, ip:127.0.0.99"},
    };
    for (const refused& c : cases) {
        SCOPED_TRACE(c.name);
        uint16_t relay_port = 0;
        EXPECT_FALSE(selector.OnRouteRequestConf(c.confirmation, c.sender, relay_port));
        EXPECT_EQ(relay_port, 0);
        EXPECT_NE(log.lines().find(c.log_line), std::string::npos);
    }

    uint32_t stop_ip = 0;
    uint16_t stop_port = 0;
    EXPECT_EQ(selector.TakeRouteStop(relay_ip, htons(40000), stop_ip, stop_port), nullptr) << "no channel was confirmed";
}

TEST_F(RouteSelectorTest, AgentReportNamesTheNodesOfTheLastRoute)
{
    EXPECT_FALSE(selector.SendAgentReport(transaction, "agent 1")) << "no route yet";
    open_route(false);
    EXPECT_FALSE(selector.SendAgentReport(nullptr, "agent 1"));

    // open_route has already sent a select and a request, so the report is counted relative to
    // that. It goes to the select server, not to the relay, and lists the relay first, then the
    // rest.
    const size_t sent = transaction->sent.size();
    ASSERT_TRUE(selector.SendAgentReport(transaction, "agent 1"));
    ASSERT_EQ(transaction->sent.size(), sent + 1);
    const auto& report = transaction->last<SIPCCMsg_RouteSelect_AgentReport>();
    EXPECT_EQ(transaction->sent.back().ip, kServerIp);
    EXPECT_EQ(transaction->sent.back().port, kServerPort);
    EXPECT_EQ(report.reportText, "agent 1");
    EXPECT_EQ(report.routeSelectNodeID, (std::vector<int32_t>{21, 22, 23}));
    EXPECT_NE(log.lines().find("routeSelectNodeID:23\n"), std::string::npos);
}
