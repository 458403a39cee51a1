// The prober driven step by step: the test runs its ticks and receives and sets its clock, and
// plays the route nodes itself on loopback addresses, so every round is exact.

#include "service/foundation/messaging/routeSelector/RouteProber.h"

#include "service/foundation/messaging/routeSelector/route_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using route_test::echo_of;
using route_test::probe;
using route_test::udp_endpoint;

constexpr uint64_t kPeriod = 900000;
constexpr int32_t kPeriodic = 1;
constexpr int kTicksAfterProbes = 50;

// A prober with a clock of the test's and no threads, and the nodes it probes.
class prober_bench {
public:
    prober_bench() : prober_(timing()) {}

    // A node on its own loopback address; types other than 1 and 2 are added but never probed.
    const udp_endpoint& add_node(int32_t id, int32_t type, const char* address)
    {
        endpoints_.push_back(std::make_unique<udp_endpoint>(address));
        prober_.AddNode(id, type, endpoints_.back()->ip(), endpoints_.back()->port());
        return *endpoints_.back();
    }

    void open(int32_t mode)
    {
        start_ = now_;
        ASSERT_TRUE(prober_.Open(mode));
    }

    void set_clock(uint64_t elapsed_ms) { now_ = start_ + elapsed_ms; }
    void tick(int times = 1)
    {
        for (int i = 0; i < times; ++i) prober_.Tick();
    }

    // Ticks through probes 0 to 9; the ten probes the node received.
    std::vector<probe> probe_round(const udp_endpoint& node)
    {
        tick(CRouteProber::kProbesPerRound);
        return take_probes(node, CRouteProber::kProbesPerRound);
    }

    static std::vector<probe> take_probes(const udp_endpoint& node, int count)
    {
        std::vector<probe> probes;
        for (int i = 0; i < count; ++i) {
            std::optional<probe> p = node.next();
            if (!p) break;
            probes.push_back(*p);
        }
        EXPECT_EQ(probes.size(), static_cast<size_t>(count));
        return probes;
    }

    // The node echoes the probe delay_ms after it was sent; the prober reads it then.
    void answer(const udp_endpoint& node, const probe& p, uint32_t delay_ms)
    {
        set_clock(p.send_time() + delay_ms);
        deliver(node, echo_of(p), p.from);
    }

    void deliver(const udp_endpoint& from, const std::string& bytes, const sockaddr_in& to)
    {
        from.send(bytes, to);
        bool read = false;
        for (int tries = 0; tries < 100 && !read; ++tries) read = prober_.ReceiveReply();
        EXPECT_TRUE(read);
    }

    void finish_round() { tick(kTicksAfterProbes); }

    std::map<int32_t, quorvex::route_measurement> report(int32_t gateway = -1) { return prober_.TakeReport(gateway); }

private:
    quorvex::route_probe_timing timing()
    {
        quorvex::route_probe_timing t;
        t.tick = 1h;  // never ticks by itself
        t.reprobe_period = std::chrono::milliseconds(kPeriod);
        t.clock = [this] { return now_.load(); };
        return t;
    }

    std::atomic<uint64_t> now_{5000000};
    uint64_t start_ = 0;
    std::vector<std::unique_ptr<udp_endpoint>> endpoints_;
    CRouteProber prober_;
};

struct figures {
    double loss;
    int32_t mean_delay;
};

figures figures_of(const std::map<int32_t, quorvex::route_measurement>& report, int32_t id)
{
    const auto found = report.find(id);
    EXPECT_NE(found, report.end()) << "node " << id;
    if (found == report.end()) return {-1.0, -1};
    return {found->second.lossRate, found->second.meanDelay};
}

}  // namespace

