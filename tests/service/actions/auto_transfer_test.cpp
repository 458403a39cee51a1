#include "call_fixture.h"

#include "service/actions/auto_transfer.h"
#include "service/protocol/transfer_messages.h"
#include "service/session/agent_states.h"

#include <gtest/gtest.h>

namespace {

using namespace actions_test;
using namespace std::chrono_literals;
using kind = std::pair<int32_t, int32_t>;

// Stands for the outside dial: it reports what the test tells it to.
class scripted_dial : public action {
public:
    scripted_dial(action_user& user, agent* owner) : action(&user, owner, kDialPstnName, owner->transport) {}
    void start() override { set_timeout(60000); }
    void cancel(any reason) override
    {
        ++cancels;
        action::cancel(std::move(reason));
    }
    void finish() { finished(); }
    void fail() { failed(); }
    int cancels = 0;
};

// The agent talks to the customer "cust" on a gateway line; the automatic transfer to 01012345 runs
// with a scripted dial.
struct auto_fixture : call_fixture {
    std::shared_ptr<local_call> call = std::make_shared<local_call>();
    std::shared_ptr<auto_transfer> transfer;
    std::shared_ptr<scripted_dial> dial;
    std::vector<std::string> dialled;

    auto_fixture()
    {
        call->call_id = "call-1";
        call->local = "agent1";
        call->remote = "cust";
        connection me;
        me.party_id = "agent1";
        connection them;
        them.party_id = "cust";
        them.device.id = "cust";
        them.device.type = CallParty_VoiceGateWay;
        call->connections = {me, them};
        agent->set_active_call(call);
        agent->agent_state = Talking;
        transfer = std::make_shared<auto_transfer>(agent.get(), agent.get(), auto_transfer::kName, agent->transport,
                                                   "01012345");
        transfer->make_dial = [this](action_user& user, const std::string& number) {
            dialled.push_back(number);
            dial = std::make_shared<scripted_dial>(user, agent.get());
            return dial;
        };
        agent->start_action(transfer);
    }

