// corvane: the agent-panel control as a small command shell. It starts the service given on its
// command line, then reads one command a line from standard input, answers each (what was sent, or
// why nothing was) and prints every answer and event as one line. quit, the end of the input,
// SIGINT, SIGTERM, SIGHUP and the end of the program that started it all send the exit call and
// wait, within a bound, for the service to log the agent out and end.

#include "platform/stop_signals.h"
#include "service/foundation/Logging.h"
#include "service/foundation/command_line.h"
#include "service/foundation/file_version.h"
#include "service/foundation/program_arguments.h"
#include "service/protocol/control_link_ids.h"
#include "standins/corvane/command_checks.h"
#include "standins/corvane/commands.h"
#include "standins/corvane/control.h"
#include "standins/corvane/link_text.h"
#include "standins/corvane/shell/event_lines.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iostream>
#include <iterator>
#include <mutex>
#include <string>

ORVANTEL_FILE_VERSION_MARKER;

namespace {

constexpr std::chrono::seconds kFindServiceLimit{5};
// The exit call ends the service about half a second after the logout.
constexpr std::chrono::seconds kServiceEndLimit{5};
constexpr std::chrono::seconds kStopGrace{3};
// The login's password is the third of its arguments; the echo hides it.
constexpr size_t kPasswordWord = 3;

// The commands that start a dial, which an event 17 ends.
constexpr const char* kDialCommands[] = {"dial", "agent", "group", "ext", "autotransfer"};

constexpr const char* kUsage =
    "usage: corvane PATH_OF_QUORVEX\n"
    "The agent-panel control as a command shell: it starts the service, reads one command a line from\n"
    "standard input and prints every answer and event. 'help' lists the commands. quit, the end of the\n"
    "input and Ctrl-C log the agent out and end the service.\n"
    "  -h, --help  this text\n"
    "  --version   the program's version\n";

std::mutex g_output;

void print_holding_lock(const std::string& line) { std::cout << line << std::endl; }

void print(const std::string& line)
{
    const std::lock_guard<std::mutex> lock(g_output);
    print_holding_lock(line);
}

std::string exit_text(int status)
{
    if (WIFEXITED(status) && WEXITSTATUS(status) == quorvex::kExitAnotherServiceRuns) {
        return "the service has ended: another service already runs on this data folder";
    }
    if (WIFEXITED(status)) return "the service has ended, status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "the service has ended by signal " + std::to_string(WTERMSIG(status));
    return "the service has ended";
}

// The line as typed, its password hidden.
std::string echo_of(const std::string& line)
{
    std::vector<std::string> words = quorvex::command_line_to_argv(line);
    if (words.empty() || words[0] != "login" || words.size() <= kPasswordWord) return "> " + line;
    words[kPasswordWord] = "****";
    std::string out = ">";
    for (const std::string& w : words) out += " " + w;
    return out;
}

class shell {
public:
    explicit shell(const std::string& program) : program_(program) {}

    bool open()
    {
        if (!control_.open()) {
            std::cerr << "corvane: cannot open a port on 127.0.0.1\n";
            return false;
        }
        if (!control_.start_service(program_)) {
            std::cerr << "corvane: cannot start " << program_ << "\n";
            return false;
        }
        print("control on 127.0.0.1:" + std::to_string(control_.port()) + ", service started");
        find_service();
        return true;
    }

    void command(const std::string& line)
    {
        if (line == "help") {
            print(corvane::command_help() + "start                      start the service again after it ended");
            return;
        }
        if (line == "start") {
            start_again();
            return;
        }
        if (!control_.service_running()) {
            print("not sent: the service has ended; 'start' starts it again");
            return;
        }
        for (const std::string& one : corvane::command_lines(line)) send(one);
    }

