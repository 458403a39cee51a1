// platform_sim [SCENARIO.json] [--address-prefix PREFIX]: plays every server of the platform on
// loopback until SIGINT or SIGTERM, printing one line per message received and sent. Without a file
// it plays the demo's agent, whose call comes when "call" is typed. Lines on standard input are
// commands: "call [AGENT]" delivers a call; "consult [AGENT]" and "handover [AGENT]" play the peer
// agent's consultation and hand-over.

#include "platform/process.h"
#include "platform/process_sockets.h"
#include "service/foundation/Logging.h"
#include "service/foundation/command_line.h"
#include "service/foundation/file_version.h"
#include "service/foundation/program_arguments.h"
#include "service/foundation/folders.h"
#include "service/foundation/public/TransportKey.h"
#include "tools/platform_sim/chat_services.h"
#include "tools/platform_sim/http_listener.h"
#include "tools/platform_sim/platform.h"
#include "tools/platform_sim/scenario.h"
#include "tools/platform_sim/update_server.h"
#include "tools/platform_sim/business_site.h"

#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <stdexcept>

ORVANTEL_FILE_VERSION_MARKER;

namespace {

constexpr const char* kOtherPrefix = "127.0.1.";

constexpr const char* kUsage = R"(usage: platform_sim [SCENARIO.json] [--address-prefix PREFIX]
Plays the call-center platform's servers on loopback and prints one line per message. Without a
file it plays the built-in demo scenario (agent demo/1001/1234), whose call comes when you type
"call"; a scenario file's calls come when it says. Logs go to standard error. SIGINT or SIGTERM stop it.
  --address-prefix PREFIX  the roles' addresses, e.g. 127.0.1. (default 127.0.0.: .2 to .19)
  -h, --help               this text
  --version                the program's version
Commands on standard input:
  call [AGENT]   deliver a call to the agent (default: the first agent), as the scenario's
                 first call for it describes, or the defaults below
  call-when-ready [AGENT]
                 the same call, that call's after_ready_ms after the agent is next ready (at
                 once when it is waiting and signed in already)
  consult [AGENT]   the peer agent calls the agent about that call's caller
  handover [AGENT]  the peer agent hands a new customer to the agent (once it is ready for it)
  announce AGENT [SUPERVISOR...]
                 the ACD names the supervisors who may listen in on the agent's calls (none: no one)
The scenario is one JSON object; every key is optional, and an unknown key is refused:
  address_prefix           the roles' loopback addresses are this prefix and their host number
                           (default "127.0.0.")
  addresses                {"ROLE": "ADDRESS"} in place of the prefix's address for a role
  login                    the login settings every agent starts from (keys below)
  agents                   [{corp, agent, password, department, nick_name, login_succ_mode,
                            skill_groups: ["ID|NAME"], login: {login settings}}]
  calls                    [{agent, after_ready_ms (3000), caller ("13800000000"),
                            called ("4000000000"), caller_type (2, a gateway caller),
                            codec ("G711"), skill_group ("1|Support"), original_data}]:
                           each call is delivered once, that long after its agent is ready
  dial_check_code          the code the dial-check HTTP service answers (1)
  callee_answers_after_ms  how long a dialled party takes to pick up (1000)
  gateway_tone_hz          callers speak a tone of this frequency; 0 (default): the gateway echoes
  extensions               {"NUMBER": {agent, real_numbers ("N1;N2")}}: what the data center's
                           extension look-up finds
Login settings: manager_id, park_reasons, caller_no, trunk_settings, second_domain_name,
  remind_talk_time, remind_process_time, func_id, hide_phone, client_need_update, heart_beat_server,
  allow_text_call, can_conference, data_trans, route_select, record_server, dial_check,
  user_role (2 an agent; 3, 4 and 5 may listen in on other agents)
)";

struct options {
    std::string scenario_file;
    std::string address_prefix;
};

// The transports' own log goes to standard error, so that standard output holds the message lines.
void log_to_stderr(const char* text, int length) { std::fwrite(text, 1, static_cast<size_t>(length), stderr); }

bool read_file(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    return true;
}

bool answered_option(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (quorvex::AnswerHelpOrVersion(argv[i], "platform_sim", kUsage)) return true;
    return false;
}

// A prefix to which the roles' host numbers are added: "A.B.C." of an IPv4 address.
bool is_address_prefix(const std::string& prefix)
{
    in_addr address{};
    return !prefix.empty() && prefix.back() == '.' && inet_pton(AF_INET, (prefix + "2").c_str(), &address) == 1;
}

