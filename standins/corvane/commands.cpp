/*
 * Turns a typed line into a call frame ready to send. The first word picks a method, the call
 * table gives that method's argument kinds, and the remaining words are checked against them and
 * packed in order. login, dtmf, ivr and call are handled apart because their words are not the
 * method's arguments as they stand. A line goes through command_lines first, since command_call
 * takes a single dtmf key.
 */
#include "standins/corvane/commands.h"

#include "service/foundation/command_line.h"
#include "service/protocol/control_link_ids.h"
#include "service/protocol/msg_numbers.h"
#include "standins/corvane/call_table.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace corvane {
namespace {

// The login's option word: its low byte says the host given is the redirect server to use.
constexpr const char* kLoginHostGiven = "1";
// The IVR hand-over takes the language and business type the login set as defaults.
constexpr const char* kIvrLoginDefaults = "1";

struct shell_word {
    const char* word;
    quorvex::dispid id;
    const char* help;
};

// Words whose arguments go to the method unchanged. A new row needs its dispid in the call table,
// which sets how many arguments the word takes; its help text is printed by command_help as
// written. login, dtmf, ivr and call are matched before this table, so a row with one of those
// names would never be reached.
constexpr shell_word kWords[] = {
    {"ready", quorvex::dispidActionUnPark, "ready                      leave rest and wait for calls"},
    {"rest", quorvex::dispidActionPark, "rest                       take a rest"},
    {"process", quorvex::dispidActionProcess, "process                    start after-call work"},
    {"unprocess", quorvex::dispidActionUnProcess, "unprocess                  end after-call work"},
    {"answer", quorvex::dispidActionOffHook, "answer                     answer the ringing call"},
    {"hangup", quorvex::dispidActionOnHook, "hangup                     hang up"},
    {"mute", quorvex::dispidActionSetMuteMode, "mute 1|0                   mute or unmute the microphone"},
    {"hold", quorvex::dispidActionHold, "hold                       hold the call"},
    {"unhold", quorvex::dispidActionUnHold, "unhold                     take the held call back"},
    {"transfer", quorvex::dispidActionTransfer, "transfer                   transfer the held call"},
    {"autotransfer", quorvex::dispidActionAutoTransfer, "autotransfer               transfer the call to [OutDialMode] PhoneNo"},
    {"dial", quorvex::dispidActionCallPstn, "dial NUMBER                dial a telephone number"},
    {"agent", quorvex::dispidActionCallOtherAgent, "agent AGENT                call another agent"},
    {"group", quorvex::dispidActionCallDepartment, "group GROUP                call a skill group"},
    {"ext", quorvex::dispidActionCallExtNum, "ext NUMBER#                call an extension (typed with its closing #)"},
    {"conference", quorvex::dispidActionStartConference, "conference                 join the held and the talking call"},
    {"endconference", quorvex::dispidActionEndConference, "endconference              end the conference for everyone"},
    {"talking", quorvex::dispidActionGetTalkingAgent, "talking                    list the agents who are talking"},
    {"monitor", quorvex::dispidActionStartMonit, "monitor AGENT              listen in on the agent's call"},
    {"stopmonitor", quorvex::dispidActionStopMonit, "stopmonitor                end the listen-in"},
    {"whisper", quorvex::dispidActionMonitorEarTalk, "whisper                    speak to the agent listened to"},
    {"stopwhisper", quorvex::dispidActionMonitorStopEarTalk, "stopwhisper                only listen again"},
    {"bargein", quorvex::dispidActionMonitorInterrupt, "bargein                    join the listened call as a third party"},
    {"forceend", quorvex::dispidActionMonitorClearCall, "forceend                   end the listened agent's call"},
    {"chat", quorvex::dispidActionSendChat, "chat TEXT                  send a chat line"},
    {"logout", quorvex::dispidActionLogout, "logout                     log out"},
    {"exit", quorvex::dispidExit, "exit                       log out and end the service"},
};

// Accepts a whole decimal number within low and high. value is written even when the result is
// false, so it counts only on true.
bool parse_integer(const std::string& text, long low, long high, long& value)
{
    // strtol sets errno on overflow but does not clear it on success, so an old error would
    // otherwise refuse a good number. Where long has 32 bits, 3000000000 is clamped to INT32_MAX,
    // inside the range, and errno alone shows the overflow.
    errno = 0;
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, 10);
    // The empty text needs its own test, because strtol then stops at the terminator and *end
    // looks like a complete parse. "12x" fails since end points at the x.
    return !text.empty() && *end == '\0' && errno == 0 && value >= low && value <= high;
}

// Refusals name the command as it was typed (word), not the method behind it.
std::unique_ptr<quorvex::link_frame_writer> build(const std::string& word, const call_signature& c,
                                                  const std::vector<std::string>& values, std::string& why)
{
    const std::string kinds = c.args;
    // One letter per argument, so the lengths must agree before values is indexed by the position
    // in kinds. "dial" without a number gives "dial takes 1 argument(s)".
    if (values.size() != kinds.size()) {
        why = word + (kinds.empty() ? " takes no argument" : " takes " + std::to_string(kinds.size()) + " argument(s)");
        return nullptr;
    }
    auto call = std::make_unique<quorvex::link_frame_writer>(quorvex::Class_FuncCall, c.dispid, c.name);
    for (size_t i = 0; i < kinds.size(); ++i) {
        long v = 0;
        // Kinds other than s, i and h are checked as a byte, 0 to 255. A new kind letter needs a
        // range here and a put below; without the put it would pass the check and leave its value
        // out of the frame.
        const bool ok = kinds[i] == 's'   ? true
                        : kinds[i] == 'i' ? parse_integer(values[i], INT32_MIN, INT32_MAX, v)
                        : kinds[i] == 'h' ? parse_integer(values[i], INT16_MIN, INT16_MAX, v)
                                          : parse_integer(values[i], 0, UINT8_MAX, v);
        if (!ok) {
            // Arguments are counted from 1 for the reader: "mute x" gives "argument 1 of mute is
            // not a number of its kind". The half-filled frame is released on return.
            why = "argument " + std::to_string(i + 1) + " of " + word + " is not a number of its kind";
            return nullptr;
        }
        if (kinds[i] == 's') call->put_text(values[i]);
        if (kinds[i] == 'i') call->put_int32(static_cast<int32_t>(v));
        if (kinds[i] == 'h') call->put_int16(static_cast<int16_t>(v));
        if (kinds[i] == 'b') call->put_byte(static_cast<uint8_t>(v));
    }
    return call;
}

}  // namespace

