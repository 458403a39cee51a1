/*
 * Drives an agent with the call commands a desktop sends and checks which call action, event or
 * message comes out. The fixture swaps the agent's call factory for a recorder, sets its clock by
 * hand, then sends each command as an encoded frame through the agent's dispatch. The recorder
 * writes a short text for each request into one list and returns an action that stays unfinished
 * until a test makes it report. A test therefore sets state and configuration first, sends the
 * command, then compares that list, the events on the link, or what a listening peer received.
 */
#include "service/foundation/public/log_capture.h"
#include "service/protocol/control_link_args.h"
#include "service/protocol/control_link_ids.h"
#include "service/protocol/dialling_messages.h"
#include "service/session/agent_states.h"
#include "service/session/session_peers.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace quorvex;
using session_test::agent_fixture;
using namespace std::chrono_literals;

// An action that does no work of its own. Its name is what the recorder later uses to tell one
// sort of action from another, so a changed name also changes how the agent treats the action.
class marked_action : public action {
public:
    // The owner fills both of the first two base parameters, and the base gets nullptr as its
    // last. kind_ is set in the body because the base constructor is not given it; a hang-up reads
    // it back as the requested value.
    marked_action(agent* owner, std::string name, int32_t kind) : action(owner, owner, std::move(name), nullptr)
    {
        kind_ = kind;
    }
    // Only arms a long timeout, so the action stays current until a test calls report_timeout or
    // report_finished.
    void start() override { set_timeout(60000); }
    // Counts and does nothing else: the action does not end itself here. That lets a test make a
    // cancelled action report late and see whether its successor suffers.
    void cancel(any) override { canceled_count++; }
    // Opens the base class's outcome calls to the tests, which play the part of the network or the
    // timer.
    void report_timeout() { timeout(); }
    void report_finished() { finished(); }
    int canceled_count = 0;
};

