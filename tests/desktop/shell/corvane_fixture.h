#pragma once
// The desktop's control front with the real service and the simulated platform in this process.

#include "desktop/shell/CCorvane.h"
#include "e2e/e2e_support.h"
#include "service/foundation/Logging.h"
#include "tools/platform_sim/sim_test_support.h"

#include <QApplication>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace shell_test {

inline QApplication& app()
{
    static int argc = 1;
    static char name[] = "desktop_shell_tests";
    static char* argv[] = {name, nullptr};
    // Never destroyed: at exit it would go after Qt's own objects it still refers to.
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

// Runs the UI thread's events until the condition holds or the limit passed.
inline bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit = e2e::kProcessWait)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

struct corvane_session {
    e2e::sandbox box;
    std::unique_ptr<platform_sim::platform> sim;
    CCorvane corvane;
    std::vector<std::string> log;

    explicit corvane_session(const char* name, platform_sim::agent_record agent = sim_test::test_agent()) : box(name)
    {
        app();
        quorvex::Logger::setLogLevel(quorvex::WARN);  // the transports' notes
        platform_sim::platform_config config;
        config.agents = {std::move(agent)};
        sim = sim_test::open_platform(config);
        corvane.SetLogSink([this](const std::string& line) { log.push_back(line); });
    }

    bool start()
    {
        if (!corvane.Start(QUORVEX_PROGRAM, box.env())) return false;
        corvane.Initialize(1, "0000000");
        return true;
    }
    bool logged(const std::string& text) const
    {
        for (const std::string& line : log) {
            if (line.find(text) != std::string::npos) return true;
        }
        return false;
    }
    // The desktop's log-on: the option word 257 (a given server, from the desktop), then, once the
    // service reports event 1, the log-on again that lets the ACD sign-in go.
    void logon() { corvane.ActionLogon2("acme", "7001", "s3cret", 257, sim->get(platform_sim::roles::redirect).address()); }
};

}  // namespace shell_test
