/*
 * Checks the translation between typed command lines and control-link messages, in both
 * directions. A typed line is first split by command_lines where it holds several keys, then
 * command_call turns it into the bytes of one call or a reason for refusing it. The other way,
 * frames built with link_frame_writer are turned into a line by describe. The expected calls are
 * written out byte by byte, so a changed id, argument order or number width fails here.
 */
#include "standins/corvane/commands.h"
#include "standins/corvane/link_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Gives either the raw bytes of the call or "refused: " with the reason, so one comparison covers
// both results. The size is passed on explicitly because the bytes contain zeros.
std::string call_bytes(const std::string& line)
{
    std::string why;
    const auto call = corvane::command_call(line, why);
    return call ? std::string(call->data(), static_cast<size_t>(call->size())) : "refused: " + why;
}

}  // namespace

// Hand-checked calls: class 31, the dispid, the method's name, then the arguments of that dispid.
TEST(CorvaneCommands, CallsByDispid)
{
    // The length is given because a string made from the literal alone would end at the first zero
    // byte: 8 bytes of numbers, 15 of name and 6 of argument make 29. The literal is split before
    // "10086" because "\0" followed by 1 and 0 would be read as one octal escape.
    EXPECT_EQ(call_bytes("dial 10086"), std::string("\x1f\0\0\0\x09\0\0\0" "ActionCallPstn\0" "10086\0", 29));
    EXPECT_EQ(call_bytes("hangup"), std::string("\x1f\0\0\0\x0c\0\0\0" "ActionOnHook\0", 21));
    // The quotes keep "agent 7" one argument. The 16-bit 1 before the address is added by the
    // command and is not typed.
    EXPECT_EQ(call_bytes("login acme \"agent 7\" pw 10.0.0.1"),
              std::string("\x1f\0\0\0\x02\0\0\0" "ActionLogon2\0" "acme\0" "agent 7\0" "pw\0" "\x01\0" "10.0.0.1\0",
                          48));
    // The key travels as a 16-bit character code, 0x35 for "5", not as text.
    EXPECT_EQ(call_bytes("dtmf 5"), std::string("\x1f\0\0\0\x1d\0\0\0" "ActionSendDTMF\0" "\x35\0", 25));
    // The generic call takes the method's name with the "dispid" prefix as well as without it. Its
    // numbers are 32-bit little-endian, so -2 becomes fe ff ff ff.
    EXPECT_EQ(call_bytes("call dispidActionSetMuteModeEx 1 -2 0"),
              std::string("\x1f\0\0\0\x5f\0\0\0" "ActionSetMuteModeEx\0" "\1\0\0\0" "\xfe\xff\xff\xff" "\0\0\0\0", 40));
    EXPECT_EQ(call_bytes("call GetCorp"), std::string("\x1f\0\0\0\x29\0\0\0" "GetCorp\0", 16));
    EXPECT_EQ(call_bytes("mute 1"), std::string("\x1f\0\0\0\x48\0\0\0" "ActionSetMuteMode\0" "\1\0\0\0", 30));
    // Data, the login's defaults, empty language and business texts, the mode.
    EXPECT_EQ(call_bytes("ivr 1 survey"),
              std::string("\x1f\0\0\0\x49\0\0\0" "ActionTransferToIVR\0" "survey\0" "\1\0\0\0" "\0" "\0" "\1\0", 43));
    EXPECT_EQ(call_bytes("monitor agent2"), std::string("\x1f\0\0\0\x16\0\0\0" "ActionStartMonit\0" "agent2\0", 32));
    EXPECT_EQ(call_bytes("stopmonitor"), std::string("\x1f\0\0\0\x17\0\0\0" "ActionStopMonit\0", 24));
    EXPECT_EQ(call_bytes("talking"), std::string("\x1f\0\0\0\x1c\0\0\0" "ActionGetTalkingAgent\0", 30));
    EXPECT_EQ(call_bytes("whisper"), std::string("\x1f\0\0\0\x6a\0\0\0" "ActionMonitorEarTalk\0", 29));
    EXPECT_EQ(call_bytes("stopwhisper"), std::string("\x1f\0\0\0\x6b\0\0\0" "ActionMonitorStopEarTalk\0", 33));
    EXPECT_EQ(call_bytes("bargein"), std::string("\x1f\0\0\0\x6c\0\0\0" "ActionMonitorInterrupt\0", 31));
    EXPECT_EQ(call_bytes("forceend"), std::string("\x1f\0\0\0\x69\0\0\0" "ActionMonitorClearCall\0", 31));
}

TEST(CorvaneCommands, DigitsBecomeOneKeyEach)
{
    // Splitting has to come before command_call, which refuses "dtmf 12" as it takes one key per
    // call. Other lines come back unchanged as a list of one.
    EXPECT_EQ(corvane::command_lines("dtmf 12#"), (std::vector<std::string>{"dtmf 1", "dtmf 2", "dtmf #"}));
    EXPECT_EQ(corvane::command_lines("dtmf 5"), (std::vector<std::string>{"dtmf 5"}));
    EXPECT_EQ(corvane::command_lines("answer"), (std::vector<std::string>{"answer"}));
}

TEST(CorvaneCommands, RefusedLines)
{
    // 4294967296 is 2 to the power 32, one more than 32 bits can hold, and must be refused rather
    // than wrap round to 0.
    for (const char* line : {"", "dial", "dial 1 2", "login a b c", "dtmf 12", "fly", "call", "call Fly",
                             "call ActionSetMuteMode x", "call ActionSetMuteMode 4294967296", "call GetCorp x", "ivr", "ivr x", "ivr 0 a b"}) {
        EXPECT_EQ(call_bytes(line).rfind("refused: ", 0), 0u) << line;
    }
}

TEST(CorvaneCommands, EventsAndAnswersAsLines)
{
    // The id is given beside the frame and is not read back from it, so each use has to pass the
    // same class and id that its writer was made with.
    auto message = [](int32_t msg_class, int32_t id, const quorvex::link_frame_writer& w) {
        corvane::link_message m;
        m.msg_class = msg_class;
        m.id = id;
        m.bytes.assign(w.data(), w.data() + w.size());
        return m;
    };
    quorvex::link_frame_writer delivered(33, 6, "");
    delivered.put_text("c1").put_text("139").put_text("agent7").put_text("data");
    EXPECT_EQ(corvane::describe(message(33, 6, delivered)),
              "event 6 eventidOnCallDelivered: \"c1\" | \"139\" | \"agent7\" | \"data\"");

    quorvex::link_frame_writer cut(33, 18, "");
    cut.put_int16(4);
    EXPECT_EQ(corvane::describe(message(33, 18, cut)), "event 18 eventidOnUserLoginInfo: 4 | (missing)");

    // Answers are read by their call's signature: a one-byte answer, a text that happens to be 4 bytes.
    quorvex::link_frame_writer from_acd(32, 75, "GetIsCallFromACD");
    from_acd.put_byte(1);
    EXPECT_EQ(corvane::describe(message(32, 75, from_acd)), "answer 75 dispidGetIsCallFromACD: 1");
    // "abc" with its closing zero is as long as a 32-bit number, so the length cannot tell the two
    // apart.
    quorvex::link_frame_writer corp(32, 41, "GetCorp");
    corp.put_text("abc");
    EXPECT_EQ(corvane::describe(message(32, 41, corp)), "answer 41 dispidGetCorp: \"abc\"");
}
