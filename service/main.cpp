// Quorvex: the background service of the agent client. Its one argument is the UDP port of the
// agent-panel control that started it.

#include "platform/folders.h"
#include "platform/named_mutex.h"
#include "platform/stop_signals.h"
#include "service/foundation/LogFile.h"
#include "service/foundation/Logging.h"
#include "service/foundation/file_version.h"
#include "service/foundation/program_arguments.h"
#include "service/foundation/folders.h"
#include "service/foundation/mdump.h"
#include "service/foundation/net_helpers.h"
#include "service/foundation/public/TransportKey.h"
#include "service/actions/call_control.h"
#include "service/actions/speech_services.h"
#include "service/protocol/control_link_ids.h"
#include "service/media/MP3Maker.h"
#include "service/session/agent.h"
#include "service/session/service.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

ORVANTEL_FILE_VERSION_MARKER;

namespace {

constexpr int kFolderFailure = 1;
constexpr int kKeyFileRefused = 1;

constexpr long kMaxPort = 65535;

constexpr const char* kUsage =
    "usage: Quorvex PORT\n"
    "The agent client's background service. It is started by the agent-panel control, which listens\n"
    "on 127.0.0.1 at the UDP port PORT and hands over its access code in ORVANTEL_ACCESS_CODE.\n"
    "Data and logs go to $ORVANTEL_COMMON_DOCUMENTS/Orvantel (else the documents folder).\n"
    "SIGTERM, SIGINT and SIGHUP log the agent out and end the service.\n"
    "  -h, --help  this text\n"
    "  --version   the program's version\n";

bool make_folder(const std::string& path)
{
    if (platform::create_directories(path, platform::kPrivateDirMode)) return true;
    std::fprintf(stderr, "Quorvex: cannot create the folder %s\n", path.c_str());
    return false;
}

// Read once and taken out of the environment, so that nothing this process starts inherits it. The
// value is overwritten where it lies first: the environment block the process started with stays
// readable in /proc/<pid>/environ after unsetenv.
std::string take_access_code()
{
    char* value = std::getenv(quorvex::agent::kAccessCodeVariable);
    std::string code = value != nullptr ? value : "";
    if (value != nullptr) std::memset(value, 0, code.size());
    unsetenv(quorvex::agent::kAccessCodeVariable);
    return code;
}

// --help, -h and --version answer and end the program.
bool answered_option(int argc, char** argv)
{
    return argc == 2 && quorvex::AnswerHelpOrVersion(argv[1], "Quorvex", kUsage);
}

bool is_port(const std::string& text)
{
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    const long value = std::strtol(text.c_str(), nullptr, 10);
    return value >= 1 && value <= kMaxPort;
}

// Why the arguments cannot start a service that its control can reach; empty when they can. No
// argument at all is the start-up without a control, which ends after its start-up lines.
std::string argument_refusal(int argc, char** argv)
{
    if (argc > 2) return "takes one argument, the control's UDP port (see --help)";
    if (argc < 2) return "";
    if (!is_port(argv[1])) return std::string("'") + argv[1] + "' is not a UDP port from 1 to 65535 (see --help)";
    if (std::getenv(quorvex::agent::kAccessCodeVariable) == nullptr) {
        return std::string("no access code in ") + quorvex::agent::kAccessCodeVariable +
               ": the service is started by its control (corvane or Tambra_Client), which hands it over";
    }
    return "";
}

}  // namespace

int main(int argc, char** argv)
{
    if (answered_option(argc, argv)) return 0;
    const std::string refusal = argument_refusal(argc, argv);
    if (!refusal.empty()) {
        std::fprintf(stderr, "Quorvex: %s\n", refusal.c_str());
        return quorvex::kBadArguments;
    }
    // Before any thread starts, so that only the watcher takes the stop signals.
    platform::stop_signals signals;

    const char* locale = std::setlocale(LC_ALL, "");
    const std::string locale_name = locale != nullptr ? locale : "";

    std::string data_dir;
    try {
        data_dir = quorvex::get_data_dir();
    } catch (const std::exception& e) {  // no home folder to put the data in
        std::fprintf(stderr, "Quorvex: %s\n", e.what());
        return kFolderFailure;
    }
    const std::string log_dir = quorvex::get_log_dir();
    if (!make_folder(data_dir) || !make_folder(log_dir)) return kFolderFailure;

    quorvex::init_logging();
    LOG_INFO << "本地化语言为 " << locale_name;

    // One service per data folder, whatever session starts it: the lock lies in that folder. Held,
    // never released, until the process ends.
    static platform::named_mutex instance(data_dir, quorvex::kServiceLockName);
    if (!instance.try_lock()) {
        if (instance.error() != EWOULDBLOCK) {
            std::fprintf(stderr, "Quorvex: cannot take the lock %s: %s\n", instance.path().c_str(),
                         std::strerror(instance.error()));
            return kFolderFailure;
        }
        LOG_INFO << "已存在quorvex进程实例，当前进程退出";
        std::fprintf(stderr, "Quorvex: another service already runs on the data folder %s\n", data_dir.c_str());
        return quorvex::kExitAnotherServiceRuns;
    }

    // The reliable UDP's key by the rule every peer on this data folder follows (the simulated platform
    // too): its transport.key, else the built-in key. A refused file ends the service rather than
    // talking with a key the platform does not have.
    if (!quorvex::init_transport_key(data_dir)) {
        std::fprintf(stderr, "Quorvex: the transport key file %s is refused\n",
                     quorvex::transport_key_file(data_dir).c_str());
        return kKeyFileRefused;
    }

    quorvex::set_dump_app_name("Quorvex");
    quorvex::install_crash_dump_filter();

    const std::string program_dir = quorvex::get_program_dir();
    LOG_INFO << "客户端配置文件/日志文件路径为 " << data_dir;
    LOG_INFO << "客户端安装目录为 " << program_dir;
    LOG_INFO << "Quorvex启动.";
    LOG_INFO << "Quorvex.exe版本号: " << quorvex::get_file_version(program_dir + "/Quorvex");
    LOG_INFO << "Corvane.ocx版本号: " << quorvex::get_file_version(program_dir + "/corvane");
    LOG_INFO << "Tambra_Client.exe版本号: " << quorvex::get_file_version(program_dir + "/Tambra_Client");

    // Finished mixed recordings become MP3 when the encoder library is there.
    quorvex::set_recording_converter(std::make_shared<quorvex::MP3Maker>());
    if (argc < 2) {
        LOG_INFO << "exit";
        std::fputs("Quorvex: no control port given: the service is started by its control (see --help)\n", stderr);
        return quorvex::kBadArguments;
    }
    quorvex::install_speech_services();
    quorvex::run_service(std::vector<std::string>(argv, argv + argc), take_access_code(),
                         std::make_shared<quorvex::call_control>(), &signals);

    LOG_INFO << "exit";
    return 0;
}