// The options, or why they are refused.
std::string parse_options(int argc, char** argv, options& o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--address-prefix") {
            if (i + 1 == argc) return "--address-prefix needs a prefix such as " + std::string(kOtherPrefix);
            o.address_prefix = argv[++i];
            if (!is_address_prefix(o.address_prefix)) {
                return "'" + o.address_prefix + "' is not an address prefix such as " + kOtherPrefix;
            }
        } else if (!word.empty() && word[0] == '-') {
            return "unknown option " + word;
        } else if (!o.scenario_file.empty()) {
            return "takes one scenario file";
        } else {
            o.scenario_file = word;
        }
    }
    return "";
}

// Where the platform below runs its monitor centre, for the business site's monitor page.
platform_sim::monitor_centre_at monitor_centre_of(const platform_sim::platform_config& config)
{
    const auto given = config.addresses.find(platform_sim::roles::monitor);
    for (const platform_sim::role_place& place : platform_sim::role_places())
        if (std::string(place.role) == platform_sim::roles::monitor)
            return {given != config.addresses.end() ? given->second : config.address_prefix + std::to_string(place.host),
                    place.port};
    return {};
}

// The web login page logs in the scenario's first agent, the one "call" means by default.
platform_sim::web_login_agent web_login_of(const platform_sim::platform_config& config)
{
    if (config.agents.empty()) return {};
    return {config.agents[0].agent, config.agents[0].password};
}

// Another simulator (or whatever holds these addresses) must end before this one can start: the
// message names the processes to end, and another block of addresses to start at instead.
std::string clash_message(const platform_sim::address_in_use& clash, const std::string& prefix)
{
    const std::vector<pid_t> holders = platform::processes_holding_tcp(clash.address, clash.port);
    std::string who = "another program holds", end = "end it";
    if (!holders.empty()) {
        std::string named, pids;
        for (const pid_t pid : holders) {
            named += (named.empty() ? "" : ", ") + std::to_string(pid) + " (" + platform::program_name(pid) + ")";
            pids += " " + std::to_string(pid);
        }
        const bool one = holders.size() == 1;
        who = (one ? "process " : "processes ") + named + (one ? " holds" : " hold");
        end = (one ? "end it (Ctrl-C where it runs, or kill" : "end them (kill") + pids + ")";
    }
    return std::string(clash.what()) + "\nplatform_sim: " + who + " the addresses " + prefix + "*: " + end +
           ", or start this one with --address-prefix " + (prefix == kOtherPrefix ? "127.0.2." : kOtherPrefix);
}

// "call [AGENT]": the scenario's first call for the agent, else the defaults; "call-when-ready
// [AGENT]": that call once the agent is ready. "consult [AGENT]": the
// peer agent calls the agent about that call's caller; "handover [AGENT]": it hands a customer on;
// "announce AGENT [SUPERVISOR...]": the ACD names who may listen in on the agent.
std::string run_command(platform_sim::platform& sim, const std::vector<platform_sim::scripted_call>& calls,
                        const std::string& line)
{
    const std::vector<std::string> words = quorvex::command_line_to_argv(line);
    if (words.empty()) return "";
    const std::string& word = words[0];
    if (word == "announce" && words.size() >= 2) {
        const std::vector<std::string> supervisors(words.begin() + 2, words.end());
        return sim.announce_supervisors(words[1], supervisors)
                   ? "platform_sim: supervisors announced to " + words[1]
                   : "platform_sim: nothing announced: the agent or a supervisor is not signed in";
    }
    if ((word != "call" && word != "call-when-ready" && word != "consult" && word != "handover") || words.size() > 2) {
        return "platform_sim: commands: call [AGENT], call-when-ready [AGENT], consult [AGENT], handover [AGENT], "
               "announce AGENT [SUPERVISOR...]";
    }
    const platform_sim::platform_config& config = sim.config();
    const std::string agent = words.size() == 2 ? words[1] : config.agents.empty() ? "" : config.agents[0].agent;
    platform_sim::scripted_call call;
    for (const platform_sim::scripted_call& c : calls) {
        if (c.agent == agent) {
            call = c;
            break;
        }
    }
    call.agent = agent;
    const std::string absent = ": agent " + agent + " is not signed in";
    if (word == "consult") {
        return sim.consult(agent, call.caller) ? "platform_sim: the peer agent calls " + agent
                                               : "platform_sim: no consultation" + absent;
    }
    if (word == "call-when-ready") {
        sim.deliver_when_ready(call);
        return "platform_sim: a call waits for " + agent + " to be ready";
    }
    if (word == "handover") {
        return sim.hand_over_call(agent) ? "platform_sim: hand-over prepared for " + agent
                                         : "platform_sim: no hand-over" + absent;
    }
    return sim.deliver_call(call) ? "platform_sim: call delivered to " + agent : "platform_sim: no call delivered" + absent;
}

