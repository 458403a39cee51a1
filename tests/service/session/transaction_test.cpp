#include "service/session/transaction.h"

#include "service/foundation/messaging/transport_support.h"
#include "service/foundation/public/log_capture.h"
#include "service/session/manual_timers.h"

#include <gtest/gtest.h>

using quorvex::ext_ipcc_message;
using quorvex::ext_timer;
using quorvex::transaction;
using quorvex::transport_client;
using session_test::manual_timers;
using namespace std::chrono_literals;

namespace {

// A message of any class and type: the control link's head carries both as it does every head.
std::shared_ptr<SIPCCMessage> request(int32_t msg_class, int32_t msg_type)
{
    return std::make_shared<SIPCCMsg_OCXFuncHead>(msg_class, msg_type);
}

// A transaction whose sends reach a peer on loopback; the test plays the clock.
struct fixture {
    manual_timers timers;
    transport_test::inbox inbox;
    std::shared_ptr<transport_client> peer = transport_client::create(0, true, "peer", quorvex::link_scope::loopback);
    std::shared_ptr<transport_client> own = transport_client::create(0, true, "own", quorvex::link_scope::loopback);
    int give_ups_asked = 0;
    bool give_up = false;
    std::shared_ptr<transaction> t;

    fixture()
    {
        peer->set_callback([this](const std::shared_ptr<transport_client>&, int32_t c, int32_t ty,
                                  std::unique_ptr<char[]> d, int32_t n, uint32_t ip, uint16_t port) {
            inbox.push(c, ty, std::move(d), n, ip, port);
        });
        t = std::make_shared<transaction>(
            "test action", own, nullptr,
            [this](const std::shared_ptr<ext_ipcc_message>&, const std::shared_ptr<ext_timer>&) {
                ++give_ups_asked;
                return give_up;
            });
        t->set_active(true);
    }
    ~fixture() { peer->set_callback(nullptr); }

    uint16_t peer_port() const { return transport_test::net_port(peer->local_port()); }

    void send_pending(int32_t msg_class, int32_t msg_type)
    {
        auto m = request(msg_class, msg_type);
        t->add_pending(m, transport_test::kLoopback, peer_port());
        t->send(m, transport_test::kLoopback, peer_port(), false);
    }

    // Exactly n arrived: waits for n, then a little longer for an n + 1st that must not come.
    size_t arrived(size_t n) { return inbox.wait(n + 1, inbox.wait(n).size() == n ? 300ms : 0ms).size(); }
};

}  // namespace

// A silent server gets the request again at every interval, 1500 ms for the network test.
TEST(Transaction, ResendsAtItsIntervalWhileNoReplyComes)
{
    struct interval_case {
        int32_t msg_type;
        uint64_t interval;
    };
    for (const interval_case c : {interval_case{quorvex::Type_Client_AgentQueryState, 5000},
                                  interval_case{quorvex::Type_Client_AgentTestNet, 1500}}) {
        fixture f;
        f.send_pending(quorvex::Class_Client, c.msg_type);
        EXPECT_EQ(f.arrived(1), 1u);
        f.timers.advance(c.interval - 1);
        EXPECT_EQ(f.arrived(1), 1u) << c.msg_type;
        f.timers.advance(1);
        EXPECT_EQ(f.arrived(2), 2u) << c.msg_type;
        f.timers.advance(c.interval);
        EXPECT_EQ(f.arrived(3), 3u) << c.msg_type;
        EXPECT_EQ(f.give_ups_asked, 2);
        EXPECT_EQ(f.t->pending().begin()->first->expiry_count, 2);
    }
}