TEST(RouteProber, ProbesEveryNodeTenTimesPerRound)
{
    prober_bench bench;
    const udp_endpoint& relay = bench.add_node(1, CRouteProber::kRelayNode, "127.0.0.2");
    const udp_endpoint& other = bench.add_node(3, 3, "127.0.0.3");
    const udp_endpoint& gateway = bench.add_node(2, CRouteProber::kGatewayNode, "127.0.0.4");
    bench.open(kPeriodic);

    for (int k = 0; k < CRouteProber::kProbesPerRound; ++k) {
        bench.set_clock(1000 + 30 * k);
        bench.tick();
    }
    const std::vector<probe> to_relay = prober_bench::take_probes(relay, CRouteProber::kProbesPerRound);
    const std::vector<probe> to_gateway = prober_bench::take_probes(gateway, CRouteProber::kProbesPerRound);
    for (size_t k = 0; k < to_relay.size() && k < to_gateway.size(); ++k) {
        SCOPED_TRACE(k);
        for (const probe* p : {&to_relay[k], &to_gateway[k]}) {
            ASSERT_EQ(p->bytes.size(), 42u);
            EXPECT_EQ(p->bytes.substr(0, 4), "TEST");
            EXPECT_EQ(p->send_time(), 1000 + 30 * k);
            EXPECT_EQ(p->bytes.substr(12), std::string(30, '\0'));
        }
        // The type-3 node takes no place in the table: the gateway is index 1.
        EXPECT_EQ(to_relay[k].sequence(), k);
        EXPECT_EQ(to_gateway[k].sequence(), 10 + k);
    }
    EXPECT_FALSE(other.next(50ms)) << "a node of type 3 is never probed";

    const auto report = bench.report(2);
    EXPECT_EQ(report.size(), 2u);
    EXPECT_EQ(report.count(3), 0u);
}

TEST(RouteProber, LossAndMeanDelayOfARound)
{
    struct node_case {
        const char* address;
        std::vector<uint32_t> delays;  // one echo per entry, for probes 0, 1, ...
        double loss;
        int32_t mean_delay;
    };
    const std::vector<node_case> cases = {
        {"127.0.0.2", std::vector<uint32_t>(10, 5), 0.0, 5},
        {"127.0.0.3", {10, 11, 12}, 0.7, 11},
        {"127.0.0.4", {10, 11}, 0.8, 10},  // 21 / 2, truncated
        {"127.0.0.5", {}, 1.0, 0},
    };
    prober_bench bench;
    std::vector<const udp_endpoint*> nodes;
    for (size_t i = 0; i < cases.size(); ++i)
        nodes.push_back(&bench.add_node(static_cast<int32_t>(i + 1), CRouteProber::kRelayNode, cases[i].address));
    bench.open(kPeriodic);

    bench.set_clock(400);
    bench.tick(CRouteProber::kProbesPerRound);
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::vector<probe> probes = prober_bench::take_probes(*nodes[i], CRouteProber::kProbesPerRound);
        for (size_t k = 0; k < cases[i].delays.size() && k < probes.size(); ++k)
            bench.answer(*nodes[i], probes[k], cases[i].delays[k]);
    }

    const auto before = bench.report();
    bench.finish_round();
    const auto after = bench.report();
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].address);
        const int32_t id = static_cast<int32_t>(i + 1);
        EXPECT_EQ(figures_of(before, id).loss, 0.0) << "figures change only when the round is computed";
        EXPECT_DOUBLE_EQ(figures_of(after, id).loss, cases[i].loss);
        EXPECT_EQ(figures_of(after, id).mean_delay, cases[i].mean_delay);
        const quorvex::route_measurement& m = after.at(id);
        EXPECT_EQ(m.reserved, 0);
        EXPECT_EQ(m.id, id);
        EXPECT_EQ(m.Type, CRouteProber::kRelayNode);
        EXPECT_EQ(m.reservedValue, 0.0);
    }
}

