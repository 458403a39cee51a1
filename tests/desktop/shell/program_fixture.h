#pragma once
// The Tambra_Client program as a person starts it: a session's environment, and on a real display (the
// ctest entries run under Xvfb) the X tools that press its keys and buttons through the X test
// extension, as a person's hand does.

#include "e2e/e2e_support.h"

#include "platform/process.h"
#include "service/protocol/login_messages.h"
#include "service/protocol/msg_numbers.h"
#include "support/command_output.h"
#include "tools/platform_sim/sim_test_support.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace program_test {

using namespace std::chrono_literals;

// This process's environment as a person's desktop session has it: no variable of the tests' own (no
// platform plugin, no page-engine switch), the display kept unless the test takes it away, with the
// sandbox's folders.
inline std::vector<std::string> user_environment(const e2e::sandbox& box, bool with_display = true)
{
    static const std::vector<std::string> kTestsOwn = {"QT_QPA_PLATFORM", "QTWEBENGINE_DISABLE_SANDBOX",
                                                       "QTWEBENGINE_CHROMIUM_FLAGS"};
    static const std::vector<std::string> kDisplay = {"DISPLAY", "WAYLAND_DISPLAY"};
    const auto listed = [](const std::vector<std::string>& names, const std::string& name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        const std::string name = entry.substr(0, entry.find('='));
        if (!listed(kTestsOwn, name) && (with_display || !listed(kDisplay, name))) env.push_back(entry);
    }
    for (const std::string& s : box.env()) env.push_back(s);
    return env;
}

// Waits for the condition, looking again every 50 ms.
inline bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = e2e::kProcessWait)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

inline const platform_sim::role::key kUserLogin{quorvex::Class_Client, quorvex::Type_Client_UserLogin};

// The account and password of the next login the platform gets; empty when none comes.
struct typed_login {
    std::string account, password;
};
inline typed_login next_login(platform_sim::platform& sim)
{
    const auto login = sim.get(platform_sim::roles::login).wait_for(kUserLogin, e2e::kProcessWait);
    const auto* message = login ? login->as<SIPCCMsg_Client_UserLogin>() : nullptr;
    if (!message) return {};
    return {message->userName.value_or(""), message->token};  // the password travels as the token
}

inline std::string next_login_account(platform_sim::platform& sim) { return next_login(sim).account; }

// A person's session needs a display: the ctest entries under Xvfb have one; elsewhere the test is skipped.
inline bool has_display() { return std::getenv("DISPLAY") != nullptr; }

// The exit status once the process ended within the limit; -1 otherwise.
inline int exit_status(pid_t pid, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
        if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(20ms);
    }
    return -1;
}

// The program's visible windows, by X id.
inline std::vector<std::string> visible_windows(const char* program)
{
    std::vector<std::string> ids;
    std::istringstream lines(command_output(std::string("xdotool search --onlyvisible --class ") + program));
    for (std::string id; std::getline(lines, id);) ids.push_back(id);
    return ids;
}

// The program's visible windows with their names and places, and the window with the keys: what a
// failure on the display says.
inline std::string windows_report(const char* program)
{
    std::string out;
    for (const std::string& id : visible_windows(program))
        out += id + " \"" + command_output("xdotool getwindowname " + id) + "\" " +
               command_output("xdotool getwindowgeometry " + id + " | tr '\\n' ' '") + "; ";
    return out + "active " + command_output("xdotool getactivewindow");
}

// The X ids (hex) in what xprop says, in its order.
inline std::vector<unsigned long> x_ids(const std::string& said)
{
    std::vector<unsigned long> ids;
    for (size_t at = said.find("0x"); at != std::string::npos; at = said.find("0x", at + 2))
        ids.push_back(std::stoul(said.substr(at), nullptr, 16));
    return ids;
}

// The window a window manager keeps this one above and with (WM_TRANSIENT_FOR); 0 for none.
inline unsigned long transient_for(unsigned long id)
{
    const std::vector<unsigned long> owner = x_ids(command_output("xprop -id " + std::to_string(id) + " WM_TRANSIENT_FOR"));
    return owner.empty() ? 0 : owner.front();
}

// The managed windows from the bottom of the stack to its top, as the window manager says.
inline std::string stacking() { return command_output("xprop -root _NET_CLIENT_LIST_STACKING"); }