// Returns the frame, owned by the caller, or nullptr with the reason in why. On success why is
// left untouched, so the pointer tells the outcome, not the text.
std::unique_ptr<quorvex::link_frame_writer> command_call(const std::string& line, std::string& why)
{
    std::vector<std::string> words = quorvex::command_line_to_argv(line);
    if (words.empty()) {
        why = "empty line";
        return nullptr;
    }
    // Copied before the erase, which moves the other words down; from here on words holds the
    // arguments alone.
    const std::string word = words[0];
    words.erase(words.begin());

    if (word == "login") {
        if (words.size() != 4) {
            why = "login takes CORP AGENT PASSWORD HOST";
            return nullptr;
        }
        // ActionLogon2 takes five values, "ssshs", and the agent types four. The option goes in at
        // index 3, between password and host: CORP AGENT PASSWORD 1 HOST.
        words.insert(words.begin() + 3, kLoginHostGiven);
        // The result is dereferenced untested, so the ActionLogon2 row has to stay in the call
        // table; the same holds for the dtmf and ivr calls below.
        return build(word, *find_call(quorvex::dispidActionLogon2), words, why);
    }
    if (word == "dtmf") {
        if (words.size() != 1 || words[0].size() != 1) {
            why = "dtmf takes one key";
            return nullptr;
        }
        // The key travels as its character code, written as decimal text so that build can parse
        // it as an int16: 5 becomes "53" and # becomes "35". The cast to unsigned char keeps the
        // code from being negative.
        return build(word, *find_call(quorvex::dispidActionSendDTMF),
                     {std::to_string(static_cast<unsigned char>(words[0][0]))}, why);
    }
    if (word == "ivr") {
        if (words.empty() || words.size() > 2) {
            why = "ivr takes MODE (0: for good, 1: wait for its return) and optional DATA for the IVR";
            return nullptr;
        }
        const std::string data = words.size() == 2 ? words[1] : "";
        // The method wants the data first and the mode last, the reverse of the typed order, with
        // the login defaults and two empty texts between. "ivr 1 abc" is sent as abc, 1, two empty
        // texts, 1.
        return build(word, *find_call(quorvex::dispidActionTransferToIVR), {data, kIvrLoginDefaults, "", "", words[0]},
                     why);
    }
    if (word == "call") {
        // The conditional keeps words[0] from being read when "call" stands alone. Either form of
        // the method's name is accepted.
        const call_signature* c = words.empty() ? nullptr : find_call(words[0]);
        if (c == nullptr) {
            why = "call takes a method the service knows, then its arguments";
            return nullptr;
        }
        const std::string method = words[0];
        words.erase(words.begin());
        // Values go out as typed, without the rewriting done above: "call ActionSendDTMF 53" needs
        // the code of the key 5, not the key. command_refusal has no rule for "call" either, so
        // the agent's state is not checked.
        return build(method, *c, words, why);
    }
    for (const shell_word& w : kWords) {
        if (word != w.word) continue;
        // Reached when a row of kWords names a dispid that the call table lacks; the word is then
        // refused with a reason instead of following a null pointer.
        const call_signature* c = find_call(w.id);
        if (c == nullptr) {
            why = std::string("no signature for ") + w.word;
            return nullptr;
        }
        return build(word, *c, words, why);
    }
    // help and quit end here too, as neither has a row, so a caller that offers them must handle
    // them before this call.
    why = "unknown command: " + word + " ('help' lists the commands)";
    return nullptr;
}

// Splits a dtmf line of several keys into one line per key, in order and with repeats kept: "dtmf
// 11#" gives "dtmf 1", "dtmf 1", "dtmf #". Other lines, even empty or malformed ones, come back
// unchanged as a single element for the later checks to judge.
std::vector<std::string> command_lines(const std::string& line)
{
    const std::vector<std::string> words = quorvex::command_line_to_argv(line);
    if (words.size() != 2 || words[0] != "dtmf" || words[1].size() < 2) return {line};
    std::vector<std::string> lines;
    // The keys are not checked here; each resulting line can be put to command_refusal by itself.
    for (char key : words[1]) lines.push_back("dtmf " + std::string(1, key));
    return lines;
}

std::string command_help()
{
    std::ostringstream out;
    // login, dtmf, ivr and call have no row in kWords, so their help is written by hand around the
    // loop. Another command handled by its own branch needs a line here as well.
    out << "login CORP AGENT PASSWORD HOST   log in\n";
    for (const shell_word& w : kWords) out << w.help << '\n';
    out << "dtmf DIGITS                send the keys one by one\n"
        << "ivr MODE [DATA]            hand the call to the IVR: MODE 0 for good, 1 until it returns\n"
        << "call METHOD ARG...         any method the service takes, such as call GetCorp\n"
        << "quit                       close the control\n";
    return out.str();
}

}  // namespace corvane
