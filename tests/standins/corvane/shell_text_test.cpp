// What the shell tells people: why a command is not sent, and events made readable.

#include "standins/corvane/command_checks.h"
#include "standins/corvane/commands.h"
#include "standins/corvane/link_text.h"
#include "standins/corvane/readable_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// State numbers as event 5 carries them; 4, for example, is described as "Talking" further down. 5
// and 6 are left out because no case here uses them.
constexpr int32_t kNoLogin = 0, kWaiting = 1, kRinging = 2, kParking = 3, kTalking = 4, kBackProcess = 7;

// The id comes from the frame's own head while the class is fixed, so the frame passed in has to
// be written with class 33.
corvane::link_message event(const quorvex::link_frame_writer& w)
{
    corvane::link_message m;
    m.msg_class = 33;
    quorvex::link_frame_reader head(w.data(), static_cast<int32_t>(w.size()));
    m.id = head.id();
    m.bytes.assign(w.data(), w.data() + w.size());
    return m;
}

}  // namespace

TEST(CorvaneShell, CommandsAreRefusedInTheirOwnWords)
{
    // The same line may be sent or refused depending on the state passed in. With no login the
    // refusal is just "not logged in"; otherwise the state's name follows in brackets. Wrong
    // arguments are refused even in a state that suits the command, as "ivr 3" and "dtmf x" show
    // while talking. "login" while talking and "exit" without a login are both let through.
    const struct {
        const char* line;
        int32_t state;
        const char* refusal;  // empty: sent
    } cases[] = {
        {"answer", kNoLogin, "not logged in"},
        {"answer", kWaiting, "no call ringing (the agent is Waiting)"},
        {"answer", kRinging, ""},
        {"hangup", kParking, "no call to hang up (the agent is Parking)"},
        {"hangup", kTalking, ""},
        {"ready", kParking, ""},
        {"ready", kTalking, "ready is taken at rest only (the agent is Talking)"},
        {"rest", kNoLogin, "not logged in"},
        {"unprocess", kBackProcess, ""},
        {"logout", kNoLogin, "not logged in"},
        {"logout", kTalking, ""},
        {"login a b c 127.0.0.1", kTalking, ""},
        {"exit", kNoLogin, ""},
        {"hold", kTalking, ""},
        {"hold", kWaiting, "hold is taken only while talking (the agent is Waiting)"},
        {"unhold", kTalking, "no held call (the agent is Talking)"},
        {"transfer", kTalking, "transfer is taken only while talking with the held call's new party (the agent is Talking)"},
        {"autotransfer", kTalking, ""},
        {"ivr 0", kTalking, ""},
        {"ivr 1 data", kWaiting, "ivr is taken only while talking (the agent is Waiting)"},
        {"ivr 3", kTalking, "ivr takes the mode 0, 1 or 2"},
        {"agent a2", kWaiting, ""},
        {"group sales", kTalking, "group is taken while waiting, in call work or holding a call (the agent is Talking)"},
        {"ext 801#", kWaiting, ""},
        {"ext 801#", kTalking, "ext is taken while waiting, in call work or holding a call (the agent is Talking)"},
        {"dtmf x", kTalking, "dtmf takes the keys 0-9, * and #"},
        {"dtmf 5", kWaiting, "no call to send keys to (the agent is Waiting)"},
        {"dtmf #", kTalking, ""},
        {"mute 99999", kTalking, "mute takes 1 or 0"},
        {"mute 0", kTalking, ""},
        {"chat hello", kTalking, ""},
        {"chat hello", kWaiting, "no talk to send a chat line to (the agent is Waiting)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(corvane::command_refusal(c.line, c.state), c.refusal) << c.line << " in state " << c.state;
    }
    // Argument counts name the command as typed, not the method behind it.
    std::string why;
    // command_call knows no state and checks the arguments alone, giving its reason through the
    // second parameter.
    EXPECT_FALSE(corvane::command_call("answer now", why));
    EXPECT_EQ(why, "answer takes no argument");
    // "x" fails here because it is not a number at all. "mute 99999" in the table above is a
    // number and is refused by command_refusal for its value.
    EXPECT_FALSE(corvane::command_call("mute x", why));
    EXPECT_EQ(why, "argument 1 of mute is not a number of its kind");
}

TEST(CorvaneShell, EventsReadAsText)
{
    quorvex::link_frame_writer state(33, 5, "");
    state.put_int32(4);
    EXPECT_EQ(corvane::describe_readable(event(state)), "event 5 eventidOnClientStateChange: 4 Talking");
    EXPECT_EQ(corvane::describe(event(state)), "event 5 eventidOnClientStateChange: 4") << "the plain form stays";
    // Begins at 0 so that the 4 checked afterwards must have been written by state_change.
    int32_t value = 0;
    EXPECT_TRUE(corvane::state_change(event(state), value));
    EXPECT_EQ(value, 4);

    quorvex::link_frame_writer chat(33, 8, "");
    // One text with three things to treat differently: a known key becomes its word, an unknown
    // key stays with its tags so that nothing is lost, and the line break, the tab and the byte 1
    // are written as visible escapes to keep the event on one line.
    chat.put_text("system").put_text("<LC>STRING_CALLER</LC>: 139\n<LC>STRING_NO_SUCH_KEY</LC>\t\x01").put_int32(0);
    EXPECT_EQ(corvane::describe_readable(event(chat)),
              "event 8 eventidOnChatMsgDelivered: \"system\" | \"caller: 139\\n<LC>STRING_NO_SUCH_KEY</LC>\\t\\x01\" | 0");
    // The chat event holds a 32-bit number as well, but it is not a state change and must not be
    // taken for one.
    EXPECT_FALSE(corvane::state_change(event(chat), value));

    // A tag that is never closed is kept as it stands, after the complete one before it has been
    // replaced.
    EXPECT_EQ(corvane::readable_text("<LC>STRING_CONNECT_SUCC</LC><LC>unclosed"), "connected<LC>unclosed");
    EXPECT_EQ(corvane::agent_state_text(17), "IVRnWait");
    // A number without a name gives the word "unknown", not an empty text.
    EXPECT_EQ(corvane::agent_state_text(18), "unknown");
}
