#include "service/session/agent.h"

#include "platform/test_support.h"
#include "service/foundation/public/log_capture.h"
#include "service/protocol/control_link_args.h"
#include "service/protocol/control_link_ids.h"
#include "service/session/iface.h"
#include "service/session/ipccmsg_loop.h"
#include "service/session/manual_timers.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <string>
#include <vector>

using quorvex::agent;
using quorvex::transport_client;
using session_test::manual_timers;

namespace {

constexpr uint16_t kControlPort = 40000;
constexpr const char* kCode = "1234567";
const uint32_t kLoopback = htonl(INADDR_LOOPBACK);

class recording_iface : public quorvex::base_iface {
public:
    std::vector<std::string> sent;
    bool send(const char* data, int32_t length, uint32_t ip, uint16_t port) override
    {
        EXPECT_EQ(ip, kLoopback);
        EXPECT_EQ(port, htons(kControlPort));
        sent.emplace_back(data, static_cast<size_t>(length));
        return true;
    }
};

// An action that takes (31, UnPark) and both heart-beat types, and records what it was offered.
class taking_action : public quorvex::action {
public:
    using action::action;
    std::vector<int32_t> offered;

    bool takes(const std::shared_ptr<transport_client>&, int32_t, int32_t msg_type, const char*, int32_t, uint32_t,
               uint16_t)
    {
        offered.push_back(msg_type);
        return true;
    }
    const quorvex::message_map* get_message_map() const override
    {
        static const quorvex::message_map_row rows[] = {
            quorvex::map_row(quorvex::Class_FuncCall, quorvex::dispidActionUnPark, &taking_action::takes),
            quorvex::map_row(quorvex::Class_OCXHeart, quorvex::Type_OCXHeart_Send, &taking_action::takes),
            quorvex::map_row(quorvex::Class_OCXHeart, quorvex::Type_OCXHeart_Resp, &taking_action::takes),
            quorvex::map_end(),
        };
        static const quorvex::message_map map = {&quorvex::ipccmsg_target::root_map, rows};
        return &map;
    }
};

std::string call(int32_t dispid, const std::string& text = "")
{
    quorvex::link_frame_writer w(quorvex::Class_FuncCall, dispid, "name");
    if (!text.empty()) w.put_text(text);
    return std::string(w.data(), static_cast<size_t>(w.size()));
}

struct fixture {
    test_support::temp_dir documents;
    test_support::scoped_env env{"ORVANTEL_COMMON_DOCUMENTS", documents.path().c_str()};
    manual_timers timers;
    quorvex::ipccmsg_loop loop;
    recording_iface link;
    int64_t now = 0;
    std::shared_ptr<agent> a;

    fixture()
    {
        a = std::make_shared<agent>(&link, &loop, std::vector<std::string>{"Quorvex", std::to_string(kControlPort)},
                                    kCode, [this] { return now; });
    }

    bool deliver(int32_t msg_class, int32_t msg_type, const std::string& bytes = "",
                 uint32_t ip = htonl(INADDR_LOOPBACK), uint16_t port = htons(kControlPort),
                 const std::shared_ptr<transport_client>& via = nullptr)
    {
        return a->dispatch(via, msg_class, msg_type, bytes.data(), static_cast<int32_t>(bytes.size()), ip, port);
    }

    std::shared_ptr<taking_action> make_current()
    {
        auto act = std::make_shared<taking_action>(a.get(), a.get(), "taking action", nullptr);
        a->set_current_action(act.get());
        return act;
    }
};

}  // namespace

TEST(AgentDispatch, ControlAddressFromTheCommandLine)
{
    struct line_case {
        std::vector<std::string> line;
        uint32_t ip;
        uint16_t port;
    };
    const line_case cases[] = {
        {{"Quorvex", "40000"}, kLoopback, htons(40000)},
        {{"Quorvex", "port"}, kLoopback, 0},
        {{"Quorvex", "70000"}, kLoopback, 0},
        {{"Quorvex", "40000", "more"}, 0, 0},
        {{"Quorvex"}, 0, 0},
    };
    quorvex::ipccmsg_loop loop;
    recording_iface link;
    for (const line_case& c : cases) {
        agent a(&link, &loop, c.line, kCode);
        EXPECT_EQ(a.control_ip, c.ip) << c.line.size();
        EXPECT_EQ(a.control_port, c.port) << c.line.size();
    }
}