// Stands for the call actions and the call's audio; records what the agent asks of them.
class recording_calls : public call_actions {
public:
    std::shared_ptr<action> make_answer_call(agent& owner, std::shared_ptr<SIPCCMsg_ACD_CallDelivered>) override
    {
        made.push_back("answer");
        return std::make_shared<marked_action>(&owner, "answer call action", -1);
    }
    // Keeps the requested kind in the text, so a test can see what the hang-up passed on: "clear
    // -1" with nothing running, "clear 10" when a dial of kind 10 was cancelled.
    std::shared_ptr<action> make_clear_call(agent& owner, action_user&, bool, bool, int32_t requested) override
    {
        made.push_back("clear " + std::to_string(requested));
        return std::make_shared<marked_action>(&owner, "clear call action", -1);
    }
    // Returns the same action name as make_clear_call, so is_clear_call holds for both and a
    // release being handled counts as a hang-up in progress.
    std::shared_ptr<action> make_clear_call_on_release(agent& owner, bool rang_long,
                                                       std::shared_ptr<SIPCCMsg_ACD_CallReleased>) override
    {
        made.push_back(std::string("release ") + (rang_long ? "long" : "short"));
        return std::make_shared<marked_action>(&owner, "clear call action", -1);
    }
    std::shared_ptr<action> make_dial_pstn(agent& owner, const std::string& number) override
    {
        made.push_back("dial " + number);
        // The kind is the agent's state at the moment of dialling, not -1 as for the other actions
        // made here, so the state must be set before the command is sent.
        return std::make_shared<marked_action>(&owner, "dial pstn action", owner.agent_state);
    }
    std::shared_ptr<action> make_dial_agent(agent& owner, int32_t kind, const std::string& target) override
    {
        made.push_back("dial agent " + std::to_string(kind) + " " + target);
        return std::make_shared<marked_action>(&owner, "dial agent action", -1);
    }
    // The action's name takes the place of its class here and in the other is_ checks. The string
    // must match the one given in make_dial_agent exactly.
    bool is_dial_agent(const action& a) const override { return a.name() == "dial agent action"; }
    std::shared_ptr<action> make_hold_call(agent& owner, action_user&) override { return marked(owner, "hold"); }
    std::shared_ptr<action> make_retrieve_call(agent& owner, action_user&) override
    {
        return marked(owner, "retrieve");
    }
    std::shared_ptr<action> make_transfer_call(agent& owner, action_user&) override
    {
        return marked(owner, "transfer");
    }
    std::shared_ptr<action> make_auto_transfer(agent& owner, const std::string&) override
    {
        return marked(owner, "auto transfer");
    }
    std::shared_ptr<action> make_transfer_to_ivr(agent& owner, bool wait, const std::string& private_data,
                                                 const std::string& language_type,
                                                 const std::string& operation_type) override
    {
        return marked(owner, std::string(wait ? "ivr wait " : "ivr ") + private_data + ";" + language_type + ";" +
                                 operation_type);
    }
    std::shared_ptr<action> make_transfer_to_me(agent& owner, std::shared_ptr<SIPCCMsg_ACD_PrepareTransfer> prepare,
                                                std::shared_ptr<SIPCCMsg_ACD_TransferCall>) override
    {
        // Reads the call id out of prepare at once, so prepare must not be null. The second
        // message is ignored.
        return marked(owner, "transfer to me " + prepare->get_call_id());
    }
    std::shared_ptr<action> make_conference(agent& owner, uint32_t, uint32_t) override
    {
        return marked(owner, "conference");
    }
    std::shared_ptr<action> make_clear_call_conference(agent& owner, action_user&, bool force_end) override
    {
        // One factory method covers both endings of a conference, and force_end alone picks the
        // text.
        return marked(owner, force_end ? "end conference" : "leave conference");
    }
    std::shared_ptr<action> make_forced_logout_clear_conference(agent& owner, action_user&) override
    {
        return marked(owner, "forced leave conference");
    }
    std::shared_ptr<action> make_query_extno_info(agent& owner, const std::string& text) override
    {
        return marked(owner, "look up " + text);
    }
    // A look-up ("look up ..." action) finds what the test put in found.
    std::optional<extension_target> extension_found(const action& a) const override
    {
        // rfind with position 0 can match only at the start, so this is a prefix test: "look up
        // 801# action" passes, "dial pstn action" does not. An empty optional means the action is
        // no look-up, while an optional holding two empty strings means a look-up that found
        // nothing.
        if (a.name().rfind("look up ", 0) != 0) return std::nullopt;
        return found;
    }
    std::shared_ptr<action> make_clear_conference_on_report(agent& owner,
                                                            std::shared_ptr<SIPCCMsg_ACD_CallReleased>,
                                                            std::shared_ptr<SIPCCMsg_ACD_UserLeaveConference>,
                                                            std::shared_ptr<SIPCCMsg_ACD_ConferenceEnd>) override
    {
        return marked(owner, "conference report");
    }
    std::shared_ptr<action> make_join_conference(agent& owner, std::shared_ptr<SIPCCMsg_ACD_ConferenceStart>) override
    {
        return marked(owner, "join conference");
    }
    std::shared_ptr<action> make_monitor_start(agent& owner, const std::string& target) override
    {
        return marked(owner, "monitor start " + target);
    }
    std::shared_ptr<action> make_monitor_stop(agent& owner) override { return marked(owner, "monitor stop"); }
    std::shared_ptr<action> make_monitor_answer(agent& owner, std::shared_ptr<SIPCCMsg_Client_MonitRequest>, uint32_t,
                                                uint16_t) override
    {
        return marked(owner, "monitor answer");
    }
    std::shared_ptr<action> make_monitor_on_stop(agent& owner, const std::string& supervisor) override
    {
        return marked(owner, "monitor on stop " + supervisor);
    }
    // No audio stream is ever made, so the stream methods below run only if a test supplies a
    // stream itself.
    std::shared_ptr<audio_stream> make_barge_in_stream(bool, const std::string&) override { return nullptr; }
    // Records the text, then builds an action named after it: "hold" gives "hold action". The
    // names made this way match none of the dial, answer or clear checks, so the agent sees such
    // an action as some other running action.
    std::shared_ptr<action> marked(agent& owner, const std::string& what)
    {
        made.push_back(what);
        return std::make_shared<marked_action>(&owner, what + " action", -1);
    }
    bool is_answer_call(const action& a) const override { return a.name() == "answer call action"; }
    // Covers both sorts of dial, while is_dial_agent above accepts just the dial to an agent. The
    // two must stay in step with the names given in the make_dial methods.
    bool is_dial(const action& a) const override
    {
        return a.name() == "dial pstn action" || a.name() == "dial agent action";
    }
    bool is_clear_call(const action& a) const override { return a.name() == "clear call action"; }
    bool rang_long(const action&) const override { return false; }
    // Copies by length rather than up to a terminator, so zero bytes inside the data are kept and
    // the record outlives the caller's buffer.
    void send_data(audio_stream&, const char* data, int length) override { sent.emplace_back(data, length); }
    void set_mute(audio_stream&, bool mute) override { made.push_back(mute ? "mute" : "unmute"); }
    void stop_play_agentid(audio_stream&) override { made.push_back("stop prompt"); }
    void set_ear_talk(audio_stream&, bool on, uint32_t, uint16_t) override
    {
        made.push_back(on ? "ear talk" : "stop ear talk");
    }
    void play_dtmf_tone(char key) override { made.push_back(std::string("tone ") + key); }
    void prepare_sounds() override { made.push_back("prepare sounds"); }
    bool set_mixer_volume(int kind, uint32_t value) override
    {
        made.push_back("set " + std::to_string(kind) + "=" + std::to_string(value));
        return true;
    }
    // A fixed reading that no test ever sets as a volume, so 777 in an answer can have come only
    // from here.
    int get_mixer_volume(int) override { return 777; }

