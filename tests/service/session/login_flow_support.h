/*
 * Joins an agent and a simulated platform in one fixture, so that a test can place a login call,
 * drive it and inspect the outcome. Construction opens the platform, routes the loop's messages to
 * the agent's dispatch and runs the Initialize call; settings and changed answers come next, then
 * the login call. The agent handles incoming messages only while a test pumps the loop, so the
 * waiting helpers both run the agent and check a condition. They give up at a real-time limit and
 * return false, which the test has to check.
 */
#pragma once
// An agent logging in against the simulated platform in this process: the agent's loop is pumped
// by the test, its timers move only when the test says so, and the platform answers in real time
// on loopback addresses of its own.

#include "service/protocol/control_link_args.h"
#include "service/protocol/control_link_ids.h"
#include "service/session/session_peers.h"
#include "tools/platform_sim/sim_test_support.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

namespace session_test {

using namespace std::chrono_literals;

inline platform_sim::platform_config platform_with(const platform_sim::agent_record& agent)
{
    platform_sim::platform_config config;
    config.agents = {agent};
    return config;
}

struct login_fixture : agent_fixture {
    std::unique_ptr<platform_sim::platform> sim;

    explicit login_fixture(const platform_sim::agent_record& agent = sim_test::test_agent())
        : sim(sim_test::open_platform(platform_with(agent)))
    {
        // The parameter agent, a platform record, hides the fixture's own agent, hence this->.
        quorvex::conf& c = *this->agent->configuration;
        c.loginSucc.acdServerIP = 0;  // the login names the ACD
        // The configuration keeps ports in network byte order.
        c.serverPorts[quorvex::conf::kAcdPort] = htons(13000);
        loop.set_handler([this](const std::shared_ptr<quorvex::transport_client>& t, int32_t msg_class,
                                int32_t msg_type, const char* data, int32_t length, uint32_t ip, uint16_t port) {
            this->agent->dispatch(t, msg_class, msg_type, data, length, ip, port);
        });
        quorvex::link_frame_writer init(quorvex::Class_FuncCall, quorvex::dispidInitialize, "Initialize");
        init.put_text("1234567");
        this->agent->action_Initialize(nullptr, quorvex::Class_FuncCall, quorvex::dispidInitialize, init.data(),
                                       static_cast<int32_t>(init.size()), 0, 0);
    }
    // The handler holds a pointer to this fixture, so it is removed before the fixture's parts are
    // destroyed.
    ~login_fixture() { loop.set_handler(nullptr); }

    platform_sim::role& role(const char* name) { return sim->get(name); }

    void write_config(const std::string& text)
    {
        const std::filesystem::path folder = std::filesystem::path(documents.path()) / "Orvantel";
        std::filesystem::create_directories(folder);
        // Replaces the whole file, so a second call does not add to the first. The temporary
        // stream closes at the end of the statement, and the text is on disk when the method
        // returns.
        std::ofstream(folder / "Config.ini") << text;
    }

    // The desktop's login call; option 1 names the redirect server by its address.
    void call_login(const std::string& password = "s3cret", int16_t option = 1, std::string host = "-")
    {
        // "-" stands for "no host given", which leaves the empty string free to be passed as a
        // real, empty host.
        if (host == "-") host = role(platform_sim::roles::redirect).address();
        quorvex::link_frame_writer call(quorvex::Class_FuncCall, quorvex::dispidActionLogon2, "ActionLogon2");
        // The order is part of the format: corp, account, password, option word, host.
        call.put_text("acme").put_text("7001").put_text(password).put_int16(option).put_text(host);
        agent->action_logon2(nullptr, quorvex::Class_FuncCall, quorvex::dispidActionLogon2, call.data(),
                             static_cast<int32_t>(call.size()), 0, 0);
    }

    // Sends a call without arguments through dispatch, with the loopback address and the agent's
    // control port as its source; call_login hands its call straight to the action instead.
    void call(int32_t dispid)
    {
        quorvex::link_frame_writer frame(quorvex::Class_FuncCall, dispid, "call");
        agent->dispatch(nullptr, quorvex::Class_FuncCall, dispid, frame.data(), static_cast<int32_t>(frame.size()),
                        htonl(INADDR_LOOPBACK), agent->control_port);
    }

    // Runs the agent's loop until done() holds or the limit passes.
    bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = sim_test::kWait)
    {
        std::atomic<bool> stop{false};
        // Posts an empty task about every 5 ms, so that the loop has something to take and the
        // condition and the limit are looked at again even when no message comes.
        std::thread ticker([&] {
            while (!stop) {
                loop.post([] {});
                std::this_thread::sleep_for(5ms);
            }
        });
        const auto end = std::chrono::steady_clock::now() + limit;
        bool ok = done();
        while (!ok && std::chrono::steady_clock::now() < end) {
            if (const quorvex::ipccmsg_loop::task t = loop.take()) t();
            ok = done();
        }
        stop = true;
        // The thread reads the local stop flag, so it must have ended before this method returns.
        ticker.join();
        return ok;
    }
    // Runs the loop for a while, for what must not happen.
    void pump_for(std::chrono::milliseconds span) { pump_until([] { return false; }, span); }

    // Any state other than 0 counts, so a test that needs a particular state checks it separately.
    bool logged_in() { return pump_until([this] { return agent->agent_state != 0; }); }

    size_t count(const char* role_name, int32_t msg_class, int32_t msg_type)
    {
        return role(role_name).received({msg_class, msg_type}).size();
    }
    // Holds as soon as at least n have arrived; a test that needs the exact number calls count
    // afterwards.
    bool wait_count(const char* role_name, int32_t msg_class, int32_t msg_type, size_t n)
    {
        return pump_until([&] { return count(role_name, msg_class, msg_type) >= n; });
    }

    bool has_event(const std::string& line)
    {
        for (const std::string& e : events())
            if (e == line) return true;
        return false;
    }
    bool wait_event(const std::string& line) { return pump_until([&] { return has_event(line); }); }
};

}  // namespace session_test