// Before the access code only the access-code call gets through; calls and heart-beat answers
// come only from the control's own address and port.
TEST(AgentDispatch, AccessCodeAndSenderGate)
{
    log_capture log;
    fixture f;
    auto act = f.make_current();

    EXPECT_FALSE(f.deliver(quorvex::Class_FuncCall, quorvex::dispidActionUnPark, call(quorvex::dispidActionUnPark)));
    EXPECT_TRUE(act->offered.empty());

    const std::string right = call(quorvex::dispidInitialize, kCode);
    EXPECT_FALSE(f.deliver(quorvex::Class_FuncCall, quorvex::dispidInitialize, right, htonl(INADDR_LOOPBACK),
                           htons(kControlPort + 1)));
    EXPECT_FALSE(f.deliver(quorvex::Class_FuncCall, quorvex::dispidInitialize, right, inet_addr("127.0.0.2")));
    EXPECT_TRUE(f.deliver(quorvex::Class_FuncCall, quorvex::dispidInitialize, call(quorvex::dispidInitialize, "7654321")));
    EXPECT_TRUE(f.deliver(quorvex::Class_FuncCall, quorvex::dispidInitialize, call(quorvex::dispidInitialize)));
    EXPECT_FALSE(f.a->access_granted());

    EXPECT_TRUE(f.deliver(quorvex::Class_FuncCall, quorvex::dispidInitialize, right));
    EXPECT_TRUE(f.a->access_granted());
    EXPECT_TRUE(f.deliver(quorvex::Class_FuncCall, quorvex::dispidActionUnPark, call(quorvex::dispidActionUnPark)));
    EXPECT_EQ(act->offered, std::vector<int32_t>{quorvex::dispidActionUnPark});

    // Still only from the control.
    EXPECT_FALSE(f.deliver(quorvex::Class_FuncCall, quorvex::dispidActionUnPark, call(quorvex::dispidActionUnPark),
                           htonl(INADDR_LOOPBACK), htons(kControlPort + 1)));
    EXPECT_FALSE(f.deliver(quorvex::Class_OCXHeart, quorvex::Type_OCXHeart_Resp, "", inet_addr("10.0.0.1")));
    EXPECT_EQ(act->offered.size(), 1u);

    const std::string lines = log.lines();
    EXPECT_NE(lines.find("call before the access code dropped"), std::string::npos);
    EXPECT_NE(lines.find("message not from the control dropped"), std::string::npos);
    EXPECT_NE(lines.find("access code refused"), std::string::npos);
    EXPECT_EQ(lines.find(kCode), std::string::npos);  // the code never reaches the log
}

// The iface's transport has one peer: anything else arriving on it is dropped, whatever its class.
TEST(AgentDispatch, ControlTransportTakesOnlyTheControl)
{
    fixture f;
    auto link = transport_client::create(0, true, "iface", quorvex::link_scope::loopback);
    f.a->set_control_transport(link);
    auto act = f.make_current();
    EXPECT_FALSE(f.deliver(quorvex::Class_OCXHeart, quorvex::Type_OCXHeart_Send, "", htonl(INADDR_LOOPBACK),
                           htons(kControlPort + 1), link));
    EXPECT_TRUE(act->offered.empty());
}

TEST(AgentDispatch, CurrentActionFirstExceptForTheServiceHeartBeat)
{
    log_capture log;
    fixture f;
    auto act = f.make_current();
    f.now = 123;

    // The action takes the heart-beat answer, so the agent's own handler never sees it.
    EXPECT_TRUE(f.deliver(quorvex::Class_OCXHeart, quorvex::Type_OCXHeart_Resp));
    EXPECT_EQ(f.a->ocx_heart_beat_time, 0);

    // Type 423 skips the action; the agent has no row for it.
    EXPECT_FALSE(f.deliver(quorvex::Class_OCXHeart, quorvex::Type_OCXHeart_Send));
    EXPECT_EQ(act->offered, std::vector<int32_t>{quorvex::Type_OCXHeart_Resp});
    EXPECT_NE(log.lines().find("not found msg handlor, Class_OCXHeart, Type_OCXHeart_Send"), std::string::npos);

    // Without a current action the agent's map takes the answer.
    f.a->clear_current_action();
    EXPECT_TRUE(f.deliver(quorvex::Class_OCXHeart, quorvex::Type_OCXHeart_Resp));
    EXPECT_EQ(f.a->ocx_heart_beat_time, 123);
}

