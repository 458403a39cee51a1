// The monitor control offered to the business site's monitor page: the page connects it to the
// simulator's monitor centre, subscribes and lists what the centre publishes; other sites get nothing.

#include "page_fixture.h"

#include "tools/platform_sim/monitor_centre.h"
#include "webmonitor/CVigilox_MFCCtrl.h"

#include <QPointer>

namespace page_test {
namespace {

struct monitor_pages : pages {
    platform_sim::monitor_centre centre{"127.0.0.1", 0, 0};

    void SetUp() override
    {
        pages::SetUp();
        site = std::make_unique<platform_sim::business_site>(
            "127.0.0.1", 0, platform_sim::monitor_centre_at{"127.0.0.1", centre.centre_port()});
        frame()->m_strWebBase = site->base();
        PageCommands::SetWebBase(site->base());
    }
    void TearDown() override
    {
        CEnvironment::GetInstance().WebMonitorAllowedAddresses.clear();
        pages::TearDown();
    }
    PageView* open_monitor() { return open(site->base() + "monitor/index?actiontype=monitor&corpname=demo&deptname=sales"); }
    // The page's own account of its control, once it has one.
    QString monitor_state(PageView* view)
    {
        QString state;
        shell_test::run_until(
            [&] {
                state = js(view, "document.getElementById('monitor-state').textContent").toString();
                return !state.isEmpty() && state != "waiting for the control";
            },
            10s);
        return state;
    }
};

TEST_F(monitor_pages, the_monitor_page_lists_what_the_centre_publishes)
{
    PageView* view = open_monitor();
    ASSERT_NE(view->MonitorControl(), nullptr);
    ASSERT_EQ(monitor_state(view), "subscribed");
    // The page's answer comes when the request is sent; the server takes it a little later.
    ASSERT_TRUE(shell_test::run_until(
        [&] {
            const std::vector<std::string> requests = centre.requests();
            return !requests.empty() && requests.back().find("Action=\"2200\"") != std::string::npos &&
                   requests.back().find("Corp=\"demo\" Para1=\"sales\"") != std::string::npos;
        },
        10s));
    // The page reads the text when the event comes; a second document waits for the first to show.
    const auto shown = [&](int count) {
        return shell_test::run_until([&] { return js(view, "document.querySelectorAll('#documents li').length").toInt() == count; }, 10s);
    };
    centre.agent_state("demo", "1001", 2);
    ASSERT_TRUE(shown(1));
    centre.agent_state("demo", "<b>1002</b>", 3);
    ASSERT_TRUE(shown(2));
    const QString first = js(view, "document.querySelectorAll('#documents li')[0].textContent").toString();
    EXPECT_TRUE(first.contains("Agent=\"1001\"") && first.contains("State=\"2\"")) << first.toStdString();
    // A document is shown as text: markup in it makes no element.
    EXPECT_EQ(js(view, "document.querySelectorAll('#documents b').length").toInt(), 0);
    EXPECT_TRUE(js(view, "document.querySelectorAll('#documents li')[1].textContent").toString().contains("1002"));
    // Two documents in one frame reach the page within one channel update: each is listed.
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n";
    centre.publish(declaration + "<AgentInfo Agent=\"1003\" State=\"1\" />" + declaration +
                   "<AgentInfo Agent=\"1004\" State=\"1\" />");
    ASSERT_TRUE(shown(4));
    EXPECT_TRUE(js(view, "document.querySelectorAll('#documents li')[2].textContent").toString().contains("1003"));
    EXPECT_TRUE(js(view, "document.querySelectorAll('#documents li')[3].textContent").toString().contains("1004"));
    frame()->show();
    spin(300ms);
    screenshot(*frame(), "main_window_monitor_page");
    // Each document has a control of its own: a reload ends the old one's connection.
    const QPointer<vigilox::CVigilox_MFCCtrl> old = view->MonitorControl();
    QSignalSpy reloaded(view, &PageView::loadFinished);
    view->ReloadIgnoreCache();
    ASSERT_TRUE(reloaded.wait(10000));
    EXPECT_TRUE(old.isNull());
    EXPECT_NE(view->MonitorControl(), nullptr);
    EXPECT_EQ(monitor_state(view), "subscribed");
}

TEST_F(monitor_pages, the_allowed_addresses_setting_keeps_the_control_from_other_centres)
{
    CEnvironment::GetInstance().WebMonitorAllowedAddresses = "10.1.2.3, 10.1.2.4";
    PageView* view = open_monitor();
    EXPECT_EQ(monitor_state(view), "Initial failed: 2");
    EXPECT_TRUE(centre.requests().empty());
}

TEST_F(monitor_pages, another_site_gets_no_control)
{
    PageView* other = open(other_origin() + "monitor/index?actiontype=monitor&corpname=demo");
    EXPECT_EQ(other->MonitorControl(), nullptr);
    spin(500ms);
    EXPECT_EQ(js(other, "typeof window.Vigilox_MFC").toString(), "undefined");
    EXPECT_EQ(js(other, "document.getElementById('monitor-state').textContent").toString(), "waiting for the control");
    // A business page gets one, and loses it when its tab goes to another site.
    PageView* view = open_monitor();
    EXPECT_EQ(monitor_state(view), "subscribed");
    QSignalSpy loaded(view, &PageView::loadFinished);
    view->LoadURL(other_origin());
    ASSERT_TRUE(loaded.wait(10000));
    EXPECT_EQ(view->MonitorControl(), nullptr);
    EXPECT_EQ(js(view, "typeof window.Vigilox_MFC").toString(), "undefined");
}

}  // namespace
}  // namespace page_test