TEST(RouteProber, IgnoresEchoesThatAreMalformedOrFromAnotherPeer)
{
    struct bad_echo {
        const char* name;
        std::function<std::string(const probe&)> bytes;
        enum { node, other_port, other_address } sender;
    };
    const std::vector<bad_echo> cases = {
        {"41 bytes", [](const probe& p) { return echo_of(p).substr(0, 41); }, bad_echo::node},
        {"43 bytes", [](const probe& p) { return echo_of(p) + '\0'; }, bad_echo::node},
        {"a probe sent back", [](const probe& p) { return p.bytes; }, bad_echo::node},
        {"sequence past the table", [](const probe& p) {
             std::string e = echo_of(p);
             route_test::put_le32(e, 4, 10);
             return e;
         }, bad_echo::node},
        {"from another port of the node's address", [](const probe& p) { return echo_of(p); }, bad_echo::other_port},
        {"from the node's port on another address", [](const probe& p) { return echo_of(p); }, bad_echo::other_address},
    };
    for (const bad_echo& c : cases) {
        SCOPED_TRACE(c.name);
        // A stranger that holds the node's port number on another address.
        std::unique_ptr<udp_endpoint> stranger, node;
        for (int tries = 0; tries < 20 && !(node && node->bound()); ++tries) {
            stranger = std::make_unique<udp_endpoint>("127.0.0.9");
            node = std::make_unique<udp_endpoint>("127.0.0.2", stranger->port());
        }
        ASSERT_TRUE(node->bound());
        const udp_endpoint other_port("127.0.0.2");

        quorvex::route_probe_timing timing;
        std::atomic<uint64_t> now{1000};
        timing.clock = [&now] { return now.load(); };
        CRouteProber prober(timing);
        prober.AddNode(1, CRouteProber::kRelayNode, node->ip(), node->port());
        ASSERT_TRUE(prober.Open(kPeriodic));
        for (int k = 0; k < CRouteProber::kProbesPerRound; ++k) prober.Tick();
        for (const probe& p : prober_bench::take_probes(*node, CRouteProber::kProbesPerRound)) {
            const udp_endpoint& from = c.sender == bad_echo::node ? *node
                                       : c.sender == bad_echo::other_port ? other_port
                                                                          : *stranger;
            from.send(c.bytes(p), p.from);
            bool read = false;
            for (int tries = 0; tries < 100 && !read; ++tries) read = prober.ReceiveReply();
            ASSERT_TRUE(read);
        }
        for (int t = 0; t < kTicksAfterProbes; ++t) prober.Tick();
        EXPECT_EQ(figures_of(prober.TakeReport(-1), 1).loss, 1.0);
    }
}

TEST(RouteProber, EachProbeCountsOnceHoweverOftenItIsEchoed)
{
    prober_bench bench;
    const udp_endpoint& every_twice = bench.add_node(1, CRouteProber::kRelayNode, "127.0.0.2");
    const udp_endpoint& one_thrice = bench.add_node(2, CRouteProber::kRelayNode, "127.0.0.3");
    bench.open(kPeriodic);

    bench.set_clock(400);
    bench.tick(CRouteProber::kProbesPerRound);
    for (const probe& p : prober_bench::take_probes(every_twice, CRouteProber::kProbesPerRound)) {
        bench.answer(every_twice, p, 10);
        bench.answer(every_twice, p, 50);  // a repeat adds neither a reply nor its delay
    }
    const std::vector<probe> probes = prober_bench::take_probes(one_thrice, CRouteProber::kProbesPerRound);
    for (int i = 0; i < 3; ++i) bench.answer(one_thrice, probes[0], 20);
    bench.finish_round();

    const auto report = bench.report();
    EXPECT_DOUBLE_EQ(figures_of(report, 1).loss, 0.0);
    EXPECT_EQ(figures_of(report, 1).mean_delay, 10);
    EXPECT_DOUBLE_EQ(figures_of(report, 2).loss, 0.9);
}

TEST(RouteProber, NodeWithoutEchoesKeepsItsEarlierMeanDelay)
{
    prober_bench bench;
    const udp_endpoint& node = bench.add_node(1, CRouteProber::kRelayNode, "127.0.0.2");
    bench.open(kPeriodic);

    for (const probe& p : bench.probe_round(node)) bench.answer(node, p, 15);
    bench.finish_round();
    EXPECT_EQ(figures_of(bench.report(), 1).mean_delay, 15);

    bench.set_clock(kPeriod * 2);
    bench.probe_round(node);
    bench.finish_round();
    const figures second = figures_of(bench.report(), 1);
    EXPECT_EQ(second.loss, 1.0);
    EXPECT_EQ(second.mean_delay, 15);
}

TEST(RouteProber, PeriodicRoundsStartOnTheFirstTickAndAfterThePeriod)
{
    prober_bench bench;
    const udp_endpoint& node = bench.add_node(1, CRouteProber::kRelayNode, "127.0.0.2");
    bench.open(kPeriodic);

    bench.set_clock(100);
    bench.tick();
    std::optional<probe> first = node.next();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->sequence(), 0u);

    bench.set_clock(200);
    bench.tick(CRouteProber::kProbesPerRound - 1);  // the tenth probe at 200
    prober_bench::take_probes(node, CRouteProber::kProbesPerRound - 1);
    bench.finish_round();

    bench.set_clock(200 + kPeriod - 1);
    bench.tick(5);
    bench.set_clock(200 + kPeriod);
    bench.tick();
    // Had a tick before the period sent a probe, it would be read here first.
    std::optional<probe> next = node.next();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->sequence(), 0u);
    EXPECT_EQ(next->send_time(), 200 + kPeriod);
}