// Until a stop signal: commands from standard input as they come (none after its end).
void serve(platform_sim::platform& sim, const std::vector<platform_sim::scripted_call>& calls,
           const sigset_t& stop_signals, const platform_sim::line_sink& print)
{
    const int signal_fd = signalfd(-1, &stop_signals, SFD_CLOEXEC);
    int input = STDIN_FILENO;
    std::string pending;
    for (;;) {
        pollfd fds[2] = {{signal_fd, POLLIN, 0}, {input, POLLIN, 0}};
        if (poll(fds, input >= 0 ? 2 : 1, -1) < 0) continue;  // interrupted: look again
        if (fds[0].revents != 0) break;
        if (input < 0 || fds[1].revents == 0) continue;
        char buffer[512];
        const ssize_t got = read(input, buffer, sizeof buffer);
        if (got <= 0) {
            input = -1;
            continue;
        }
        pending.append(buffer, static_cast<size_t>(got));
        for (size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            const std::string answer = run_command(sim, calls, pending.substr(0, end));
            pending.erase(0, end + 1);
            if (!answer.empty()) print(answer);
        }
    }
    close(signal_fd);
}

}  // namespace

int main(int argc, char** argv)
{
    if (answered_option(argc, argv)) return 0;
    options o;
    const std::string refusal = parse_options(argc, argv, o);
    if (!refusal.empty()) {
        std::cerr << "platform_sim: " << refusal << " (see --help)\n";
        return quorvex::kBadArguments;
    }
    quorvex::Logger::setOutput(log_to_stderr);
    std::string text = platform_sim::demo_scenario();
    if (!o.scenario_file.empty() && !read_file(o.scenario_file, text)) {
        std::cerr << "platform_sim: cannot read " << o.scenario_file << "\n";
        return 1;
    }
    platform_sim::platform_config config;
    std::string error;
    if (!platform_sim::parse_scenario(text, config, error)) {
        std::cerr << "platform_sim: bad scenario: " << error << "\n";
        return 1;
    }
    if (!o.address_prefix.empty()) config.address_prefix = o.address_prefix;
    // By hand, the demo's calls wait for "call"; they still say what that call looks like.
    const bool by_hand = o.scenario_file.empty();
    const std::vector<platform_sim::scripted_call> calls = config.calls;
    if (by_hand) config.calls.clear();
    // The same transport key as the service of this data folder.
    std::string data_dir;
    try {
        data_dir = quorvex::get_data_dir();
    } catch (const std::exception& e) {  // no home folder to find the data folder in
        std::cerr << "platform_sim: " << e.what() << "\n";
        return 1;
    }
    if (!quorvex::init_transport_key(data_dir)) {
        std::cerr << "platform_sim: the transport key file is refused\n";
        return 1;
    }

    // Signals are taken by serve below; every thread started from here on keeps them blocked.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    std::mutex output;
    const platform_sim::line_sink print = [&output](const std::string& line) {
        const std::lock_guard<std::mutex> lock(output);
        std::cout << line << std::endl;
    };
    try {
        const auto update = platform_sim::update_server_from_environment(config, print);
        const platform_sim::business_site site(config.address_prefix + "1", 0, monitor_centre_of(config),
                                               web_login_of(config));
        for (platform_sim::agent_record& a : config.agents)
            if (a.login.second_domain_name.empty()) a.login.second_domain_name = site.base();
        print("platform_sim: business pages at " + site.base());
        if (!config.agents.empty()) print("platform_sim: web login page at " + site.web_login_url());
        platform_sim::platform sim(config);
        sim.set_line_sink(print);
        print("platform_sim: redirect server at " + sim.get(platform_sim::roles::redirect).address() + ", ACD at " +
              sim.get(platform_sim::roles::acd).address());
        platform_sim::chat_settings chat_at;
        chat_at.address = sim.get(platform_sim::roles::redirect).address();
        platform_sim::chat_services chat(chat_at);
        print("platform_sim: chat sign-in at " + chat.sign_in_base() + ", IM relay at port " +
              std::to_string(chat.relay_port()));
        if (by_hand) print("platform_sim: a call comes when you type: call");
        serve(sim, calls, stop_signals, print);
        print("platform_sim: stopping");
    } catch (const platform_sim::address_in_use& clash) {
        std::cerr << "platform_sim: " << clash_message(clash, config.address_prefix) << "\n";
        return 1;
    } catch (const std::runtime_error& failure) {
        std::cerr << "platform_sim: " << failure.what() << "\n";
        return 1;
    }
    return 0;
}