// A call whose handler is not built yet is logged and dropped like any unhandled call.
TEST(AgentDispatch, UnbuiltHandlersDecline)
{
    log_capture log;
    fixture f;
    ASSERT_TRUE(f.deliver(quorvex::Class_FuncCall, quorvex::dispidInitialize, call(quorvex::dispidInitialize, kCode)));
    EXPECT_FALSE(f.deliver(quorvex::Class_FuncCall, quorvex::dispidActionStartConference,
                           call(quorvex::dispidActionStartConference, "")));
    EXPECT_NE(log.lines().find("not found msg handlor, Class_FuncCall, dispidActionStartConference"),
              std::string::npos);
}

// The follow-ups clear the current action; a time-out of an action they do not know is noted.
TEST(AgentDispatch, OutcomeFollowUpsClearTheCurrentAction)
{
    log_capture log;
    fixture f;
    std::weak_ptr<taking_action> act = f.make_current();
    act.lock()->start();
    f.timers.advance(quorvex::action::kDefaultTimeout);
    EXPECT_EQ(f.a->get_current_action(), nullptr);
    EXPECT_TRUE(act.expired());
    EXPECT_NE(log.lines().find("time out solve abort！"), std::string::npos);
}

// The heart beat's bytes, checked by hand against its layout: class 34, type 423, the sender
// block's length and text, address and ports 0, client type 1, redundancy 1, no records.
TEST(AgentHeartBeat, BytesAndTimer)
{
    fixture f;
    f.a->start_ocx_heart_beat();
    ASSERT_EQ(f.link.sent.size(), 1u);
    const std::string expected = std::string("\x22\0\0\0\xa7\x01\0\0\x12\0\0\0", 12) + "Quorvex heartbeat" +
                                 std::string("\0" "\0\0\0\0" "\0\0" "\0\0" "\1\0\0\0" "\1\0\0\0" "\0\0\0\0", 21);
    EXPECT_EQ(f.link.sent[0], expected);
    EXPECT_EQ(f.link.sent[0].size(), 50u);

    f.timers.advance(1999);
    EXPECT_EQ(f.link.sent.size(), 1u);
    f.timers.advance(1);
    EXPECT_EQ(f.link.sent.size(), 2u);

    // A clock set back counts as fresh: the beat goes on.
    f.now = -50 * agent::kTicksPerMs * 1000;
    f.timers.advance(2000);
    EXPECT_EQ(f.link.sent.size(), 3u);

    // Ten seconds exactly is not yet silence.
    f.now = agent::kOcxSilenceTicks;
    f.a->ocx_heart_beat_time = 0;
    f.timers.advance(2000);
    EXPECT_EQ(f.link.sent.size(), 4u);

    // A destroyed agent's timer does nothing.
    f.a.reset();
    EXPECT_EQ(f.timers.pending(), 0u);
}

// The desktop counts as lost only when its answers stop for more than 10 s of the clock and for
// five beats of the service's own timer. A pause of the whole machine moves the clock on but costs
// one late beat, which the resumed desktop answers. Steps: 'b' a beat on time (2 s), 'p' a beat
// 15 s late (both processes paused), 'a' the desktop's answer.
TEST(AgentHeartBeat, SilenceSpansTheClockAndTheBeats)
{
    struct quit_called {};
    struct heart_case {
        const char* name;
        const char* steps;
        int quits_at;  // index of the step that ends the service; -1 none
    };
    const heart_case cases[] = {
        {"desktop silent from the start", "bbbbbbb", 5},
        {"both paused, the desktop answers", "pababababababababa", -1},
        {"both paused, then the desktop silent", "pabbbbbbb", 7},
        {"paused twice in a row", "ppababab", -1},
        {"the desktop never answers after a pause", "pbbbbb", 4},
    };
    quorvex::set_quit_function([] { throw quit_called{}; });
    for (const heart_case& c : cases) {
        SCOPED_TRACE(c.name);
        fixture f;
        f.a->start_ocx_heart_beat();
        int quit_step = -1;
        for (int i = 0; c.steps[i] != '\0' && quit_step < 0; ++i) {
            const char step = c.steps[i];
            if (step == 'a') {
                ASSERT_TRUE(f.deliver(quorvex::Class_OCXHeart, quorvex::Type_OCXHeart_Resp));
                continue;
            }
            const int64_t late_ms = step == 'p' ? 15000 : 0;
            f.now += (late_ms + agent::kOcxHeartBeatMs) * agent::kTicksPerMs;
            try {
                f.timers.advance(agent::kOcxHeartBeatMs);
            } catch (const quit_called&) {
                quit_step = i;
            }
        }
        EXPECT_EQ(quit_step, c.quits_at);
    }
    quorvex::set_quit_function(nullptr);
}

