// After a real login against the simulated platform the main window shows the platform's business site,
// whose page sees the agent's state and drives the desktop through its interface.

#include "page_fixture.h"

#include <QUrlQuery>

namespace page_test {
namespace {

struct business_login : login_window {
    business_login() : login_window(agent_with_site()) {}
};

TEST_F(business_login, after_login_the_start_page_shows_and_drives_the_desktop)
{
    start_engine(pages::engine_data.path());  // the one store of this program, whichever test starts the engine
    open();
    std::vector<uint32_t> passed;
    QObject::connect(dlg->MainFrame(), &CMainFrame::pageMessage, [&](uint32_t m, intptr_t, intptr_t) { passed.push_back(m); });
    type_login("7001", "s3cret");
    ASSERT_TRUE(run_until([&] { return dlg->MainFrame()->isVisible() && !dlg->MainFrame()->Views().empty(); }));
    PageView* start = dlg->MainFrame()->Views().front();
    EXPECT_NE(start->Url().find(shared_site().base() + "?actiontype=StartService"), std::string::npos) << start->Url();
    ASSERT_TRUE(run_until([&] { return pages::js(start, "typeof orvantel_client_js_api").toString() == "object"; }, 15s));
    // The page learns the agent's state, then asks for a rest through its interface.
    EXPECT_TRUE(run_until([&] {
        const QString state = pages::js(start, "refresh(); document.getElementById('state').textContent").toString();
        return state != "-" && state != "0";
    }, 15s));
    pages::js(start, "orvantel_client_js_api.WebMakeAction('Park', '')");
    EXPECT_TRUE(run_until([&] { return std::find(passed.begin(), passed.end(), 1700u) != passed.end(); }, 5s));
    QTest::qWait(500);  // the engine paints its next frame
    screenshot(*dlg->MainFrame(), "main_window_start_page_after_login");
}

// Where the start page opens: the agent's own page when set (whatever the platform names), else the
// platform's second domain, else the jump page; a final "/" of a configured address is dropped.
struct web_base_case {
    const char* name;
    bool own_page;
    bool second_domain;
    const char* path;  // where the site gets the start page
};

void PrintTo(const web_base_case& c, std::ostream* out)
{
    *out << c.name;
}

platform_sim::agent_record agent_for(const web_base_case& c)
{
    platform_sim::agent_record agent = sim_test::test_agent();
    agent.login.second_domain_name = c.second_domain ? shared_site().base() + "second" : std::string();
    return agent;
}

struct web_base_login : login_window, ::testing::WithParamInterface<web_base_case> {
    web_base_login() : login_window(agent_for(GetParam())) {}
    void SetUp() override
    {
        login_window::SetUp();
        std::ofstream config(data / kConfigFileName, std::ios::app);
        if (GetParam().own_page) config << "UseUserDefinedWebPage=1\nUserDefinedFirstUrl=" << shared_site().base() << "own/\n";
        config << "[WebURL]\nJumpPageUrl=" << shared_site().base() << "jump/\n";
    }
    void TearDown() override
    {
        login_window::TearDown();
        g_JumpPageUrl = kDefaultJumpPageUrl;
    }
};

TEST_P(web_base_login, the_site_gets_the_start_page_with_the_agents_fields)
{
    start_engine(pages::engine_data.path());
    open();
    type_login("7001", "s3cret");
    const std::string head = std::string(GetParam().path) + "?actiontype=StartService&";
    std::string target;
    ASSERT_TRUE(run_until([&] {
        for (const std::string& t : shared_site().targets())
            if (t.rfind(head, 0) == 0) target = t;
        return !target.empty();
    }, 20s)) << GetParam().name;
    const QUrlQuery query(QUrl(QString::fromStdString(target)));
    QStringList names;
    for (const auto& item : query.queryItems()) names << item.first;
    EXPECT_EQ(names, QStringList({"actiontype", "logoninfo", "logoninfocoded", "loginsign", "username", "enterprise_name",
                                  "agentname", "corpname", "deptname"}));
    EXPECT_EQ(query.queryItemValue("username"), "7001");
    EXPECT_EQ(query.queryItemValue("agentname"), "7001");
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{32}$").match(query.queryItemValue("loginsign")).hasMatch()) << target;
    EXPECT_FALSE(query.queryItemValue("logoninfo").isEmpty()) << target;
}

INSTANTIATE_TEST_SUITE_P(cases, web_base_login,
                         ::testing::Values(web_base_case{"own_page_kept_against_the_second_domain", true, true, "/own"},
                                           web_base_case{"jump_page", false, false, "/jump"},
                                           web_base_case{"second_domain", false, true, "/second"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace page_test
