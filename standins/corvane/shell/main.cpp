// corvane: the agent-panel control as a small command shell. It starts the service given on its
// command line, then reads one command a line from standard input and prints every answer and event
// as one line. The end of the input closes the control like quit.

#include "service/foundation/Logging.h"
#include "service/foundation/file_version.h"
#include "standins/corvane/commands.h"
#include "standins/corvane/control.h"
#include "standins/corvane/link_text.h"

#include <sys/wait.h>

#include <chrono>
#include <iostream>
#include <mutex>
#include <string>

ORVANTEL_FILE_VERSION_MARKER;

namespace {

constexpr std::chrono::seconds kFindServiceLimit{5};
// The service ends by itself once its heart beats go unanswered for 10 s.
constexpr std::chrono::seconds kServiceEndLimit{15};

std::mutex g_output;

void print(const std::string& line)
{
    const std::lock_guard<std::mutex> lock(g_output);
    std::cout << line << std::endl;
}

std::string exit_text(int status)
{
    if (WIFEXITED(status)) return "service ended, status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "service ended by signal " + std::to_string(WTERMSIG(status));
    return "service ended";
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: corvane PATH_OF_QUORVEX   (commands on standard input; 'help' lists them)\n";
        return 2;
    }
    // The transport's own notes would mix into the printed events.
    quorvex::Logger::setLogLevel(quorvex::WARN);
    corvane::control control([](const corvane::link_message& m) { print(corvane::describe(m)); },
                             [](int status) { print(exit_text(status)); });
    if (!control.open()) {
        std::cerr << "corvane: cannot open a port on 127.0.0.1\n";
        return 1;
    }
    if (!control.start_service(argv[1])) {
        std::cerr << "corvane: cannot start " << argv[1] << "\n";
        return 1;
    }
    print("control on 127.0.0.1:" + std::to_string(control.port()) + ", service started");
    if (!control.wait_for_heart_beats(1, kFindServiceLimit)) {
        print("the service sent no heart beat");
    } else {
        control.initialize();
        print("service found, access code handed over");
    }

    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.empty() || line[0] == '#') continue;
        if (line == "quit") break;
        if (line == "help") {
            print(corvane::command_help());
            continue;
        }
        for (const std::string& one : corvane::command_lines(line)) {
            std::string why;
            const auto call = corvane::command_call(one, why);
            if (!call) {
                print(why);
                continue;
            }
            if (!control.call(*call)) print("not sent: the service is not reachable");
        }
    }

    control.set_answer_heart_beats(false);
    print("control closing; waiting for the service to end");
    int status = 0;
    if (!control.wait_for_exit(kServiceEndLimit, status)) print("the service did not end; it is stopped");
    return 0;
}
