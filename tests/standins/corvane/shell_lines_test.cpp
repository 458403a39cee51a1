// The shell's lines for people: event 18's kinds and event 25's JSON in words, unchanged repeats
// and a dial end the shell never started left out.

#include "service/protocol/control_link_args.h"
#include "service/protocol/control_link_ids.h"
#include "standins/corvane/shell/event_lines.h"
#include "standins/corvane/shell/event_words.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Wraps a finished frame as a received message. The id is read back from the frame's head, so it
// cannot differ from the one the writer put there. The bytes are copied, which lets callers pass a
// temporary writer.
corvane::link_message event(const quorvex::link_frame_writer& w)
{
    corvane::link_message m;
    m.msg_class = quorvex::Class_FuncEvent;
    quorvex::link_frame_reader head(w.data(), w.size());
    m.id = head.id();
    m.bytes.assign(w.data(), w.data() + w.size());
    return m;
}

// Event 18 carries a 16-bit kind and then a text, in that order. The chained writer is a temporary
// that lives until the whole expression is done, and event has copied its bytes by then.
corvane::link_message notice(int16_t kind, const std::string& text)
{
    return event(quorvex::link_frame_writer(quorvex::Class_FuncEvent, quorvex::eventidOnUserLoginInfo, "")
                     .put_int16(kind)
                     .put_text(text));
}

// For events that carry a single text; the id alone decides how the text is read.
corvane::link_message one_value(int32_t id, const std::string& text)
{
    return event(quorvex::link_frame_writer(quorvex::Class_FuncEvent, id, "").put_text(text));
}

}  // namespace

// What the login and the calls send, as the service writes it.
TEST(ShellLines, NoticesSayTheirKindInWords)
{
    // Several kinds appear with more than one form of text. Kind 5 turns "1|Support" round into
    // "Support (1)" but takes a text without the separator as the name. Kind 26 tells a known
    // code, an empty text and an unknown code apart. Kind 43 without its separator is shown in
    // quotes as it came, and so is the unlisted kind 99, with its line break escaped.
    const struct {
        int16_t kind;
        const char* text;
        const char* words;
    } cases[] = {
        {0, "<LC>STRING_PASSWORD_OK</LC>", "0 account checked: password accepted"},
        {1, "", "1 department: none"},
        {4, "LOGIN_DNS_ERROR", "4 login failed: LOGIN_DNS_ERROR"},
        {5, "1|Support", "5 the call's skill group: Support (1)"},
        {5, "Support", "5 the call's skill group: Support"},
        {13, "", "13 second domain: none"},
        {26, "3", "26 call refused: the number is on the forbidden list"},
        {26, "", "26 call refused: no reason given"},
        {26, "77", "26 call refused: code 77"},
        {41, "0", "41 phone numbers hidden: no"},
        {41, "1", "41 phone numbers hidden: yes"},
        {43, "Sales|Demo agent", "43 display names: department Sales, agent Demo agent"},
        {43, "no separator", "43 display names: \"no separator\""},
        {46, "2", "46 agent-id prompts: outbound only"},
        {50, "allowTXTCall=false,allowAudioCall=true,maxTXTDialogCount=5",
         "50 channels: text talks no, audio calls yes, most text talks at once 5"},
        {50, "", "50 channels: none"},
        {51, "call-7|$|13800000000", "51 text talk ended: call call-7, caller 13800000000"},
        {53, "30|10", "53 text-talk time-outs: no answer after 30 s, a notice 10 s before"},
        {99, "a\nb", "99 \"a\\nb\""},
    };
    for (const auto& c : cases) EXPECT_EQ(corvane::notice_words(c.kind, c.text), c.words) << c.kind << " " << c.text;
}