    // Requests in the order they were made, across all kinds: actions, mute, tones and mixer
    // settings share this list. A test that expects exact contents therefore also proves that
    // nothing else was asked for.
    std::vector<std::string> made;
    std::vector<std::string> sent;
    // Must be filled before the look-up finishes, since extension_found hands out its value at the
    // time of the call. The agent comes first, then the number.
    extension_target found;
};

struct fixture : agent_fixture {
    std::shared_ptr<recording_calls> calls = std::make_shared<recording_calls>();
    // The agent's clock, moved only by the tests. Time does not pass between two commands unless a
    // test adds to it.
    uint32_t now_ms = 100000;

    fixture()
    {
        // The recorder and the clock go in before the first command is dispatched, so even the
        // initialisation runs against them. The clock lambda holds this, so a fixture must stay
        // where it was built and not be copied.
        agent->calls = calls;
        agent->tick_ms = [this] { return now_ms; };
        send(dispidInitialize, [](link_frame_writer& w) { w.put_text("1234567"); });
    }

    // Returns what dispatch returns: whether the command counts as handled, which is also true for
    // commands refused silently. Without args the frame carries only its head, which is how a call
    // too short for its arguments is made. The sender is given as loopback in network byte order,
    // with the agent's own control port.
    bool send(int32_t dispid, const std::function<void(link_frame_writer&)>& args = {})
    {
        link_frame_writer w(Class_FuncCall, dispid, "call");
        if (args) args(w);
        return agent->dispatch(nullptr, Class_FuncCall, dispid, w.data(), w.size(), htonl(INADDR_LOOPBACK),
                               agent->control_port);
    }
};

auto text(const char* t)
{
    // Captures the pointer, not the characters, so the string must still exist when send runs the
    // writer. The callers pass literals, which live for the whole program.
    return [t](link_frame_writer& w) { w.put_text(t); };
}

