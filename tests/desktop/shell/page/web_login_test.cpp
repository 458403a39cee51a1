// The desktop started with a web login page: the login window stays hidden, the main window shows the
// simulated platform's login page, which logs the agent in, and the call the platform holds for the
// agent rings once it is ready. The service and the simulator are real.

#include "page_fixture.h"

#include "desktop/foundation/SkinResources.h"
#include "desktop/shell/CKalvoraApp.h"

#include <cstdlib>

namespace page_test {
namespace {

constexpr int kAnswerButton = 487;

struct language_case {
    const char* locale;
    const char* name;  // in the screenshots' names
};

void PrintTo(const language_case& c, std::ostream* out) { *out << c.locale; }

struct web_login : ::testing::TestWithParam<language_case> {
    e2e::sandbox box{"web_login"};
    fs::path program = box.root() / "program";
    fs::path data = box.root() / "data";
    std::unique_ptr<platform_sim::business_site> site;
    std::unique_ptr<platform_sim::platform> sim;
    std::vector<std::string> log;
    std::vector<std::string> boxes;

    void SetUp() override
    {
        fs::create_directories(program);
        fs::create_directories(data);
        fs::create_symlink(QUORVEX_PROGRAM, program / "Quorvex");
        // The single-instance lock and the pages' engine keep their files in this test's folder.
        ::chmod((box.root() / "run").c_str(), 0700);
        ::setenv("XDG_RUNTIME_DIR", (box.root() / "run").c_str(), 1);
        static test_support::temp_dir engine_data;
        start_engine(engine_data.path());
        quorvex::Logger::setLogLevel(quorvex::WARN);
        CEnvironment::GetInstance().SetPasswordVault(std::make_shared<MemoryVault>());
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"}) ::unsetenv(name);
        ::setenv("LANG", GetParam().locale, 1);

        const platform_sim::agent_record agent = sim_test::test_agent();
        site = std::make_unique<platform_sim::business_site>(
            "127.0.0.1", 0, platform_sim::monitor_centre_at{},
            platform_sim::web_login_agent{agent.agent, agent.password});
        platform_sim::platform_config config;
        config.agents = {agent};
        config.agents[0].login.second_domain_name = site->base();
        sim = sim_test::open_platform(config);
        std::ofstream(data / kConfigFileName)
            << "[LoginSettings]\nWebLoginFirstUrl=" << site->web_login_url()
            << "\nUseUserDefinedServer=1\nUserDefinedLoginServerIP="
            << sim->get(platform_sim::roles::redirect).address() << "\n";
    }

    AppServices services()
    {
        AppServices s;
        s.program_dir = program.string();
        s.data_dir = data.string();
        s.service_env = box.env();
        s.write_log = [this](const std::string&, const std::string& line) { log.push_back(line); };
        s.load_config = [](const std::string& path) { return CEnvironment::GetInstance().Load(path); };
        s.save_config = [](const std::string& path) { return CEnvironment::GetInstance().Save(path); };
        s.web_login_first_url = [] { return CEnvironment::GetInstance().WebLoginFirstUrl; };
        // The packages of the build, by the name the start-up chose.
        s.load_language = [](const std::string& path) {
            const fs::path package = fs::path(ORVANTEL_DESKTOP_RESOURCES_DIR) / fs::path(path).filename();
            const int32_t loaded = ResourceLoader::GetInstance().Load(package.string());
            SetDesktopTextSource([](const std::string& section, const std::string& key) {
                return ResourceLoader::GetInstance().GetString(section, key);
            });
            return loaded;
        };
        s.load_skin = [](const std::string&) {
            LoadSkinResources((fs::path(ORVANTEL_DESKTOP_RESOURCES_DIR) / "resource.xml").string());
        };
        s.free_skin = [] { FreeSkinResources(); };
        s.alert = [this](const std::string& text) { boxes.push_back(text); };
        return s;
    }
};

TEST_P(web_login, the_page_logs_the_agent_in_and_a_call_rings)
{
    // The platform holds a call for the agent until it is ready.
    platform_sim::scripted_call call;
    call.agent = sim_test::test_agent().agent;
    call.after_ready = 300ms;
    sim->deliver_when_ready(call);

    CKalvoraApp app(services());
    ASSERT_TRUE(app.InitInstance());
    CLoginDlg& login = *app.LoginDlg();
    CMainFrame& frame = *login.MainFrame();
    login.SetMessageBox([this](const std::string& title, const std::string& text, int) {
        boxes.push_back(title + ": " + text);
        return 1;
    });
    EXPECT_FALSE(login.isVisible());
    EXPECT_FALSE(frame.isVisible());

    // The main window comes up with the login page, which logs the agent in.
    ASSERT_TRUE(run_until([&] { return frame.isVisible() && !frame.Views().empty(); }, 5s));
    EXPECT_EQ(frame.Views().front()->Url(), site->web_login_url());
    ASSERT_TRUE(run_until([&] { return frame.AgentState() == 1 && login.Session().m_nState == 1; }, 30s))
        << ::testing::PrintToString(boxes);
    EXPECT_TRUE(frame.isVisible());
    EXPECT_FALSE(login.isVisible());
    EXPECT_TRUE(sim->session(call.agent).has_value());

    // Once ready, the platform's call rings in the main window.
    ASSERT_TRUE(run_until([&] { return frame.AgentState() == 2 && frame.Control(kAnswerButton)->isVisible(); }, 15s));
    EXPECT_TRUE(frame.Control(kAnswerButton)->isEnabled());
    EXPECT_TRUE(boxes.empty()) << ::testing::PrintToString(boxes);
    QTest::qWait(500);  // the engine paints its next frame
    screenshot(frame, std::string("web_login_call_rings_") + GetParam().name);
    app.ExitInstance();
}

INSTANTIATE_TEST_SUITE_P(languages, web_login,
                         ::testing::Values(language_case{"en_US.UTF-8", "en"}, language_case{"zh_CN.UTF-8", "zh"}),
                         [](const ::testing::TestParamInfo<language_case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace page_test
