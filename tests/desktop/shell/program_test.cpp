// The Tambra_Client program as a process: headless without a display, one desktop per user, its pages
// however the user that runs it; its login window's close button ends it and its service, pressed on a
// real display as a person presses it.

#include "program_fixture.h"

#include "service/protocol/msg_numbers.h"
#include "tools/platform_sim/business_site.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

using namespace program_test;

TEST(TambraClientProgram, WithoutDisplayItSaysSoAndEnds)
{
    e2e::sandbox box("tambra_headless");
    const pid_t pid = platform::spawn(TAMBRA_PROGRAM, {TAMBRA_PROGRAM}, user_environment(box, false));
    ASSERT_GT(pid, 0);
    EXPECT_EQ(exit_status(pid, e2e::kProcessWait), 1);
}

// A link the system hands the desktop (an ipcccall: link) starts it as a plain start does.
TEST(TambraClientProgram, StartsTheServiceAndASecondStartEndsWhileTheFirstRunsOn)
{
    for (const std::vector<std::string>& link : {std::vector<std::string>{}, std::vector<std::string>{"ipcccall:4001"}}) {
        SCOPED_TRACE(link.empty() ? "plain" : link[0]);
        if (!has_display()) GTEST_SKIP() << "needs an X display (its ctest entry runs it under xvfb-run)";
        e2e::sandbox box("tambra_second");
        const auto env = user_environment(box);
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
    if (!has_display()) GTEST_SKIP() << "needs an X display (its ctest entry runs it under xvfb-run)";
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

    const pid_t pid = platform::spawn(TAMBRA_PROGRAM, {TAMBRA_PROGRAM}, user_environment(box));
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

// The login window's close button, pressed on a real display.
struct closing_the_login_window : desktop_session {
    // The close button, at the window's top right.
    static void press_close(const on_screen_window& login) { login.click(login.width() - 38 + 14, 2 + 11); }
    // The process and its service end.
    void expect_desktop_and_service_end()
    {
        EXPECT_EQ(exit_status(desktop, e2e::kProcessWait), 0) << "the desktop goes on running";
        if (::waitpid(desktop, nullptr, WNOHANG) != 0) desktop = -1;  // ended and reaped
        EXPECT_TRUE(ended(service)) << "its service goes on running";
    }
};

TEST_F(closing_the_login_window, WhileIdleEndsTheDesktopAndItsService)
{
    const auto login = start();
    ASSERT_TRUE(login);
    press_close(*login);
    expect_desktop_and_service_end();
}

// The login sent and not yet answered: the close does not wait for it.
TEST_F(closing_the_login_window, WhileALoginIsUnderWayEndsTheDesktopAndItsService)
{
    const platform_sim::role::key log_in{quorvex::Class_Client, quorvex::Type_Client_UserLogin};
    sim->get(platform_sim::roles::login).withhold(log_in);
    const auto login = start();
    ASSERT_TRUE(login);
    login->click(220, 149);  // the account
    login->type("7001");
    login->click(220, 198);  // the password
    login->type("s3cret");
    command_output("xdotool key Return");
    ASSERT_TRUE(sim->get(platform_sim::roles::login).wait_for(log_in, e2e::kProcessWait)) << box.log();
    press_close(*login);
    expect_desktop_and_service_end();
}

namespace {

// A page that tells its site the language it is given: the preferred language (what the engine asks
// sites for) and the engine's own locale.
constexpr const char* kLanguagePage =
    "<!DOCTYPE html><title>language</title><script>"
    "fetch('/seen?language=' + encodeURIComponent(navigator.language) +"
    " '&locale=' + encodeURIComponent(Intl.DateTimeFormat().resolvedOptions().locale));"
    "</script>";

// This process's environment with the locale of a person's session in that language.
std::vector<std::string> session_in(const e2e::sandbox& box, const std::string& locale)
{
    std::vector<std::string> env;
    for (const std::string& entry : user_environment(box)) {
        const std::string name = entry.substr(0, entry.find('='));
        if (name != "LANGUAGE" && name != "LC_ALL" && name != "LC_MESSAGES" && name != "LANG") env.push_back(entry);
    }
    env.push_back("LANG=" + locale);
    return env;
}

}  // namespace

// The pages speak the desktop's language: English in an English session, Chinese in a Chinese one.
TEST(TambraClientProgram, ItsPagesAreInTheDesktopsLanguage)
{
    if (!has_display()) GTEST_SKIP() << "needs an X display (its ctest entry runs it under xvfb-run)";
    for (const auto& [locale, language] : {std::pair{"en_US.UTF-8", "en-US"}, std::pair{"zh_CN.UTF-8", "zh-CN"}}) {
        SCOPED_TRACE(locale);
        e2e::sandbox box(std::string("tambra_language_") + language);
        std::mutex seen_mutex;
        std::string seen;
        platform_sim::http_listener site("language page", "127.0.0.1", 0, [&](const std::string& target) {
            if (target.rfind("/seen?", 0) == 0) {
                std::lock_guard<std::mutex> hold(seen_mutex);
                seen = platform_sim::percent_decoded(target.substr(6));
                return platform_sim::http_answer{};
            }
            return platform_sim::http_answer{200, "text/html", kLanguagePage};
        });
        const std::filesystem::path data = box.root() / "documents" / "Orvantel";
        std::filesystem::create_directories(data);
        std::ofstream(data / "Config.ini") << "[LoginSettings]\nWebLoginFirstUrl=http://127.0.0.1:" << site.port() << "/\n";

        const pid_t desktop = platform::spawn(TAMBRA_PROGRAM, {TAMBRA_PROGRAM}, session_in(box, locale));
        ASSERT_GT(desktop, 0);
        const auto told = [&] {
            std::lock_guard<std::mutex> hold(seen_mutex);
            return seen;
        };
        const auto end = std::chrono::steady_clock::now() + 2 * e2e::kProcessWait;
        while (told().empty() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(50ms);
        EXPECT_EQ(told(), std::string("language=") + language + "&locale=" + language) << box.log();

        const pid_t service = service_of(desktop);
        ::kill(desktop, SIGKILL);
        ::waitpid(desktop, nullptr, 0);
        if (service > 0) ::kill(service, SIGKILL);
    }
}