// Each command in each agent state: refused silently, passed on to an action this service does not
// build yet (logged, unhandled), or started.
TEST(AgentCallCommands, AcceptanceByState)
{
    // The hang-up needs two rows because its action depends on the state: 15 and 16 leave a
    // conference, the other accepted states clear a call. Each row names the other's states in
    // other_row, so state 15 is passed over in the first row and expected to give "leave
    // conference" in the second.
    const struct {
        int32_t dispid;
        std::function<void(link_frame_writer&)> args;
        std::vector<int32_t> accepted;
        const char* started;  // what an accepted command makes; nullptr: an action not built yet
        std::vector<int32_t> other_row = {};  // states that another row of the same command covers
    } cases[] = {
        {dispidActionCallPstn, text("10086"), {1, 6, 7, 8}, "dial 10086"},
        {dispidActionCallOtherAgent, text("a2"), {1, 6, 7, 8}, "dial agent 1 a2"},
        {dispidActionCallExtNum, text("801#"), {1, 6, 7, 8}, "look up 801#"},
        {dispidActionCallDepartment, text("sales"), {1, 6, 7, 8}, "dial agent 4 corp%^#sales"},
        {dispidActionCallOtherDepartment, text("sales"), {1, 6, 7, 8}, "dial agent 4 corp%^#sales"},
        {dispidActionOnHook, {}, {2, 4, 5, 8, 9, 10, 11, 12}, "clear -1", {15, 16}},
        {dispidActionOnHook, {}, {15, 16}, "leave conference", {2, 4, 5, 8, 9, 10, 11, 12}},
        {dispidActionHold, {}, {4}, "hold"},
        {dispidActionUnHold, {}, {8}, "retrieve"},
        {dispidActionTransfer, {}, {12}, "transfer"},
        {dispidActionAutoTransfer, {}, {4}, "auto transfer"},
        {dispidActionTransferToIVR,
         [](link_frame_writer& w) { w.put_text("ivr").put_int32(0).put_text("1").put_text("2").put_int16(2); },
         {4},
         "ivr wait ivr;1;2"},
    };
    for (const auto& c : cases) {
        for (int32_t state = 0; state <= 17; ++state) {
            // A new agent for each state, since an action started in one round would still be
            // running and would change the answer in the next.
            fixture f;
            f.agent->agent_state = state;
            // The department dials build their target from this: "corp" and "sales" become
            // "corp%^#sales".
            f.agent->configuration->corpName = "corp";
            const bool handled = f.send(c.dispid, c.args);
            const bool accepted =
                std::find(c.accepted.begin(), c.accepted.end(), state) != c.accepted.end();
            const std::string label = std::to_string(c.dispid) + " in state " + std::to_string(state);
            if (std::find(c.other_row.begin(), c.other_row.end(), state) != c.other_row.end()) continue;
            if (!accepted) {
                // A refusal still counts as handled. What sets it apart from acceptance is that
                // nothing was asked of the call factory.
                EXPECT_TRUE(handled) << label;
                EXPECT_TRUE(f.calls->made.empty()) << label;
            } else if (c.started == nullptr) {
                EXPECT_FALSE(handled) << label;
            } else {
                EXPECT_TRUE(handled) << label;
                EXPECT_EQ(f.calls->made, std::vector<std::string>{c.started}) << label;
            }
        }
    }
}

// The IVR command: mode 0 hands the call over for good, 1 and 2 alike wait for its return, 3 is
// refused; the login's default ids replace the desktop's texts when it asks for them.
TEST(AgentCallCommands, TransferToIvrModesAndDefaults)
{
    const struct {
        int16_t mode;
        int32_t use_defaults;
        std::vector<std::string> made;
    } cases[] = {
        {0, 0, {"ivr biz;en;survey"}},
        {1, 0, {"ivr wait biz;en;survey"}},
        {2, 0, {"ivr wait biz;en;survey"}},
        {2, 1, {"ivr wait biz;3;-1"}},
        {3, 0, {}},
        {-1, 0, {}},
    };
    for (const auto& c : cases) {
        fixture f;
        f.agent->agent_state = Talking;
        // Only the default language is set. With use_defaults 1 the text "en" gives way to 3 and
        // "survey" to the -1 of an untouched configuration, while "biz" is kept because it has no
        // default.
        f.agent->configuration->queryIncrementFuncConf.defaultLangTypeID = 3;
        EXPECT_TRUE(f.send(dispidActionTransferToIVR, [&c](link_frame_writer& w) {
            w.put_text("biz").put_int32(c.use_defaults).put_text("en").put_text("survey").put_int16(c.mode);
        }));
        EXPECT_EQ(f.calls->made, c.made) << c.mode;
    }
}

