// A tab that goes from one site to another: the page interfaces and the monitor control follow its
// main document, whichever way it goes and however it got there.

#include "page_fixture.h"

namespace page_test {
namespace {

// Each field holds JavaScript's typeof text for one interface, so one the page lacks reads
// "undefined" and needs no exception handling.
struct offered {
    QString bridge, external, monitor;
};

offered interfaces_of(PageView* view)
{
    pages::js(view, "1");
    // Polls because the monitor control may appear after the load has finished. On a page without
    // it the full 1.5 s runs out, and the result is ignored since the caller judges the typeof
    // texts.
    shell_test::run_until([&] { return pages::js(view, "typeof window.Vigilox_MFC").toString() != "undefined"; }, 1500ms);
    return {pages::js(view, "typeof orvantel_client_js_api").toString(),
            pages::js(view, "typeof window.external.WebMakeCall").toString(),
            pages::js(view, "typeof window.Vigilox_MFC").toString()};
}

TEST_F(pages, the_interfaces_follow_each_main_frame_navigation)
{
    // other_origin() reaches the same local server and port under the name localhost, so the two
    // sites differ by origin, not by server.
    PageView* view = open(other_origin());
    const QString business = QString::fromStdString(site->base() + "?actiontype=MainWeb");
    const QString other = QString::fromStdString(other_origin() + "?actiontype=MainWeb");
    struct step {
        const char* how;
        QString to;
        bool business;
    };
    // The steps alternate between the sites, starting from the other one, so each step crosses an
    // origin. The wording also picks the route below: "window" calls LoadURL, "form" submits a
    // form, anything else sets location.href.
    const std::vector<step> steps = {
        {"the page's link to a business page", business, true},
        {"the page's link to another site", other, false},
        {"the window loading a business page", business, true},
        {"the window loading another site", other, false},
        {"a form of another site posting to a business page", business, true},
    };
    for (const step& s : steps) {
        const std::string how = s.how;
        // A load that fails ends only navigate(), so the checks below still run for that step.
        navigate(view, [&] {
            if (how.find("window") != std::string::npos) view->LoadURL(s.to.toStdString());
            else if (how.find("form") != std::string::npos)
                js(view, "var f = document.createElement('form'); f.method = 'get'; f.action = '" + s.to +
                             "'; document.body.appendChild(f); f.submit(); 1");
            else js(view, "location.href = '" + s.to + "'; 1");
        });
        const offered o = interfaces_of(view);
        const QString want = s.business ? "object" : "undefined";
        EXPECT_EQ(o.bridge, want) << how;
        EXPECT_EQ(o.external, s.business ? "function" : "undefined") << how;
        EXPECT_EQ(o.monitor, want) << how;
        // Counted before the call, so records left by earlier steps cannot satisfy the wait.
        const size_t before = records.size();
        // Where the interface is missing, the bare name throws a ReferenceError; the catch lets
        // the script still finish with 1.
        js(view, "try { orvantel_client_js_api.WebStopConference('') } catch (e) {} 1");
        if (s.business) EXPECT_TRUE(wait_records(before + 1)) << how;
        else {
            // A record that must not come cannot be waited for, so a stray one gets 200 ms to
            // arrive.
            spin(200ms);
            EXPECT_EQ(records.size(), before) << how;
        }
    }
}

// The monitor requests of window.external return what the main window answered.
TEST_F(pages, the_monitor_requests_return_the_main_windows_answer)
{
    PageView* view = open(site->base());
    struct answer_case {
        const char* agent;
        bool logged_in;
        int role;
        int answer;
    };
    // The role is 1 in both cases, so the login state alone turns the answer from -1 to 0.
    const std::vector<answer_case> cases = {
        {"not logged in", false, 1, -1},
        {"logged in, may monitor", true, 1, 0},
    };
    for (const answer_case& c : cases) {
        frame()->SetLoggedIn(c.logged_in);
        dlg->Session().m_nRole = c.role;
        for (const char* name : {"WebMonitorClearCall", "webmonitorEarTalk", "WebMonitorStopEarTalk", "WEBMONITORINTERRUPT"})
            EXPECT_EQ(js(view, QString("window.external.%1('')").arg(name)), QVariant(c.answer)) << c.agent << " " << name;
    }
    frame()->SetLoggedIn(false);
}

}  // namespace
}  // namespace page_test