    // The hold confirmed by both servers: the dial starts.
    void held()
    {
        ustate.inbox.wait(1);
        SIPCCMsg_UState_AgentHoldCallConf hold;
        hold.bHoldSucc = 1;
        from_ustate(hold);
        acd.inbox.wait(1);
        state_reply(Holding);
    }
    // The dial reached the callee: a second call talks while the customer is held.
    void consulted()
    {
        auto other = std::make_shared<local_call>(*call);
        other->call_id = "call-2";
        other->remote = "01012345";
        other->connections[1].party_id = other->connections[1].device.id = "01012345";
        agent->set_active_call(other);
        agent->agent_state = TalkUnderHold;
        dial->finish();
    }
    int32_t last_state_asked(size_t count)
    {
        const auto at_acd = acd.inbox.wait(count);
        return at_acd.size() < count ? -1 : decode<SIPCCMsg_Client_AgentQueryState>(at_acd[count - 1]).agentState;
    }
};

// Hold, dial, transfer: the customer goes to the dialled number and the agent to Waiting.
TEST(AutoTransfer, HoldDialTransfer)
{
    auto_fixture f;
    f.held();
    ASSERT_EQ(f.dialled, std::vector<std::string>{"01012345"});
    f.consulted();
    const auto at_acd = f.acd.inbox.wait(2);
    ASSERT_GE(at_acd.size(), 2u);
    EXPECT_EQ(decode<SIPCCMsg_Client_AgentQueryState>(at_acd[1]).agentState, Waiting);
    EXPECT_EQ(kinds(f.ustate.inbox.wait(3)), (std::vector<kind>{{7, 105}, {7, 221}, {7, 134}}));
    ASSERT_TRUE(f.state_reply(Waiting));
    EXPECT_EQ(f.agent->get_current_action(), nullptr);
    EXPECT_EQ(f.agent->get_held_call(), nullptr);
    EXPECT_EQ(f.agent->get_active_call(), nullptr);
}

// A dial that fails after the hold takes the customer back: the dialled leg is hung up, the call is
// retrieved, and the automatic transfer reports failed.
TEST(AutoTransfer, FailedDialTakesTheCustomerBack)
{
    auto_fixture f;
    f.held();
    f.agent->agent_state = DialUnderHold;
    f.dial->fail();
    EXPECT_EQ(f.last_state_asked(2), Holding);  // the on-hook step brings the agent back to Holding
    ASSERT_TRUE(f.state_reply(Holding));
    EXPECT_EQ(f.last_state_asked(3), Talking);  // the retrieve
    EXPECT_EQ(kinds(f.ustate.inbox.wait(2)).back(), (kind{7, 106}));
    ASSERT_TRUE(f.state_reply(Talking));
    EXPECT_EQ(f.agent->get_active_call(), f.call);
    EXPECT_EQ(f.agent->get_held_call(), nullptr);
    EXPECT_EQ(f.agent->get_current_action(), nullptr);
}

// A dial refused before its leg reached anyone has already taken the agent back to Holding: there
// is no leg to hang up, so no on-hook runs (it would end the held customer's call); the customer is
// taken back at once.
TEST(AutoTransfer, DialRefusedBeforeItsLegTakesTheCustomerBackAtOnce)
{
    auto_fixture f;
    f.held();
    auto leg = std::make_shared<local_call>();  // what a refused dial leaves: a record without parties
    leg->call_id = "call-2";
    f.agent->set_active_call(leg);
    f.agent->agent_state = Holding;
    f.dial->fail();
    EXPECT_EQ(f.transfer->current_step()->name(), "retrieve call action");
    EXPECT_EQ(f.last_state_asked(2), Talking);
    EXPECT_EQ(kinds(f.ustate.inbox.wait(2)).back(), (kind{7, 106}));
    EXPECT_EQ(f.acd.inbox.wait(3, 200ms).size(), 2u) << "no hang-up";
    EXPECT_EQ(f.ustate.inbox.wait(3, 100ms).size(), 2u) << "no hang-up";
    ASSERT_TRUE(f.state_reply(Talking));
    EXPECT_EQ(f.agent->get_active_call(), f.call);
    EXPECT_EQ(f.agent->get_held_call(), nullptr);
    EXPECT_EQ(f.agent->get_current_action(), nullptr);
}

// The overall time-out stops the running dial and reports once; the dial's late outcome starts
// nothing and reaches no one.
TEST(AutoTransfer, OverallTimeoutCancelsTheStep)
{
    auto_fixture f;
    f.held();
    const std::shared_ptr<action> step = f.transfer->current_step();
    f.transfer->on_timer_expired();
    EXPECT_EQ(f.dial->cancels, 1);
    EXPECT_EQ(f.agent->get_current_action(), nullptr);
    EXPECT_EQ(f.transfer->current_step(), step);
    f.dial->finish();  // ignored: the dial already ended
    EXPECT_EQ(f.transfer->current_step(), step);
    EXPECT_TRUE(f.acd.inbox.wait(2, 200ms).size() == 1u);
}

// A cancel of the whole transfer while it hangs up the dialled leg ends it: no second on-hook.
TEST(AutoTransfer, CanceledOnHookStartsNoOther)
{
    auto_fixture f;
    f.held();
    f.agent->agent_state = DialUnderHold;
    f.dial->fail();
    const std::shared_ptr<action> on_hook = f.transfer->current_step();
    ASSERT_EQ(on_hook->name(), "on hook action");
    f.transfer->cancel_once(any{});
    EXPECT_EQ(f.transfer->current_step(), on_hook);
    EXPECT_EQ(f.agent->get_current_action(), nullptr);
}

// The hold refused by the user-state server: finished at once, nothing dialled.
TEST(AutoTransfer, HoldNotReachedDialsNothing)
{
    auto_fixture f;
    f.ustate.inbox.wait(1);
    SIPCCMsg_UState_AgentHoldCallConf hold;
    hold.bHoldSucc = 0;
    f.from_ustate(hold);
    EXPECT_TRUE(f.dialled.empty());
    EXPECT_EQ(f.agent->get_current_action(), nullptr);
    EXPECT_EQ(f.agent->get_active_call(), f.call);
}

}  // namespace