// A running action refuses dials; a hang-up cancels it once and passes on its kind, but never
// interrupts a hang-up.
TEST(AgentCallCommands, RunningActions)
{
    fixture f;
    f.agent->agent_state = Talking;
    // Made by the test and not through the recorder, so it leaves no entry in made. The agent is
    // given a raw pointer below, and this shared pointer keeps the action alive throughout.
    auto dial = std::make_shared<marked_action>(f.agent.get(), "dial agent action", Dialing);
    dial->set_timeout(1000);
    f.agent->set_current_action(dial.get());
    EXPECT_TRUE(f.send(dispidActionCallOtherAgent, text("a2")));
    // In Talking the state alone refuses a dial. Waiting is a state that takes dial commands, so
    // this second try bears on the running action.
    f.agent->agent_state = Waiting;
    EXPECT_TRUE(f.send(dispidActionCallOtherAgent, text("a2")));  // refused, not passed on
    f.agent->agent_state = Talking;
    EXPECT_TRUE(f.send(dispidActionOnHook));
    EXPECT_EQ(dial->canceled_count, 1);
    // The 10 is the cancelled dial's kind, Dialing, passed on as the requested value. Without a
    // running action the same command records "clear -1".
    EXPECT_EQ(f.calls->made, std::vector<std::string>{"clear 10"});
    EXPECT_TRUE(f.send(dispidActionOnHook));  // the clear call is now current
    EXPECT_EQ(f.calls->made.size(), 1u);
}

// In TalkUnderHold a transfer cancels an unfinished consultation dial once and goes on; any other
// running action keeps the transfer from starting.
TEST(AgentCallCommands, TransferEndsAnUnfinishedConsultation)
{
    fixture f;
    f.agent->agent_state = TalkUnderHold;
    // The name makes is_dial_agent true, and that is what marks this action as the consultation a
    // transfer may end.
    auto dial = std::make_shared<marked_action>(f.agent.get(), "dial agent action", -1);
    f.agent->start_action(dial);
    EXPECT_TRUE(f.send(dispidActionTransfer));
    EXPECT_EQ(dial->canceled_count, 1);
    EXPECT_EQ(f.calls->made, std::vector<std::string>{"transfer"});

    fixture other;
    other.agent->agent_state = TalkUnderHold;
    // The same state and command with another name: the action is neither cancelled nor replaced,
    // and the command still counts as handled.
    auto hold = std::make_shared<marked_action>(other.agent.get(), "hold action", -1);
    other.agent->start_action(hold);
    EXPECT_TRUE(other.send(dispidActionTransfer));
    EXPECT_EQ(hold->canceled_count, 0);
    EXPECT_TRUE(other.calls->made.empty());
}

// An action that takes the place of a running one cancels it first, and the replaced action's
// later outcome leaves its successor current.
TEST(AgentCallCommands, ReplacedActionCanNotEndItsSuccessor)
{
    fixture f;
    auto first = std::make_shared<marked_action>(f.agent.get(), "first action", -1);
    auto second = std::make_shared<marked_action>(f.agent.get(), "second action", -1);
    f.agent->start_action(first);
    f.agent->start_action(second);
    EXPECT_EQ(first->canceled_count, 1);
    // The first action is cancelled but still able to report. If its outcome cleared the current
    // action without checking which one it belongs to, the second would be lost here.
    first->report_timeout();
    EXPECT_EQ(f.agent->get_current_action(), second);
    second->report_timeout();
    EXPECT_EQ(f.agent->get_current_action(), nullptr);
}