    // Sends the exit call and waits for the service to end; a service that does not is stopped.
    // Runs once, whichever way the shell is left; a second caller waits for the first.
    void leave()
    {
        const std::lock_guard<std::mutex> lock(leave_mutex_);
        if (leaving_.exchange(true)) return;
        if (!control_.service_running()) return;
        std::string why;
        const auto exit_call = corvane::command_call("exit", why);
        {
            const std::lock_guard<std::mutex> lock(g_output);
            print_holding_lock(control_.call(*exit_call) ? "sent: exit; waiting for the service to end"
                                                         : "the service is not reachable; waiting for it to end");
        }
        int status = 0;
        if (!control_.wait_for_exit(kServiceEndLimit, status)) {
            print("the service did not end; it is stopped");
            control_.stop_service(kStopGrace);
            if (!control_.wait_for_exit(kStopGrace, status)) return;
        }
        print(exit_text(status));
    }

private:
    void on_message(const corvane::link_message& m)
    {
        int32_t state = 0;
        if (corvane::state_change(m, state)) agent_state_ = state;
        const std::string line = lines_.line_for(m);
        if (!line.empty()) print(line);
    }

    // While leaving, leave() says how the service ended.
    void on_exit(int status)
    {
        agent_state_ = 0;
        if (!leaving_) print(exit_text(status) + "; 'start' starts it again");
    }

    void find_service()
    {
        if (!control_.wait_for_heart_beats(1, kFindServiceLimit)) {
            print("the service sent no heart beat");
            return;
        }
        control_.initialize();
        print("service found, access code handed over");
    }

    void start_again()
    {
        if (control_.service_running()) {
            print("the service is running");
            return;
        }
        if (!control_.restart_service()) {
            print("cannot start " + program_);
            return;
        }
        print("service started again");
        find_service();
    }

    void send(const std::string& line)
    {
        const std::string refusal = corvane::command_refusal(line, agent_state_);
        if (!refusal.empty()) {
            print("not sent: " + refusal);
            return;
        }
        std::string why;
        const auto call = corvane::command_call(line, why);
        if (!call) {
            print("not sent: " + why);
            return;
        }
        // Under the output lock, so that an answer cannot be printed before its command's line.
        const std::lock_guard<std::mutex> lock(g_output);
        if (!control_.call(*call)) {
            print_holding_lock("not sent: the service is not reachable");
            return;
        }
        const quorvex::link_frame_reader sent(call->data(), static_cast<int32_t>(call->size()));
        const std::string word = quorvex::command_line_to_argv(line)[0];
        if (std::find(std::begin(kDialCommands), std::end(kDialCommands), word) != std::end(kDialCommands)) {
            lines_.dial_sent();
        }
        print_holding_lock("sent: " + word + " (" + sent.name() + ")");
    }

    std::string program_;
    std::atomic<int32_t> agent_state_{0};
    corvane::event_lines lines_;
    std::mutex leave_mutex_;
    std::atomic<bool> leaving_{false};
    corvane::control control_{[this](const corvane::link_message& m) { on_message(m); },
                              [this](int status) { on_exit(status); }};
};

bool answered_option(int argc, char** argv)
{
    return argc == 2 && quorvex::AnswerHelpOrVersion(argv[1], "corvane", kUsage);
}

// Why the arguments name no service to start; empty when they do.
std::string argument_refusal(int argc, char** argv)
{
    if (argc != 2) return "takes one argument, the path of Quorvex";
    const std::string program = argv[1];
    if (!program.empty() && program[0] == '-') return "unknown option " + program;
    if (access(program.c_str(), X_OK) != 0) return "no program at " + program + " (give the path of Quorvex)";
    return "";
}

}  // namespace

int main(int argc, char** argv)
{
    if (answered_option(argc, argv)) return 0;
    const std::string refusal = argument_refusal(argc, argv);
    if (!refusal.empty()) {
        std::cerr << "corvane: " << refusal << " (see --help)\n";
        return quorvex::kBadArguments;
    }
    // Before any thread starts, so that only the watcher takes the stop signals.
    platform::stop_signals signals;
    // The transport's own notes would mix into the printed events.
    quorvex::Logger::setLogLevel(quorvex::WARN);

    shell s(argv[1]);
    if (!s.open()) return 1;
    const bool watching = signals.start(
        [&s](int signal) {
            print("signal " + std::to_string(signal) + ": leaving");
            s.leave();
            std::cout.flush();
            _exit(0);
        },
        true);
    if (!watching) print("stop signals cannot be watched");

    // Input that is not typed (a script, a pipe) is echoed, so that the output reads as a session.
    const bool echo = isatty(STDIN_FILENO) == 0;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.empty() || line[0] == '#') continue;
        if (echo) print(echo_of(line));
        if (line == "quit") break;
        s.command(line);
    }
    s.leave();
    return 0;
}
