/*
 * Checks how an action ends: it reports one outcome to its user and its transaction stops with it.
 * Time comes from manual_timers, so a timer expires only inside advance(). The user can own the
 * action through held and drops it from within the callback, so an action has to cope with losing
 * its owner in the middle of its own report. The last test covers small helpers for flags, codecs
 * and media descriptions.
 */
#include "service/session/action.h"

#include "service/foundation/public/log_capture.h"
#include "service/session/manual_timers.h"
#include "service/session/step_actions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using quorvex::action;
using quorvex::any;
using session_test::manual_timers;

namespace {

// Records the outcomes it hears, and drops its action on the first one, as the agent does.
class recording_user : public quorvex::action_user {
public:
    std::vector<std::string> outcomes;
    std::shared_ptr<action> held;

    void on_action_finished() override { record("finished"); }
    void on_action_canceled(any reason) override
    {
        // Without a reason the record is "canceled:". A reason has to hold a std::string, or
        // any_cast throws.
        record("canceled:" + (reason.has_value() ? std::any_cast<std::string>(reason) : std::string()));
    }
    void on_action_failed() override { record("failed"); }
    void on_action_timeout() override { record("timeout"); }

private:
    void record(const std::string& outcome)
    {
        // The outcome is stored first, because the reset may destroy the action that is making
        // this call.
        outcomes.push_back(outcome);
        held.reset();
    }
};

// The using lines make failed and finished callable from the tests. A request that expires ends
// the action only when give_up_on_expiry is set.
class test_action : public action {
public:
    using action::action;
    using action::failed;
    using action::finished;
    bool give_up_on_expiry = false;

    bool on_request_timeout(const std::shared_ptr<quorvex::ext_ipcc_message>& request,
                            const std::shared_ptr<quorvex::ext_timer>&) override
    {
        if (give_up_on_expiry) end_if_request_timed_out(request);
        return false;
    }
};

std::shared_ptr<test_action> make(recording_user& user, const std::string& name = "test action")
{
    auto a = std::make_shared<test_action>(&user, nullptr, name, nullptr);
    // The user becomes an owner beside the caller. Tests that look at the action after its outcome
    // keep the returned pointer.
    user.held = a;
    return a;
}

}  // namespace

TEST(Action, TimesOutOnceAfterThirtyTwoSeconds)
{
    log_capture log;
    manual_timers timers;
    recording_user user;
    // Only a weak pointer is kept, which leaves held as the sole owner, so the action is destroyed
    // during the timeout report.
    std::weak_ptr<test_action> a = make(user);
    a.lock()->start();
    timers.advance(31999);
    EXPECT_TRUE(user.outcomes.empty());
    timers.advance(1);
    EXPECT_EQ(user.outcomes, std::vector<std::string>{"timeout"});
    EXPECT_TRUE(a.expired());  // the user dropped it inside the report
    timers.advance(100000);
    EXPECT_EQ(user.outcomes.size(), 1u);
    const std::string lines = log.lines();
    EXPECT_NE(lines.find("test action created"), std::string::npos);
    EXPECT_NE(lines.find("test action timeout"), std::string::npos);
    EXPECT_NE(lines.find("test action destroyed"), std::string::npos);
}

// An action reports one outcome; a later report is logged and goes nowhere.
TEST(Action, SecondOutcomeIsIgnored)
{
    log_capture log;
    manual_timers timers;
    recording_user user;
    auto a = make(user);
    user.held.reset();
    a->start();
    a->failed();
    a->finished();
    // The limit of 32 seconds set by start() must not add a report after the failure.
    timers.advance(32000);
    EXPECT_EQ(user.outcomes, std::vector<std::string>{"failed"});
    EXPECT_NE(log.lines().find("test action already ended"), std::string::npos);
}

// No action re-sends anything after its outcome, the outside dial included.
TEST(Action, EveryActionStopsItsTransactionAtItsOutcome)
{
    manual_timers timers;
    for (const char* name : {"dial pstn action", "clear call action"}) {
        recording_user user;
        auto a = make(user, name);
        user.held.reset();
        a->start();
        a->failed();
        EXPECT_FALSE(a->get_transaction()->active()) << name;
    }
}