// What follows a finished extension look-up: the agent found, else the real number found, is
// dialled; nothing found, or a look-up that timed out, dials nothing.
TEST(AgentCallCommands, DialAfterExtensionLookUp)
{
    // The last row finds a number and still dials nothing, which shows that the outcome of the
    // look-up is judged before its result is used.
    const struct {
        extension_target found;
        bool timed_out;
        std::vector<std::string> made;
    } cases[] = {
        {{"", "800123"}, false, {"look up 801#", "dial 800123"}},
        {{"agent9", ""}, false, {"look up 801#", "dial agent 1 agent9"}},
        {{"", ""}, false, {"look up 801#"}},
        {{"", "800123"}, true, {"look up 801#"}},
    };
    for (const auto& c : cases) {
        fixture f;
        f.agent->agent_state = BackProcess;
        f.calls->found = c.found;
        ASSERT_TRUE(f.send(dispidActionCallExtNum, text("801#")));
        // The cast holds because the recorder makes look-ups through marked, which builds a
        // marked_action.
        const auto lookup = std::static_pointer_cast<marked_action>(f.agent->get_current_action());
        ASSERT_NE(lookup, nullptr);
        if (c.timed_out) {
            lookup->report_timeout();
        } else {
            lookup->report_finished();
        }
        EXPECT_EQ(f.calls->made, c.made);
    }
}

// Bound phone: one hang-up message to the gateway manager, no action.
TEST(AgentCallCommands, BoundPhoneHangUp)
{
    // Talking with an ordinary login would record "clear -1" for this command. Login type 1 sends
    // the hang-up to the manager peer instead, so its address and port must be in the
    // configuration before the command goes out.
    fixture f;
    session_test::server_peer manager;
    conf& c = *f.agent->configuration;
    c.loginType = 1;
    c.agentAccount = "agent1";
    c.corpName = "corp";
    c.loginSucc.gwMgrServerIP = manager.ip();
    c.serverPorts[conf::kGatewayManagerPort] = manager.port();
    f.agent->agent_state = Talking;
    EXPECT_TRUE(f.send(dispidActionOnHook));
    // Blocks until the message has arrived over the connection; reading the inbox straight after
    // send could find it still empty.
    const auto got = manager.inbox.wait(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].msg_type, Type_Client_WebPSTNHangup_Temp);
    SIPCCMsg_Client_WebPSTNHangup_Temp m;
    CIPCCMsgExchanger().Deserialize(got[0].bytes.data(), static_cast<int32_t>(got[0].bytes.size()), m);
    EXPECT_EQ(m.agentID, "agent1");
    EXPECT_EQ(m.deptName, "");  // no skill group: nothing is read past the list
    EXPECT_TRUE(f.calls->made.empty());
    EXPECT_EQ(f.agent->get_current_action(), nullptr);
}

// The dial window opens at every command that reaches it, refused or not, and only then.
TEST(AgentCallCommands, DialWindow)
{
    log_capture log;
    fixture f;
    f.agent->agent_state = Waiting;
    EXPECT_TRUE(f.send(dispidActionCallPstn, text("")));  // empty: event 17, opens the window
    // The first command comes at 100000, so this one at 102999 is silent and the next at 103000 is
    // answered. The silent command does not restart the window; if it did, the third would fall 1
    // ms into a new one and stay silent too.
    f.now_ms += 2999;
    EXPECT_TRUE(f.send(dispidActionCallPstn, text("")));  // inside the window: nothing
    f.now_ms += 1;
    EXPECT_TRUE(f.send(dispidActionCallPstn, text("")));  // 3000 ms after the first
    EXPECT_EQ(f.events(), (std::vector<std::string>{"event 17 eventidOnPreOutDialEnd: \"error:2000\"",
                                                    "event 17 eventidOnPreOutDialEnd: \"error:2000\""}));
}

