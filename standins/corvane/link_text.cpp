/*
 * Turns a link_message into one line of text by walking its bytes along a layout string with one
 * letter per argument. An event's layout comes from the table here; an answer's comes from its
 * call's signature, or from the number of bytes left after the head. Both public describe
 * functions share one routine and differ only in whether state names and readable texts are added.
 * state_change reads the state number straight from the bytes, without making any text.
 */
#include "standins/corvane/link_text.h"

#include "service/protocol/control_link_ids.h"
#include "service/protocol/msg_numbers.h"
#include "service/protocol/state_names.h"
#include "standins/corvane/call_table.h"
#include "standins/corvane/readable_text.h"

#include <sstream>

namespace corvane {
namespace {

// The arguments of each event: 'i' int32, 'h' int16, 'b' one byte, 's' text.
struct event_layout {
    int32_t id;
    const char* layout;
};

constexpr event_layout kEventLayouts[] = {
    {quorvex::eventidOnLogin, "ih"},
    {quorvex::eventidOnAgentLoginSucc, "ish"},
    {quorvex::eventidOnAgentMakeCallConf, "h"},
    {quorvex::eventidOnClientStateChange, "i"},
    {quorvex::eventidOnCallDelivered, "ssss"},
    {quorvex::eventidOnChatMsgDelivered, "ssi"},
    {quorvex::eventidOnQueueSize, "i"},
    {quorvex::eventidOnGetFullFreeAgentInfo, "s"},
    {quorvex::eventidOnGetFullTalkingAgentInfo, "s"},
    {quorvex::eventidOnAudioLostRate, "s"},
    {quorvex::eventidOnAgentLoginFailed, "s"},
    {quorvex::eventidOnPreOutDialEnd, "s"},
    {quorvex::eventidOnUserLoginInfo, "hs"},
    {quorvex::eventidOnAgentOutdialConf, "s"},
    {quorvex::eventidOnAddTalkToWebChat, "sssssss"},
    {quorvex::eventidOnReceiveInfo, "s"},
};

// An answer carries the value its call's signature gives; for a call without one its width tells.
std::string answer_layout(int32_t dispid, size_t remaining)
{
    // The signature goes first because width alone is ambiguous: a text that happens to fill 4
    // bytes would be taken for an int32.
    if (const call_signature* c = find_call(dispid)) return c->answer;
    switch (remaining) {
    case 4: return "i";
    case 2: return "h";
    case 1: return "b";
    default: return "s";
    }
}

std::string event_layout_of(int32_t id)
{
    for (const event_layout& e : kEventLayouts) {
        if (e.id == id) return e.layout;
    }
    // An id without a row gets an empty layout, so its line ends after the name and shows no
    // values.
    return "";
}

// Reads the values in layout order, as each read moves the reader on to the next one. Layout "ish"
// with 7, 2 and abc gives 7 | 2 | "abc". With state set, an int32 is followed by its name, as in 4
// Talking.
void append_values(quorvex::link_frame_reader& r, const std::string& layout, std::ostringstream& out,
                   bool readable, bool state)
{
    const char* separator = "";
    for (char kind : layout) {
        out << separator;
        separator = " | ";
        int32_t i = 0;
        int16_t h = 0;
        uint8_t b = 0;
        std::string s;
        const bool read = kind == 'i'   ? r.get_int32(i)
                          : kind == 'h' ? r.get_int16(h)
                          : kind == 'b' ? r.get_byte(b)
                                        : r.get_text(s);
        if (!read) {
            // Once one read fails, the position of later values is unknown, so the line stops
            // here: "ih" with only the int32 present gives 7 | (missing).
            out << "(missing)";
            return;
        }
        if (kind == 'i') out << i;
        if (kind == 'i' && state) out << ' ' << agent_state_text(i);
        if (kind == 'h') out << h;
        if (kind == 'b') out << static_cast<int>(b);
        if (kind == 's') out << '"' << (readable ? readable_text(s) : s) << '"';
    }
}

bool is_state_event(const link_message& m)
{
    return m.msg_class == quorvex::Class_FuncEvent && m.id == quorvex::eventidOnClientStateChange;
}

std::string describe(const link_message& m, bool readable)
{
    quorvex::link_frame_reader r(m.bytes.data(), static_cast<int32_t>(m.bytes.size()));
    std::ostringstream out;
    const bool event = m.msg_class == quorvex::Class_FuncEvent;
    out << (event ? "event " : "answer ") << m.id << " " << quorvex::msg_name(m.msg_class, m.id) << ": ";
    // The width is taken before any value is read, so it covers the whole answer.
    append_values(r, event ? event_layout_of(m.id) : answer_layout(m.id, r.remaining()), out, readable,
                  readable && is_state_event(m));
    return out.str();
}

}  // namespace

std::string describe(const link_message& m) { return describe(m, false); }

std::string describe_readable(const link_message& m) { return describe(m, true); }

bool state_change(const link_message& m, int32_t& state)
{
    // The test comes first because other messages may also begin with an int32 that is no agent
    // state.
    if (!is_state_event(m)) return false;
    quorvex::link_frame_reader r(m.bytes.data(), static_cast<int32_t>(m.bytes.size()));
    return r.ok() && r.get_int32(state);
}

}  // namespace corvane
