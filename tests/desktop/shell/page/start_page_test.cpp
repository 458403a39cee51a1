// After a real login against the simulated platform the main window shows the platform's business site,
// whose page sees the agent's state and drives the desktop through its interface.

#include "page_fixture.h"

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

}  // namespace
}  // namespace page_test