// Each dial command reports an empty target by the same event with an error number of its own. The
// department command reports it as well but returns unhandled. Each row gets a new agent, because
// the dial window opened by one row would silence the next.
TEST(AgentCallCommands, EmptyTargets)
{
    const struct {
        int32_t dispid;
        const char* event;
        bool handled;
    } cases[] = {
        {dispidActionCallOtherAgent, "event 17 eventidOnPreOutDialEnd: \"error:2004\"", true},
        {dispidActionCallExtNum, "event 17 eventidOnPreOutDialEnd: \"error:2002\"", true},
        {dispidActionCallDepartment, "event 17 eventidOnPreOutDialEnd: \"error:2005\"", false},
    };
    for (const auto& c : cases) {
        fixture f;
        f.agent->agent_state = Waiting;
        EXPECT_EQ(f.send(c.dispid, text("")), c.handled) << c.dispid;
        EXPECT_EQ(f.events(), std::vector<std::string>{c.event});
    }
}

// A call shorter than its arguments is refused; nothing is read past its end.
TEST(AgentCallCommands, ShortCallsAreRefused)
{
    log_capture log;
    for (int32_t dispid : {dispidActionCallPstn, dispidActionSendDTMF, dispidActionSetMuteMode,
                           dispidActionSetMuteModeEx, dispidActionTransferToIVR}) {
        // Talking is a state in which the IVR transfer is accepted, so there the missing arguments
        // are the only ground for refusal.
        fixture f;
        f.agent->agent_state = Talking;
        EXPECT_TRUE(f.send(dispid)) << dispid;
        EXPECT_TRUE(f.calls->made.empty()) << dispid;
        EXPECT_TRUE(f.events().empty()) << dispid;
    }
    EXPECT_NE(log.lines().find("call refused: its arguments are shorter"), std::string::npos);
}

// Device volume: set on line 0 goes to the speakers and the wave-out line, line 3 changes nothing;
// a read answers the mixer's reading; every call is answered with the line, volume and flag.
TEST(AgentCallCommands, DeviceVolume)
{
    const struct {
        int32_t line;
        int32_t volume;
        int32_t set;
        std::vector<std::string> made;
        const char* answer;
    } cases[] = {
        {0, 500, 1, {"set 0=500", "set 1=500"}, "answer 95 dispidActionSetMuteModeEx: 0 | 500 | 1"},
        {5, 600, 1, {"set 5=600"}, "answer 95 dispidActionSetMuteModeEx: 5 | 600 | 1"},
        {3, 700, 1, {}, "answer 95 dispidActionSetMuteModeEx: 3 | 700 | 1"},
        {2, 0, 0, {}, "answer 95 dispidActionSetMuteModeEx: 2 | 777 | 0"},
    };
    for (const auto& c : cases) {
        fixture f;
        EXPECT_TRUE(f.send(dispidActionSetMuteModeEx,
                           [&c](link_frame_writer& w) { w.put_int32(c.line).put_int32(c.volume).put_int32(c.set); }));
        EXPECT_EQ(f.calls->made, c.made);
        // Exactly one frame must have gone out. This has to hold before the lines below index the
        // first one.
        ASSERT_EQ(f.link.sent.size(), 1u);
        // The name takes five bytes, one more than its four letters, and each of the three values
        // takes four.
        EXPECT_EQ(f.link.sent[0].size(), 4u + 4u + 5u + 12u);  // head with "call", three values
        EXPECT_EQ(f.events()[0], c.answer);
    }
}

}  // namespace

// The sound library starts as the agent logs in, not at the first call's ring or answer.
TEST(AgentCallCommands, LoginPreparesTheSounds)
{
    fixture f;
    f.send(dispidActionLogon2, [](link_frame_writer& w) {
        w.put_text("acme").put_text("7001").put_text("s3cret").put_int16(1).put_text("127.0.0.1");
    });
    // Stops the test before front() is called on an empty list, which would be undefined. Only the
    // first entry is checked, so the login may ask for more afterwards.
    ASSERT_FALSE(f.calls->made.empty());
    EXPECT_EQ(f.calls->made.front(), "prepare sounds");
}
