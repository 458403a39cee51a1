// platform_sim [scenario.json]: plays every server of the platform on loopback until SIGINT or
// SIGTERM, printing one line per message received and sent. Without a file it plays the demo.

#include "service/foundation/Logging.h"
#include "service/foundation/folders.h"
#include "service/foundation/public/TransportKey.h"
#include "tools/platform_sim/platform.h"
#include "tools/platform_sim/scenario.h"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <stdexcept>

namespace {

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

}  // namespace

int main(int argc, char** argv)
{
    quorvex::Logger::setOutput(log_to_stderr);
    if (argc > 2) {
        std::cerr << "usage: platform_sim [scenario.json]\n";
        return 2;
    }
    std::string text = platform_sim::demo_scenario();
    if (argc == 2 && !read_file(argv[1], text)) {
        std::cerr << "platform_sim: cannot read " << argv[1] << "\n";
        return 1;
    }
    platform_sim::platform_config config;
    std::string error;
    if (!platform_sim::parse_scenario(text, config, error)) {
        std::cerr << "platform_sim: bad scenario: " << error << "\n";
        return 1;
    }
    // The same transport key as the service of this data folder.
    if (!quorvex::init_transport_key(quorvex::get_data_dir())) {
        std::cerr << "platform_sim: the transport key file is refused\n";
        return 1;
    }

    // Signals are taken by sigwait below; every thread started from here on keeps them blocked.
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
        platform_sim::platform sim(config);
        sim.set_line_sink(print);
        print("platform_sim: redirect server at " + sim.get(platform_sim::roles::redirect).address() + ", ACD at " +
              sim.get(platform_sim::roles::acd).address());
        int received = 0;
        sigwait(&stop_signals, &received);
        print("platform_sim: stopping");
    } catch (const std::runtime_error& failure) {
        std::cerr << "platform_sim: " << failure.what() << "\n";
        return 1;
    }
    return 0;
}