inline bool stacked_above(unsigned long upper, unsigned long lower)
{
    const std::vector<unsigned long> stack = x_ids(stacking());
    const auto at = [&](unsigned long id) { return std::find(stack.begin(), stack.end(), id); };
    return at(upper) != stack.end() && at(lower) != stack.end() && at(upper) > at(lower);
}

// The pointer presses at a point of the window (X, Y, WIDTH from xdotool), as a person's hand does
// (through the X test extension).
struct on_screen_window {
    std::string id;
    std::map<std::string, int> geometry;

    static std::optional<on_screen_window> find(const char* program)
    {
        const std::string id = command_output(std::string("timeout 30 xdotool search --sync --onlyvisible --class ") + program + " | head -1");
        if (id.empty()) return std::nullopt;
        return at(id.substr(0, id.find('\n')));
    }
    static on_screen_window at(const std::string& id)
    {
        on_screen_window w;
        w.id = id;
        std::istringstream lines(command_output("xdotool getwindowgeometry --shell " + id));
        for (std::string line; std::getline(lines, line);) {
            const size_t eq = line.find('=');
            if (eq != std::string::npos) w.geometry[line.substr(0, eq)] = std::atoi(line.c_str() + eq + 1);
        }
        return w;
    }
    void click(int x, int y) const
    {
        command_output("xdotool mousemove " + std::to_string(geometry.at("X") + x) + " " + std::to_string(geometry.at("Y") + y) + " click 1");
    }
    void type(const std::string& text) const { command_output("xdotool type " + text); }
    int width() const { return geometry.at("WIDTH"); }
    int height() const { return geometry.at("HEIGHT"); }
};

// The desktop's service: its child process named Quorvex.
inline pid_t service_of(pid_t desktop)
{
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string pid, comm, state, ppid;
        if (stat >> pid >> comm >> state >> ppid && comm == "(Quorvex)" && ppid == std::to_string(desktop))
            return static_cast<pid_t>(std::stol(pid));
    }
    return -1;
}

inline bool ended(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string ignored, state;
    return !(stat >> ignored >> ignored >> state) || state == "Z";
}

// A person's desktop session against the simulated platform, its login pointed at the simulator: the
// ctest entries run it under Xvfb; elsewhere it is skipped.
struct desktop_session : ::testing::Test {
    e2e::sandbox box{sandbox_name()};
    std::unique_ptr<platform_sim::platform> sim;
    pid_t desktop = -1, service = -1;

    void SetUp() override
    {
        if (!has_display() || command_output("command -v xdotool").empty())
            GTEST_SKIP() << "needs an X display and xdotool (its ctest entry runs it under xvfb-run)";
        platform_sim::platform_config config;
        config.agents = {sim_test::test_agent()};
        sim = sim_test::open_platform(config);
        const auto documents = box.root() / "documents" / "Orvantel";
        std::filesystem::create_directories(documents);
        std::ofstream(documents / "Config.ini") << "[LoginSettings]\nUseUserDefinedServer=1\nUserDefinedLoginServerIP="
                                                << sim->get(platform_sim::roles::redirect).address() << "\n";
    }
    void TearDown() override
    {
        // What a failed test left running.
        if (desktop > 0) {
            ::kill(desktop, SIGKILL);
            ::waitpid(desktop, nullptr, 0);
        }
        if (service > 0 && !ended(service)) ::kill(service, SIGKILL);
    }
    // The login window once the program and its service run.
    std::optional<on_screen_window> start(std::vector<std::string> env)
    {
        desktop = platform::spawn(TAMBRA_PROGRAM, {TAMBRA_PROGRAM}, env);
        if (desktop <= 0 || !box.wait_for_log("Quorvex启动.")) return std::nullopt;
        service = service_of(desktop);
        if (service <= 0) return std::nullopt;
        return on_screen_window::find("Tambra_Client");
    }
    std::optional<on_screen_window> start() { return start(user_environment(box)); }
    bool desktop_runs() const { return ::waitpid(desktop, nullptr, WNOHANG) == 0; }

private:
    // One folder per test, also for the tests of a parameter ("suite/name/0").
    static std::string sandbox_name()
    {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("tambra_") + test->test_suite_name() + "_" + test->name();
        std::replace(name.begin(), name.end(), '/', '_');
        return name;
    }
};

}  // namespace program_test
