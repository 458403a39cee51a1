/*
 * Decides from the typed words and the agent's last reported state whether a command should be
 * held back, and words the reason. Arguments are judged first, then a table gives the states in
 * which a command is accepted. A command without a rule passes, and so does a wrong number of
 * arguments, which command_call refuses with its own text.
 */
#include "standins/corvane/command_checks.h"

#include "service/foundation/command_line.h"
#include "standins/corvane/readable_text.h"

#include <cstring>
#include <initializer_list>
#include <vector>

namespace corvane {
namespace {

// Agent states, as the service numbers them.
enum : int32_t {
    // These numbers are compared directly with the reported state, so they must stay equal to the
    // service's. A number not named here, such as 13, is in no rule's list, and commands that have
    // a rule are refused in it.
    NoLogin = 0, Waiting = 1, Ringing = 2, Parking = 3, Talking = 4, OpTalking = 5, ForeProcess = 6, BackProcess = 7,
    Holding = 8, Held = 9, Dialing = 10, DialUnderHold = 11, TalkUnderHold = 12, ConferencePreside = 15,
    ConferenceJoin = 16,
};

constexpr const char* kNotLoggedIn = "not logged in";

// Keep this a plain aggregate. An initializer_list does not own its elements; brace-initializing
// the table directly is what makes the lists live as long as the table, while a constructor taking
// the list would leave it dangling.
struct state_rule {
    const char* word;
    std::initializer_list<int32_t> states;  // the states in which the service acts on it
    const char* refusal;
};

// The first row with the typed word decides, so a word belongs here once. No row lists NoLogin,
// which is why a command with a rule is refused before login.
const state_rule kStateRules[] = {
    {"ready", {Parking}, "ready is taken at rest only"},
    {"rest", {Waiting}, "rest is taken only while waiting for calls"},
    {"process", {Waiting}, "process is taken only while waiting for calls"},
    {"unprocess", {ForeProcess, BackProcess}, "no after-call work to end"},
    {"answer", {Ringing}, "no call ringing"},
    {"hangup",
     {Ringing, Talking, OpTalking, Holding, Held, Dialing, DialUnderHold, TalkUnderHold, ConferencePreside,
      ConferenceJoin},
     "no call to hang up"},
    {"dtmf", {Talking, Dialing, TalkUnderHold}, "no call to send keys to"},
    {"dial", {Waiting, ForeProcess, BackProcess, Holding}, "dial is taken while waiting, in call work or holding a call"},
    {"agent", {Waiting, ForeProcess, BackProcess, Holding}, "agent is taken while waiting, in call work or holding a call"},
    {"group", {Waiting, ForeProcess, BackProcess, Holding}, "group is taken while waiting, in call work or holding a call"},
    {"ext", {Waiting, ForeProcess, BackProcess, Holding}, "ext is taken while waiting, in call work or holding a call"},
    {"hold", {Talking}, "hold is taken only while talking"},
    {"unhold", {Holding}, "no held call"},
    {"transfer", {TalkUnderHold}, "transfer is taken only while talking with the held call's new party"},
    {"autotransfer", {Talking}, "autotransfer is taken only while talking"},
    {"ivr", {Talking}, "ivr is taken only while talking"},
    {"chat",
     {Talking, OpTalking, Holding, Held, TalkUnderHold, ConferencePreside, ConferenceJoin},
     "no talk to send a chat line to"},
};

constexpr const char* kDtmfKeys = "0123456789*#";

std::string argument_refusal(const std::vector<std::string>& words)
{
    // The length is tested first, so "dtmf 12" is refused here; command_lines has to split it into
    // single keys beforehand.
    if (words[0] == "dtmf" && words.size() == 2 && (words[1].size() != 1 || std::strchr(kDtmfKeys, words[1][0]) == nullptr)) {
        return "dtmf takes the keys 0-9, * and #";
    }
    if (words[0] == "mute" && words.size() == 2 && words[1] != "0" && words[1] != "1") return "mute takes 1 or 0";
    if (words[0] == "ivr" && words.size() >= 2 && words[1] != "0" && words[1] != "1" && words[1] != "2") {
        return "ivr takes the mode 0, 1 or 2";
    }
    return "";
}

std::string state_refusal(const std::string& word, int32_t agent_state)
{
    // logout has no row because being logged in is its one condition.
    if (word == "logout" && agent_state == NoLogin) return kNotLoggedIn;
    for (const state_rule& rule : kStateRules) {
        if (word != rule.word) continue;
        for (int32_t allowed : rule.states) {
            if (allowed == agent_state) return "";
        }
        if (agent_state == NoLogin) return kNotLoggedIn;
        // For "hold" while Ringing this gives "hold is taken only while talking", followed by the
        // text for state 2.
        return std::string(rule.refusal) + " (the agent is " + agent_state_text(agent_state) + ")";
    }
    // Words without a row, such as mute, monitor or call, are let through in each state.
    return "";
}

}  // namespace

std::string command_refusal(const std::string& line, int32_t agent_state)
{
    const std::vector<std::string> words = quorvex::command_line_to_argv(line);
    // The helpers read words[0], so an empty line must stop here; command_call then reports it.
    if (words.empty()) return "";
    const std::string wrong = argument_refusal(words);
    // A bad argument is reported even when the state would refuse the command too: "dtmf x" before
    // login names the allowed keys, not the missing login.
    return !wrong.empty() ? wrong : state_refusal(words[0], agent_state);
}

}  // namespace corvane