TEST(RouteProber, LateEchoesCountForTheRoundOpenWhenTheyArrive)
{
    prober_bench bench;
    const udp_endpoint& node = bench.add_node(1, CRouteProber::kRelayNode, "127.0.0.2");
    bench.open(kPeriodic);

    bench.set_clock(100);
    const std::vector<probe> first_round = bench.probe_round(node);
    bench.finish_round();
    EXPECT_EQ(figures_of(bench.report(), 1).loss, 1.0);

    // Echoes between two rounds: the next round starts by clearing them.
    for (const probe& p : first_round) bench.answer(node, p, 30);
    EXPECT_EQ(figures_of(bench.report(), 1).loss, 1.0);

    bench.set_clock(100 + kPeriod);
    bench.probe_round(node);
    for (int k = 0; k < 4; ++k) bench.answer(node, first_round[k], 20);
    bench.finish_round();
    EXPECT_DOUBLE_EQ(figures_of(bench.report(), 1).loss, 0.6);
}

TEST(RouteProber, OnDemandRunsOneRoundPerTakenReport)
{
    prober_bench bench;
    const udp_endpoint& node = bench.add_node(1, CRouteProber::kRelayNode, "127.0.0.2");
    bench.open(CRouteProber::kOnDemand);

    bench.set_clock(100);
    bench.tick(100);
    const figures untouched = figures_of(bench.report(), 1);
    EXPECT_EQ(untouched.loss, 0.0);
    EXPECT_EQ(untouched.mean_delay, 0);

    bench.set_clock(200);
    const std::vector<probe> probes = bench.probe_round(node);
    ASSERT_EQ(probes.size(), 10u);
    EXPECT_EQ(probes[0].send_time(), 200u) << "no probe went out before the report was taken";
    for (int k = 0; k < 7; ++k) bench.answer(node, probes[k], 8);
    bench.report();  // a round is under way: no second round
    bench.finish_round();
    bench.tick();  // ends the round
    bench.set_clock(300);
    bench.tick(100);

    const figures measured = figures_of(bench.report(), 1);
    EXPECT_DOUBLE_EQ(measured.loss, 0.3);
    EXPECT_EQ(measured.mean_delay, 8);
    bench.set_clock(400);
    bench.tick();
    std::optional<probe> next = node.next();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->send_time(), 400u) << "nothing was probed between the two reports";
}

TEST(RouteProber, ReportsRelayNodesAndOnlyTheNamedGateway)
{
    prober_bench bench;
    bench.add_node(1, CRouteProber::kRelayNode, "127.0.0.2");
    bench.add_node(7, CRouteProber::kGatewayNode, "127.0.0.3");
    bench.add_node(8, CRouteProber::kGatewayNode, "127.0.0.4");
    bench.add_node(2, CRouteProber::kRelayNode, "127.0.0.5");

    const std::vector<std::pair<int32_t, std::vector<int32_t>>> cases = {
        {-1, {1, 2}}, {7, {1, 2, 7}}, {8, {1, 2, 8}}, {9, {1, 2}}};
    for (const auto& [gateway, ids] : cases) {
        SCOPED_TRACE(gateway);
        std::vector<int32_t> reported;
        for (const auto& entry : bench.report(gateway)) reported.push_back(entry.first);
        EXPECT_EQ(reported, ids);
    }
}

TEST(RouteProber, ThreadsProbeUntilStopped)
{
    const udp_endpoint node("127.0.0.2");
    quorvex::route_probe_timing timing;
    timing.tick = 1ms;
    for (int round = 0; round < 3; ++round) {
        CRouteProber prober(timing);
        prober.AddNode(1, CRouteProber::kRelayNode, node.ip(), node.port());
        ASSERT_TRUE(prober.Open(kPeriodic));
        prober.Start();
        EXPECT_TRUE(prober.Running());
        std::optional<probe> p = node.next();
        ASSERT_TRUE(p);
        node.send(echo_of(*p), p->from);
        if (round == 1) {
            prober.Stop();  // stopped by hand, then again by the destructor
            EXPECT_FALSE(prober.Running());
        }
    }
}
