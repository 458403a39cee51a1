// A started selector with its own threads, probing route nodes that answer on loopback addresses.

#include "service/foundation/messaging/routeSelector/RouteSelector.h"

#include "service/foundation/messaging/routeSelector/route_test_support.h"
#include "service/foundation/public/log_capture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using route_test::echo_of;
using route_test::fake_transaction;
using route_test::probe;
using route_test::udp_endpoint;

constexpr int32_t kPeriodic = 1;
const uint32_t kServerIp = inet_addr("127.0.0.10");
const uint16_t kServerPort = htons(7000);

// A route node that answers its probes on a thread of its own, as told.
class responder {
public:
    enum class way { all, first_three, none, from_another_port, from_another_address };

    responder(int32_t id, const char* address, way answers, uint32_t added_delay_ms = 0)
        : id_(id), answers_(answers), added_delay_ms_(added_delay_ms), socket_(address),
          other_port_(address), other_address_("127.0.0.9")
    {
        worker_ = std::thread([this] { serve(); });
    }
    ~responder()
    {
        stop_ = true;
        worker_.join();
    }

    quorvex::route_node as_node() const
    {
        quorvex::route_node n;
        n.id = id_;
        n.Type = CRouteProber::kRelayNode;
        n.ip = socket_.ip();
        n.MainPort = htons(6000);
        n.TestPort = socket_.port();
        return n;
    }
    int32_t id() const { return id_; }

private:
    void serve()
    {
        while (!stop_) {
            const std::optional<probe> p = socket_.next(10ms);
            if (!p) continue;
            const std::string echo = echo_of(*p, added_delay_ms_);
            switch (answers_) {
            case way::all: socket_.send(echo, p->from); break;
            case way::first_three:
                if (p->sequence() % 10 < 3) socket_.send(echo, p->from);
                break;
            case way::none: break;
            case way::from_another_port: other_port_.send(echo, p->from); break;
            case way::from_another_address: other_address_.send(echo, p->from); break;
            }
        }
    }

    const int32_t id_;
    const way answers_;
    const uint32_t added_delay_ms_;
    const udp_endpoint socket_;
    const udp_endpoint other_port_;
    const udp_endpoint other_address_;
    std::atomic<bool> stop_{false};
    std::thread worker_;
};

quorvex::route_probe_timing fast_rounds()
{
    quorvex::route_probe_timing timing;
    timing.tick = 10ms;
    timing.reprobe_period = 1h;  // one round per test
    return timing;
}

class SelectorProbingTest : public ::testing::Test {
protected:
    SelectorProbingTest()
    {
        nodes.push_back(std::make_unique<responder>(1, "127.0.0.2", responder::way::all, 20));
        nodes.push_back(std::make_unique<responder>(2, "127.0.0.3", responder::way::first_three));
        nodes.push_back(std::make_unique<responder>(3, "127.0.0.4", responder::way::none));
        nodes.push_back(std::make_unique<responder>(4, "127.0.0.5", responder::way::from_another_port));
        nodes.push_back(std::make_unique<responder>(5, "127.0.0.6", responder::way::from_another_address));
        std::vector<quorvex::route_node> list;
        for (const auto& n : nodes) list.push_back(n->as_node());
        selector.AddSelectServer(kServerIp, kServerPort);
        selector.AddServerData(list);
    }

    std::map<int32_t, quorvex::route_measurement> route_select()
    {
        EXPECT_TRUE(selector.SendRouteSelect(transaction, 0, 0, false, "call-1"));
        return transaction->last<SIPCCMsg_RouteSelect_RouteSelect>().measurements;
    }

    // Route selects until one carries a computed round: the silent node's loss is then 1.0.
    std::map<int32_t, quorvex::route_measurement> computed_round()
    {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        std::map<int32_t, quorvex::route_measurement> figures = route_select();
        while (figures.at(3).lossRate != 1.0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(20ms);
            figures = route_select();
        }
        return figures;
    }

    void expect_measured(const std::map<int32_t, quorvex::route_measurement>& figures)
    {
        EXPECT_EQ(figures.at(1).lossRate, 0.0);
        EXPECT_GE(figures.at(1).meanDelay, 20);
        EXPECT_DOUBLE_EQ(figures.at(2).lossRate, 0.7);
        EXPECT_EQ(figures.at(3).lossRate, 1.0);
        EXPECT_EQ(figures.at(3).meanDelay, 0);
        EXPECT_EQ(figures.at(4).lossRate, 1.0) << "echoes from another port are not the node's";
        EXPECT_EQ(figures.at(5).lossRate, 1.0) << "echoes from another address are not the node's";
    }

    std::vector<std::unique_ptr<responder>> nodes;
    CRouteSelector selector{fast_rounds()};
    std::shared_ptr<fake_transaction> transaction = std::make_shared<fake_transaction>();
};

}  // namespace

TEST_F(SelectorProbingTest, PeriodicProbingMeasuresEveryNode)
{
    ASSERT_TRUE(selector.Start(kPeriodic));
    expect_measured(computed_round());
}

TEST_F(SelectorProbingTest, OnDemandProbingReportsTheRoundTheFirstRouteSelectStarted)
{
    ASSERT_TRUE(selector.Start(CRouteProber::kOnDemand));
    for (const auto& [id, figures] : route_select()) {
        SCOPED_TRACE(id);
        EXPECT_EQ(figures.lossRate, 0.0);
        EXPECT_EQ(figures.meanDelay, 0);
    }
    expect_measured(computed_round());
}

TEST_F(SelectorProbingTest, StartsOnceAndStopsWhenDestroyed)
{
    log_capture log;
    EXPECT_FALSE(selector.GetHoldSucc());
    ASSERT_TRUE(selector.Start(kPeriodic));
    EXPECT_TRUE(selector.GetHoldSucc());
    EXPECT_FALSE(selector.Start(kPeriodic));
    EXPECT_TRUE(selector.GetHoldSucc());
    EXPECT_NE(log.lines().find("RouteSelector Start succ"), std::string::npos);
    EXPECT_NE(log.lines().find("RouteSelector Start fail"), std::string::npos);

    // Selectors destroyed at once, mid-round and between rounds, while the nodes answer.
    for (const auto lifetime : {0ms, 50ms, 700ms}) {
        CRouteSelector short_lived(fast_rounds());
        std::vector<quorvex::route_node> list;
        for (const auto& n : nodes) list.push_back(n->as_node());
        short_lived.AddServerData(list);
        ASSERT_TRUE(short_lived.Start(kPeriodic));
        std::this_thread::sleep_for(lifetime);
    }
    EXPECT_NE(log.lines().find("CRouteSelector Destroy!"), std::string::npos);
}