// A reply of the paired kind, from any sender, clears the first pending request of its kind only.
TEST(Transaction, ReplyMatchedByClassAndType)
{
    fixture f;
    f.send_pending(quorvex::Class_Client, quorvex::Type_Client_AgentQueryState);
    f.send_pending(quorvex::Class_Client, quorvex::Type_Client_AgentQueryState);
    ASSERT_EQ(f.t->pending().size(), 2u);

    EXPECT_FALSE(f.t->clear_answered({quorvex::Class_ACD, quorvex::Type_ACD_CallDelivered, 0, 0}));
    EXPECT_FALSE(f.t->clear_answered({quorvex::Class_Client, quorvex::Type_ACD_AgentQueryStateConf, 0, 0}));
    const auto first = f.t->pending().begin()->first;
    EXPECT_TRUE(f.t->clear_answered({quorvex::Class_ACD, quorvex::Type_ACD_AgentQueryStateConf, 0x0a0b0c0d, 9}));
    ASSERT_EQ(f.t->pending().size(), 1u);
    EXPECT_NE(f.t->pending().begin()->first, first);

    // The one left keeps re-sending; the cleared one does not.
    EXPECT_EQ(f.arrived(2), 2u);
    f.timers.advance(5000);
    EXPECT_EQ(f.arrived(3), 3u);
}

TEST(Transaction, InactiveTransactionNeitherSendsNorResends)
{
    log_capture log;
    fixture f;
    f.send_pending(quorvex::Class_Client, quorvex::Type_Client_AgentQueryState);
    EXPECT_EQ(f.arrived(1), 1u);
    f.t->set_active(false);
    EXPECT_FALSE(f.t->send(request(7, 66), transport_test::kLoopback, f.peer_port(), false));
    f.timers.advance(5000);
    EXPECT_NE(log.lines().find("send msg timer fired, id="), std::string::npos);
    EXPECT_EQ(f.give_ups_asked, 0);
    EXPECT_EQ(f.timers.pending(), 0u);  // not re-armed
    EXPECT_EQ(f.arrived(1), 1u);
}

TEST(Transaction, GivingUpForgetsTheRequest)
{
    fixture f;
    f.give_up = true;
    f.send_pending(quorvex::Class_Client, quorvex::Type_Client_AgentQueryState);
    f.timers.advance(5000);
    EXPECT_TRUE(f.t->pending().empty());
    EXPECT_EQ(f.timers.pending(), 0u);
    EXPECT_EQ(f.arrived(1), 1u);
}

// Restarting the overall timer cancels the earlier one; only the last fires, once.
TEST(Transaction, OverallTimerRestartAndExpiry)
{
    manual_timers timers;
    int timeouts = 0;
    auto t = std::make_shared<transaction>("t", nullptr, [&] { ++timeouts; }, nullptr);
    t->set_active(true);
    t->set_interval(1000);
    t->start_timer();
    timers.advance(500);
    t->start_timer();
    timers.advance(999);
    EXPECT_EQ(timeouts, 0);
    timers.advance(1);
    EXPECT_EQ(timeouts, 1);
    EXPECT_FALSE(t->active());
}

// An expiry that comes after the transaction is gone does nothing.
TEST(Transaction, TimersOutlivingTheTransactionAreHarmless)
{
    fixture f;
    f.send_pending(quorvex::Class_Client, quorvex::Type_Client_AgentQueryState);
    f.t->set_interval(1000);
    f.t->start_timer();
    f.t.reset();
    EXPECT_EQ(f.timers.pending(), 0u);  // destroying the timers cancelled them
    f.timers.advance(60000);
    EXPECT_EQ(f.arrived(1), 1u);
}

TEST(Transaction, RequestTable)
{
    EXPECT_EQ(quorvex::request_server_kind(7, 68), 1);
    EXPECT_EQ(quorvex::request_server_kind(7, 157), 0);
    EXPECT_EQ(quorvex::request_server_kind(19, 197), 18);
    EXPECT_EQ(quorvex::request_server_kind(11, 57), -100);
    EXPECT_TRUE(quorvex::reply_answers(7, 68, 2, 93));
    // The extension look-up is answered by its conf, never by a message of the request's own kind.
    EXPECT_TRUE(quorvex::reply_answers(24, 260, 24, 261));
    EXPECT_FALSE(quorvex::reply_answers(24, 260, 24, 260));
    EXPECT_FALSE(quorvex::reply_answers(7, 68, 2, 32));
}