TEST(Action, CancelRules)
{
    manual_timers timers;
    {
        // Never armed: cancel still reports; cancel_once does nothing.
        recording_user user;
        auto a = make(user);
        user.held.reset();
        a->cancel_once(any(std::string("first")));
        EXPECT_TRUE(user.outcomes.empty());
        a->cancel(any(std::string("why")));
        EXPECT_EQ(user.outcomes, std::vector<std::string>{"canceled:why"});
    }
    {
        // Armed: cancel_once cancels once.
        recording_user user;
        auto a = make(user);
        user.held.reset();
        a->start();
        a->cancel_once(any(std::string("a")));
        a->cancel_once(any(std::string("b")));
        EXPECT_EQ(user.outcomes, std::vector<std::string>{"canceled:a"});
        EXPECT_FALSE(a->get_transaction()->active());
        timers.advance(32000);
        EXPECT_EQ(user.outcomes.size(), 1u);
    }
}

TEST(Action, SetTimeoutTwiceLeavesOnlyTheSecondTimer)
{
    manual_timers timers;
    recording_user user;
    auto a = make(user);
    // The timer runs without start(). The second call replaces the first: nothing happens at 1000
    // ms, and the timeout comes at 5000 ms.
    a->set_timeout(1000);
    a->set_timeout(5000);
    timers.advance(4999);
    EXPECT_TRUE(user.outcomes.empty());
    timers.advance(1);
    EXPECT_EQ(user.outcomes, std::vector<std::string>{"timeout"});
}

// With the give-up policy the first expiry of a request already ends the action, and nothing more is sent.
TEST(Action, RequestExpiryPolicyEndsAtFirstExpiry)
{
    log_capture log;
    manual_timers timers;
    recording_user user;
    auto a = make(user);
    user.held.reset();
    a->give_up_on_expiry = true;
    a->start();
    // The request expires within 5000 ms, long before the action's own 32 seconds, so the timeout
    // reported below comes from the request.
    a->get_transaction()->add_pending(std::make_shared<SIPCCMsg_OCXFuncHead>(7, 66), 0, 0);
    timers.advance(5000);
    EXPECT_EQ(user.outcomes, std::vector<std::string>{"timeout"});
    EXPECT_NE(log.lines().find("test action 同一个信令连续超时超过1次,结束动作"), std::string::npos);
    // The request's timer fires once more on the stopped transaction and is not armed again.
    timers.advance(5000);
    // Only 10 seconds have passed, so zero also shows that the 32-second timer from start() is
    // gone.
    EXPECT_EQ(timers.pending(), 0u);
    EXPECT_EQ(user.outcomes.size(), 1u);
}

// A reply clears its pending request even when the action's map has no row for it.
TEST(Action, ReplyClearsPendingRequestBeforeTheMapWalk)
{
    manual_timers timers;
    recording_user user;
    auto a = make(user);
    a->start();
    a->get_transaction()->add_pending(std::make_shared<SIPCCMsg_OCXFuncHead>(7, 66), 0, 0);
    // Class 2, type 63 answers the pending request of class 7, type 66. The false result means
    // that no row took the message, so clearing the request must not depend on the map.
    EXPECT_FALSE(a->on_message(nullptr, 2, 63, nullptr, 0, 0, 0));
    EXPECT_TRUE(a->get_transaction()->pending().empty());
}

TEST(ActionParts, StateFlagAndCodecLookup)
{
    quorvex::state_flag flag;
    int runs = 0;
    // The callback runs, and true comes back, only when the flag changes; asking for the state it
    // is already in does neither.
    EXPECT_TRUE(flag.turn_on([&] { ++runs; }));
    EXPECT_FALSE(flag.turn_on([&] { ++runs; }));
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(flag.turn_off([&] { ++runs; }));
    EXPECT_FALSE(flag.turn_off([&] { ++runs; }));
    EXPECT_EQ(runs, 2);

    EXPECT_EQ(quorvex::find_codec_descriptor("G729/20").name, "G729/20");
    // A name that is not found gives a descriptor named "NULL" and no error, so callers have to
    // check the name.
    EXPECT_EQ(quorvex::find_codec_descriptor("g729").name, "NULL");
    EXPECT_EQ(quorvex::make_media_desc_protocol("udp/rtp"), quorvex::media_desc("p", "udp/rtp"));
    EXPECT_EQ(quorvex::make_media_desc_codec_from_string("ILBC"), quorvex::media_desc("c", "ILBC"));
}
