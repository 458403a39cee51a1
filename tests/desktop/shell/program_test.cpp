// The Tambra_Client program as a process: headless without a display, one desktop per user, and its
// pages however the user that runs it.

#include "e2e/e2e_support.h"

#include "platform/process.h"
#include "tools/platform_sim/business_site.h"
#include "tools/platform_sim/sim_test_support.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

extern char** environ;

using namespace std::chrono_literals;

namespace {

// This process's environment without a display and without switches of the page engine, which a
// user does not set, with the sandbox's folders and the given extras.
std::vector<std::string> environment(const e2e::sandbox& box, const std::vector<std::string>& extra)
{
    static const std::vector<std::string> kDropped = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM",
                                                      "QTWEBENGINE_DISABLE_SANDBOX", "QTWEBENGINE_CHROMIUM_FLAGS"};
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        const std::string name = entry.substr(0, entry.find('='));
        if (std::find(kDropped.begin(), kDropped.end(), name) == kDropped.end()) env.push_back(entry);
    }
    for (const std::string& s : box.env()) env.push_back(s);
    for (const std::string& s : extra) env.push_back(s);
    return env;
}

// The exit status once the process ended within the limit; -1 otherwise.
int exit_status(pid_t pid, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
        if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(20ms);
    }
    return -1;
}

}  // namespace

TEST(TambraClientProgram, WithoutDisplayItSaysSoAndEnds)
{
    e2e::sandbox box("tambra_headless");
    const pid_t pid = platform::spawn(TAMBRA_PROGRAM, {TAMBRA_PROGRAM}, environment(box, {}));
    ASSERT_GT(pid, 0);
    EXPECT_EQ(exit_status(pid, e2e::kProcessWait), 1);
}

// A link the system hands the desktop (an ipcccall: link) starts it as a plain start does.
TEST(TambraClientProgram, StartsTheServiceAndASecondStartEndsQuietly)
{
    for (const std::vector<std::string>& link : {std::vector<std::string>{}, std::vector<std::string>{"ipcccall:4001"}}) {
        SCOPED_TRACE(link.empty() ? "plain" : link[0]);
        e2e::sandbox box("tambra_second");
        const auto env = environment(box, {"QT_QPA_PLATFORM=offscreen"});
        std::vector<std::string> command = {TAMBRA_PROGRAM};
        command.insert(command.end(), link.begin(), link.end());
        const pid_t first = platform::spawn(TAMBRA_PROGRAM, command, env);
        ASSERT_GT(first, 0);
        EXPECT_TRUE(box.wait_for_log("资源包开始加载成功"));
        EXPECT_TRUE(box.wait_for_log("Quorvex启动."));

        const pid_t second = platform::spawn(TAMBRA_PROGRAM, command, env);
        ASSERT_GT(second, 0);
        EXPECT_EQ(exit_status(second, e2e::kProcessWait), 0);
        EXPECT_EQ(::waitpid(first, nullptr, WNOHANG), 0);  // the first one runs on

        ::kill(first, SIGKILL);
        ::waitpid(first, nullptr, 0);
    }
}

// The desktop opens a web login page at start and the page logs the agent in. As root the page engine
// cannot have its sandbox: it runs without, the desktop log says so once, and the desktop goes on
// answering its service (a desktop that stops is ended by the service 10 s on).
TEST(TambraClientProgram, ItsPagesLogTheAgentInWhoeverRunsIt)
{
    e2e::sandbox box("tambra_pages");
    const platform_sim::agent_record agent = sim_test::test_agent();
    platform_sim::business_site site("127.0.0.1", 0, {}, {agent.agent, agent.password});
    platform_sim::platform_config config;
    config.agents = {agent};
    config.agents[0].login.second_domain_name = site.base();
    const auto sim = sim_test::open_platform(config);
    const std::filesystem::path data = box.root() / "documents" / "Orvantel";
    std::filesystem::create_directories(data);
    std::ofstream(data / "Config.ini") << "[LoginSettings]\nWebLoginFirstUrl=" << site.web_login_url()
                                       << "\nUseUserDefinedServer=1\nUserDefinedLoginServerIP="
                                       << sim->get(platform_sim::roles::redirect).address() << "\n";

    const pid_t pid = platform::spawn(TAMBRA_PROGRAM, {TAMBRA_PROGRAM}, environment(box, {"QT_QPA_PLATFORM=offscreen"}));
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(box.wait_for_log("CMainFrame::OnWebRedirect", 2 * e2e::kProcessWait)) << "the page's login completes";
    std::this_thread::sleep_for(12s);
    EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), 0) << "the desktop runs on";
    const std::string log = box.log();
    EXPECT_EQ(log.find("ocx heart beat time out"), std::string::npos);
    const std::string note = "page engine started without its sandbox";
    const size_t first = log.find(note);
    EXPECT_EQ(first != std::string::npos, ::geteuid() == 0);
    if (first != std::string::npos) {
        EXPECT_EQ(log.find(note, first + 1), std::string::npos);
    }

    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}
