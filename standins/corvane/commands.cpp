#include "standins/corvane/commands.h"

#include "service/foundation/command_line.h"
#include "service/protocol/control_link_ids.h"
#include "service/protocol/msg_numbers.h"

#include <sstream>
#include <vector>

namespace corvane {
namespace {

// The login's option word: its low byte says the host given is the redirect server to use.
constexpr int16_t kLoginHostGiven = 1;

// A command that takes only texts: each word after the command is one text argument.
struct text_command {
    const char* word;
    quorvex::dispid id;
    const char* name;  // the method's name as the control sends it
    size_t texts;
    const char* help;
};

constexpr text_command kCommands[] = {
    {"ready", quorvex::dispidActionUnPark, "ActionUnPark", 0, "ready                      leave rest and wait for calls"},
    {"rest", quorvex::dispidActionPark, "ActionPark", 0, "rest                       take a rest"},
    {"process", quorvex::dispidActionProcess, "ActionProcess", 0, "process                    start after-call work"},
    {"unprocess", quorvex::dispidActionUnProcess, "ActionUnProcess", 0, "unprocess                  end after-call work"},
    {"answer", quorvex::dispidActionOffHook, "ActionOffHook", 0, "answer                     answer the ringing call"},
    {"hangup", quorvex::dispidActionOnHook, "ActionOnHook", 0, "hangup                     hang up"},
    {"hold", quorvex::dispidActionHold, "ActionHold", 0, "hold                       hold the call"},
    {"unhold", quorvex::dispidActionUnHold, "ActionUnHold", 0, "unhold                     take the held call back"},
    {"transfer", quorvex::dispidActionTransfer, "ActionTransfer", 0, "transfer                   transfer the held call"},
    {"dial", quorvex::dispidActionCallPstn, "ActionCallPstn", 1, "dial NUMBER                dial a telephone number"},
    {"agent", quorvex::dispidActionCallOtherAgent, "ActionCallOtherAgent", 1, "agent AGENT                call another agent"},
    {"group", quorvex::dispidActionCallDepartment, "ActionCallDepartment", 1, "group GROUP                call a skill group"},
    {"ext", quorvex::dispidActionCallExtNum, "ActionCallExtNum", 1, "ext NUMBER                 call an extension"},
    {"logout", quorvex::dispidActionLogout, "ActionLogout", 0, "logout                     log out"},
    {"exit", quorvex::dispidExit, "Exit", 0, "exit                       log out and end the service"},
};

}  // namespace

std::unique_ptr<quorvex::link_frame_writer> command_call(const std::string& line, std::string& why)
{
    const std::vector<std::string> words = quorvex::command_line_to_argv(line);
    if (words.empty()) {
        why = "empty line";
        return nullptr;
    }
    const std::string& word = words[0];
    if (word == "login") {
        if (words.size() != 5) {
            why = "login takes CORP AGENT PASSWORD HOST";
            return nullptr;
        }
        auto call = std::make_unique<quorvex::link_frame_writer>(quorvex::Class_FuncCall, quorvex::dispidActionLogon2,
                                                                  "ActionLogon2");
        call->put_text(words[1]).put_text(words[2]).put_text(words[3]).put_int16(kLoginHostGiven).put_text(words[4]);
        return call;
    }
    if (word == "dtmf") {
        if (words.size() != 2 || words[1].size() != 1) {
            why = "dtmf takes one key";
            return nullptr;
        }
        auto call = std::make_unique<quorvex::link_frame_writer>(quorvex::Class_FuncCall,
                                                                  quorvex::dispidActionSendDTMF, "ActionSendDTMF");
        call->put_int16(static_cast<int16_t>(static_cast<unsigned char>(words[1][0])));
        return call;
    }
    for (const text_command& c : kCommands) {
        if (word != c.word) continue;
        if (words.size() != c.texts + 1) {
            why = std::string("usage: ") + c.help;
            return nullptr;
        }
        auto call = std::make_unique<quorvex::link_frame_writer>(quorvex::Class_FuncCall, c.id, c.name);
        for (size_t i = 1; i < words.size(); ++i) call->put_text(words[i]);
        return call;
    }
    why = "unknown command: " + word;
    return nullptr;
}

std::string command_help()
{
    std::ostringstream out;
    out << "login CORP AGENT PASSWORD HOST   log in\n";
    for (const text_command& c : kCommands) out << c.help << '\n';
    out << "dtmf KEY                   send one key\n"
        << "quit                       close the control\n";
    return out.str();
}

}  // namespace corvane