TEST(ShellLines, ReceivedInfoIsSummedUpAndTheTokenWithheld)
{
    // The param is a JSON text inside a JSON text, hence the escaped quotes, and it has to be
    // parsed a second time. The list has five trunks, the last three without any field: three are
    // described and the others become "and 2 more". An empty group name falls back to the id,
    // giving "trunk 0", and a trunk with neither reads "trunk none".
    const std::string trunks =
        R"({"name":"UpdateTrunksFromService","param":"{\"modified\":\"1\",\"save\":\"0\",\"trunks\":[)"
        R"({\"id\":\"0\",\"trunkGroupName\":\"\",\"callerNumbersActive\":\"01000000000\"},)"
        R"({\"id\":\"1\",\"trunkGroupName\":\"North\",\"callerNumbersActive\":\"\"},{},{},{}]}"})";
    EXPECT_EQ(corvane::receive_info_words(trunks),
              "trunks from the service: 5 trunks: trunk 0 calls from 01000000000, North calls from none, trunk none "
              "calls from none and 2 more; changed by the service: yes");
    // "TooBigData" stands in place of the list and gets its own sentence instead of being parsed
    // as one.
    EXPECT_EQ(corvane::receive_info_words(R"({"name":"UpdateTrunksFromService","param":"TooBigData"})"),
              "trunks from the service: the trunk list is too big to pass on");
    // "[1" is an unfinished JSON array. Its length is told, not its content.
    EXPECT_EQ(corvane::receive_info_words(R"({"name":"UpdateTrunksFromService","param":"[1"})"),
              "trunks from the service: trunks: unreadable (2 characters)");

    const std::string token = "58bbc3552cf1dcc7e884311e4bf68db0";
    // The wording is left open here; what counts is that the token's value appears nowhere in the
    // line.
    const std::string words = corvane::receive_info_words(R"({"name":"VoicePatterToken","param":")" + token + "\"}");
    EXPECT_EQ(words.find(token), std::string::npos) << words;

    // Of 300 characters the first 100 are shown, followed by the full count, so a reader can tell
    // that the text was cut.
    const std::string long_result = std::string(300, 'x');
    EXPECT_EQ(corvane::receive_info_words(R"({"name":"ATTEngineOnResult","param":")" + long_result + "\"}"),
              "speech-to-text result: " + std::string(100, 'x') + "... (300 characters)");
    // Text that cannot be parsed is passed on in quotes rather than lost.
    EXPECT_EQ(corvane::receive_info_words("not json"), "\"not json\"");
}

TEST(ShellLines, UnchangedRepeatsAndAnUnaskedDialEndAreLeftOut)
{
    // One object serves the whole test because it remembers what it has told. The expectations
    // depend on their order, and moving one changes the result of those after it.
    corvane::event_lines lines;
    const auto queue = [](int32_t size) {
        return event(quorvex::link_frame_writer(quorvex::Class_FuncEvent, quorvex::eventidOnQueueSize, "").put_int32(size));
    };
    EXPECT_EQ(lines.line_for(queue(0)), "event 9 eventidOnQueueSize: 0");
    EXPECT_EQ(lines.line_for(queue(0)), "");
    // A value is compared with the one told last, not with all that were seen: after 0, 0, 2 the
    // next 0 is a change again and gets its line.
    EXPECT_EQ(lines.line_for(queue(2)), "event 9 eventidOnQueueSize: 2");
    EXPECT_EQ(lines.line_for(queue(0)), "event 9 eventidOnQueueSize: 0");
    EXPECT_EQ(lines.line_for(one_value(quorvex::eventidOnAudioLostRate, "0.00")), "event 14 eventidOnAudioLostRate: \"0.00\"");
    EXPECT_EQ(lines.line_for(one_value(quorvex::eventidOnAudioLostRate, "0.00")), "");

    // At login the service ends a dial that never was; after a dial the end is told.
    const auto dial_end = one_value(quorvex::eventidOnPreOutDialEnd, "");
    EXPECT_EQ(lines.line_for(dial_end), "");
    // Marks that a dial was sent, which lets one end through. The second end below is silent again
    // because the first has used the mark up.
    lines.dial_sent();
    EXPECT_EQ(lines.line_for(dial_end), "event 17 eventidOnPreOutDialEnd: the dial's set-up has ended");
    EXPECT_EQ(lines.line_for(dial_end), "");

    // Notices are never taken for repeats, and their texts lose the full-width colon.
    EXPECT_EQ(lines.line_for(notice(41, "0")), "event 18 eventidOnUserLoginInfo: 41 phone numbers hidden: no");
    EXPECT_EQ(lines.line_for(notice(41, "0")), "event 18 eventidOnUserLoginInfo: 41 phone numbers hidden: no");
    // The bytes EF BC 9A are the full-width colon in UTF-8 and come out as a colon and a space.
    // The literal is split before "138" because a hex escape would go on to take those digits as
    // its own.
    const auto chat = event(quorvex::link_frame_writer(quorvex::Class_FuncEvent, quorvex::eventidOnChatMsgDelivered, "")
                                .put_text("system")
                                .put_text("<LC>STRING_CALLER</LC>\xEF\xBC\x9A" "138")
                                .put_int32(0));
    EXPECT_EQ(lines.line_for(chat), "event 8 eventidOnChatMsgDelivered: \"system\" | \"caller: 138\" | 0");
    // A notice cut short keeps what there is.
    EXPECT_EQ(lines.line_for(event(quorvex::link_frame_writer(quorvex::Class_FuncEvent, quorvex::eventidOnUserLoginInfo, ""))),
              "event 18 eventidOnUserLoginInfo: (missing)");
}
