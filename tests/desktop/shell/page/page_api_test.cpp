// Both page interfaces called from a real page of the business site: the record or message each call
// gives the main window, the answers that come back at once, and the refusals for other sites.

#include "page_fixture.h"

namespace page_test {
namespace {

// One row of the table below: the call as script text, and what the record it leaves must hold. A
// false text flag goes with a number, which shows in a or b as digits, such as "0" or "1".
struct bridge_case {
    const char* call;
    // Expected twice: as the record's command and as the message that reaches the main window. The
    // row for 1697 differs, as it expects no message.
    uint32_t command;
    bool text1, text2;
    const char* a;
    const char* b;
};

// Each call runs in a real page and is matched with the one record it adds, then with the message
// passed on. The login token and the refusal boxes come last, as they build on the counts left by
// the table.
TEST_F(pages, every_bridge_function_gives_its_record_and_reaches_the_main_window)
{
    // Rows worth a look: WebMakeCall('') still gives a record, WebMakeCallMonit puts its number in
    // the second place with "0" in the first, and WebStopCallMonit('8001') drops its argument and
    // gives "0" twice.
    const std::vector<bridge_case> cases = {
        {"WebMakeAction('Park', 'lunch')", 1700, true, true, "Park", "lunch"},
        {"WebMakeCall('13800138000')", 1712, true, false, "13800138000", "0"},
        {"WebMakeCall('')", 1712, true, false, "", "0"},
        {"WebMakeCallHide('13800138000')", 1712, true, false, "13800138000", "1"},
        {"WebMakeCallSendCaller('13800138000', '4001')", 1687, true, true, "13800138000", "4001"},
        {"WebMakeCallMonit('8001')", 1690, false, true, "0", "8001"},
        {"WebStopCallMonit('8001')", 1691, false, false, "0", "0"},
        {"WebTextNotify('8001,8002', 'meeting at 3')", 1692, true, true, "8001,8002", "meeting at 3"},
        {"WebTwiceCheck('1', 'order=7')", 1694, true, true, "1", "order=7"},
        {"WebTransferToIVR('2', 'survey')", 1695, true, true, "2", "survey"},
        {"WebTransferToIVREx('3', 'pay')", 1696, true, true, "3", "pay"},
        {"WebOpenUrlWithDefaultBroswer('file:///etc/passwd')", 1697, true, false, "file:///etc/passwd", "0"},
        {"WebQueryAllTalkingAgentsInfo('x')", 1698, false, false, "0", "0"},
        {"WebQueryAllFreeAgentsInfo('x')", 1699, false, false, "0", "0"},
        {"WebLogin('8001|secret')", 1702, true, false, "8001|secret", "0"},
        {"WebStartConference('555')", 1704, true, false, "555", "0"},
        {"WebStopConference('555')", 1705, false, false, "0", "0"},
        {"WebPayConference('556')", 1706, true, false, "556", "0"},
        {"WebSetCallNum('557')", 1707, true, false, "557", "0"},
    };
    PageView* view = open(site->base());
    for (const bridge_case& c : cases) {
        // The lists grow through the whole test, so each row is judged by the growth since its own
        // start.
        const size_t before = records.size(), passed = messages.size();
        js(view, QString("orvantel_client_js_api.") + c.call);
        // The record can arrive after the script has returned. The assertion ends the test here,
        // since back() below would otherwise read the row before or an empty list.
        ASSERT_TRUE(wait_records(before + 1)) << c.call;
        // One call must leave exactly one record; a second one already there fails here.
        ASSERT_EQ(records.size(), before + 1) << c.call;
        const record& r = records.back();
        EXPECT_EQ(r.command, c.command) << c.call;
        EXPECT_EQ(r.text1, c.text1) << c.call;
        EXPECT_EQ(r.text2, c.text2) << c.call;
        EXPECT_EQ(r.a, c.a) << c.call;
        EXPECT_EQ(r.b, c.b) << c.call;
        if (c.command == 1697) {  // the window opens web addresses itself, and refuses others
            EXPECT_EQ(messages.size(), passed);
            // The refusal shows only in the log of the test's data folder, so the log is read for
            // the address that was turned away.
            EXPECT_NE(test_support::read_file(data.path() + "/" + kGuiLogFile).find("refused to open in the browser: file:///etc/passwd"),
                      std::string::npos);
            continue;
        }
        EXPECT_EQ(messages.size(), passed + 1) << c.call;
        // The expectation above does not end the test on failure, and back() on an empty vector is
        // undefined.
        if (!messages.empty()) {
            EXPECT_EQ(messages.back(), c.command) << c.call;
        }
    }
    // The token login needs a token of the page, and uses it once.
    js(view, "orvantel_client_js_api.WebLoginS('8001|secret|x')");
    EXPECT_TRUE(shell_test::run_until([&] { return !boxes.empty(); }, 5s));
    // Comparing the whole list also proves that no second box was shown.
    EXPECT_EQ(boxes, std::vector<std::string>{
                         "The page asked for a login without a login token. Please open the login page again."});
    // The page asks for the token itself; it then travels as the third field of the login text,
    // after the two parts divided by "|".
    const QString token = js(view, "orvantel_client_js_api.WebGetToken('')").toString();
    const size_t before = records.size();
    js(view, "orvantel_client_js_api.WebLoginS('8001|secret|" + token + "')");
    ASSERT_TRUE(wait_records(before + 1));
    EXPECT_EQ(records.back().command, 1703u);
    // An empty token after the login means that the same text could not be used for a second one.
    EXPECT_TRUE(PageCommands::Token().empty());
    // Either number missing: a box, nothing sent.
    js(view, "orvantel_client_js_api.WebMakeCallSendCaller('13800138000', '')");
    // The box of the refused login is still in the list, so this one is the second.
    EXPECT_TRUE(shell_test::run_until([&] { return boxes.size() == 2; }, 5s));
    // The empty caller number has length 0 and is refused, while '4001' in the table above has
    // four characters and passes.
    EXPECT_EQ(boxes.back(), "The caller number to present must be longer than 3 characters.");
    // Still the count reached by the token login: the refused call added nothing.
    EXPECT_EQ(records.size(), before + 1);
}

// Covers the calls whose result is the script's return value, and the error thrown for arguments
// of the wrong kind or number. None of them may leave a record.
TEST_F(pages, bridge_answers_at_once_and_checks_its_arguments)
{
    PageView* view = open(site->base());
    // The state is set on the window first, so the 4 read by the page must come from there.
    frame()->SetAgentState(4);
    EXPECT_EQ(js(view, "orvantel_client_js_api.WebGetState('')").toInt(), 4);
    // The name 'ba' ends in 'a', so a lookup by part of a name would mix the two up. The value
    // '3|||4' must come back whole, bars included.
    js(view, "orvantel_client_js_api.WebSaveVar(' a ', ' 1 '); orvantel_client_js_api.WebSaveVar('ba', '2');"
             "orvantel_client_js_api.WebSaveVar('a', '3|||4')");
    EXPECT_EQ(js(view, "orvantel_client_js_api.WebLoadVar('a')").toString(), "3|||4");
    EXPECT_EQ(js(view, "orvantel_client_js_api.WebLoadVar('ba')").toString(), "2");
    // The value saved under ' a ' is not found under that spelling, so saving does not keep the
    // blanks of the name. A name that is not found gives an empty text.
    EXPECT_EQ(js(view, "orvantel_client_js_api.WebLoadVar(' a ')").toString(), "");
    const QString t1 = js(view, "orvantel_client_js_api.WebGetToken('')").toString();
    const QString t2 = js(view, "orvantel_client_js_api.WebGetToken('')").toString();
    // An underscore and 32 letters or digits, 33 characters in all; the anchors rule out anything
    // before or after.
    EXPECT_TRUE(QRegularExpression("^_[0-9a-zA-Z]{32}$").match(t1).hasMatch()) << t1.toStdString();
    EXPECT_NE(t1, t2);  // two in the same second differ
    // No argument, a number for a text, one argument of two, and null: each must throw the same
    // message.
    for (const char* bad : {"WebGetState()", "WebMakeCall(13800138000)", "WebSaveVar('a')", "WebMakeCall(null)"}) {
        // A call that wrongly goes through yields 'none', so the failure shows as a plain mismatch
        // of texts.
        const QString thrown = js(view, QString("try { orvantel_client_js_api.") + bad + "; 'none' } catch (e) { e.message }").toString();
        EXPECT_EQ(thrown.toStdString(), PageCommands::kArgError) << bad;
    }
    // Records come with a delay, so an empty list proves something only after the event loop has
    // run for a while.
    spin(100ms);
    EXPECT_TRUE(records.empty());
}

// As bridge_case but without the text flags: here the command and the two values are compared.
struct external_case {
    const char* call;
    uint32_t command;  // 0: no record
    const char* a;
    const char* b;
};

// The same kind of table for window.external, with names in mixed case, followed by what differs
// from the bridge: the dial, the answers, unknown names and the page events.
TEST_F(pages, window_external_finds_its_names_in_any_case)
{
    // WebMakeCall and WebMakeCallHide are left out because here they give no such record; they are
    // checked after the loop. The flag of WebWeChatMsgClear is read in any case too: 'TRUE' gives
    // "1" and 'no' gives "0".
    const std::vector<external_case> cases = {
        {"webmakeaction('Park', 'x')", 1700, "Park", "x"},
        {"WEBLOGIN('8001|pw')", 1702, "8001|pw", "0"},
        {"WebMakeCallMonit('8001')", 1690, "0", "8001"},
        {"webstopcallmonit('')", 1691, "0", "0"},
        {"WebMonitorClearCall('')", 1713, "0", "0"},
        {"webmonitorEarTalk('')", 1714, "0", "0"},
        {"WebMonitorStopEarTalk('')", 1715, "0", "0"},
        {"WEBMONITORINTERRUPT('')", 1716, "0", "0"},
        {"WebTextNotify('8001', 'hi')", 1692, "8001", "hi"},
        {"webtwicecheck('1', 'p')", 1694, "1", "p"},
        {"WebTransferToIvr('1', 'p')", 1695, "1", "p"},
        {"WebTransferToIVREX('1', 'p')", 1696, "1", "p"},
        {"WebOpenUrlWithDefaultBroswer('https://example.org/')", 1697, "https://example.org/", "0"},
        {"WebQueryAllTalkingAgentsInfo('')", 1698, "0", "0"},
        {"webqueryallfreeagentsinfo('')", 1699, "0", "0"},
        {"WebStartConference('555')", 1704, "555", "0"},
        {"WebStopConference('')", 1705, "0", "0"},
        {"WebPayConference('556')", 1706, "556", "0"},
        {"WebWeChatMsgClear('chat-1', 'TRUE')", 1710, "chat-1", "1"},
        {"WebWeChatMsgClear('chat-2', 'no')", 1710, "chat-2", "0"},
        {"WebMakeCallSendCaller('13800138000', '4001')", 1687, "13800138000", "4001"},
    };
    PageView* view = open(site->base());
    for (const external_case& c : cases) {
        const size_t before = records.size();
        js(view, QString("window.external.") + c.call);
        ASSERT_TRUE(wait_records(before + 1)) << c.call;
        EXPECT_EQ(records.back().command, c.command) << c.call;
        EXPECT_EQ(records.back().a, c.a) << c.call;
        EXPECT_EQ(records.back().b, c.b) << c.call;
    }
    EXPECT_EQ(js(view, "window.external.WebMonitorInterrupt('')").toInt(), -1);  // the window's answer: not logged in
    // The page dial goes as the in-process dial record.
    js(view, "window.external.WebMakeCall('13800138000'); window.external.webmakecallhide('4001')");
    // Through the bridge a dial gives record 1712; through window.external it lands in copies
    // under 268, with the number and then "0", or "1" for a hidden number.
    EXPECT_TRUE(shell_test::run_until([&] { return copies.size() == 2; }, 5s));
    // Ends the test before the indexing below could run past a shorter list.
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[0].first, 268u);
    EXPECT_EQ(copies[0].second, (std::vector<std::string>{"13800138000", "0"}));
    EXPECT_EQ(copies[1].second, (std::vector<std::string>{"4001", "1"}));  // a hidden number's dial
    // Answers at once; a number where a text belongs does nothing.
    frame()->SetAgentState(2);
    EXPECT_EQ(js(view, "window.external.webgetstate('')").toInt(), 2);
    js(view, "window.external.WebSaveVar('k', 'v')");
    EXPECT_EQ(js(view, "window.external.WEBLOADVAR('k')").toString(), "v");
    // Counted afresh, so that the number arguments on the next line can be shown to add nothing.
    const size_t before = records.size();
    js(view, "window.external.WebMakeAction(1, 2)");
    // A lookup that ignores case must still leave unknown names undefined, or a page testing for a
    // function would be misled.
    EXPECT_EQ(js(view, "typeof window.external.NoSuchThing").toString(), "undefined");
    spin(100ms);
    EXPECT_EQ(records.size(), before);
    // The page events go to every page.
    js(view, "window.external.ActiveWebChatPage('p1'); window.external.WebATTEngineOnResult('r1')");
    EXPECT_TRUE(shell_test::run_until([&] { return view->Received().size() >= 2; }, 5s));
    // The called name becomes Status and its argument becomes Param.
    EXPECT_TRUE(view->Received().contains("Type=ActionEvent&Status=ActiveWebChatPage&Param=p1"));
    EXPECT_TRUE(view->Received().contains("Type=ActionEvent&Status=WebATTEngineOnResult&Param=r1"));
}

// Every site of CustomWebUrl, which the desktop opens itself with the agent's data, gets the interfaces,
// the second and the third as the first.
TEST_F(pages, each_custom_site_gets_the_interfaces)
{
    // The three lists below put this origin first, second and third; the other entries only fill
    // the places before or after it.
    const std::string other = other_origin();
    for (const std::string& custom : {other + ";http://127.0.0.2:1/", "http://127.0.0.2:1/;" + other,
                                      "http://127.0.0.2:1/;http://127.0.0.3:1/;" + other}) {
        // Set before the page is opened, so the page is loaded with this list in force. It is a
        // process-wide setting and has to be cleared again at the end.
        CEnvironment::GetInstance().CustomWebUrl = custom;
        PageView* view = open(other);
        // Both interfaces in one answer: the bridge must be an object and the external dial a
        // function.
        EXPECT_EQ(js(view, "typeof orvantel_client_js_api + ' ' + typeof window.external.WebMakeCall").toString(),
                  "object function")
            << custom;
    }
    // Left in place, the list would give this origin the interfaces in later tests, one of which
    // expects it to have none. The check in the loop is one that does not end the test, so a
    // mismatch there still gets here.
    CEnvironment::GetInstance().CustomWebUrl.clear();
}

// Tries three ways in: the ordinary names, the raw transports under them, and a frame inside a
// business page. A call from the business page then shows that the refusals did not stop the
// service as a whole.
TEST_F(pages, another_site_and_frames_get_nothing)
{
    PageView* other = open(other_origin());
    EXPECT_EQ(js(other, "typeof orvantel_client_js_api").toString(), "undefined");
    // Even a page that knows how the calls travel is refused.
    js(other, QString("window.prompt(%1 + JSON.stringify({api: 'bridge', name: 'WebMakeCall', args: ['1']}), '')")
                  .arg("'\\u0001orvantel-page-call\\u0001'"));
    // The typeof test comes first so that a page without the transport skips the rest instead of
    // throwing.
    js(other, "typeof qt !== 'undefined' && new QWebChannel(qt.webChannelTransport, function (c) {"
              " c.objects.pageHost.call('bridge', 'WebMakeCall', ['2']); })");
    // A business page framing another site: the frame has no interface and its calls are refused.
    PageView* framing = open(site->base());
    js(framing, QString("var f = document.createElement('iframe'); f.src = '%1'; document.body.appendChild(f); 1")
                    .arg(QString::fromStdString(other_origin())));
    // Nothing signals a refusal, so the frame gets a fixed time to load and any call gets time to
    // arrive.
    spin(1500ms);
    // Sent while the other site's tab is open; the last check of the test looks for it there.
    frame()->PageEvent("Type=AgentStatus&Status=Waiting&OldStatus=NoLogin&Param=0");
    spin(300ms);
    // Both lists are checked because a dial can arrive in either one, depending on the interface
    // it came through.
    EXPECT_TRUE(records.empty());
    EXPECT_TRUE(copies.empty());
    // The business page itself still works.
    js(framing, "orvantel_client_js_api.WebStopConference('')");
    ASSERT_TRUE(wait_records(1));
    // Index 0 also shows that this is the first record of the test, with none from the refused
    // calls before it.
    EXPECT_EQ(records[0].command, 1705u);
    // The event sent above did not reach the page of the other site.
    EXPECT_EQ(js(other, "document.getElementById('status').textContent").toString(), "");
}

TEST_F(pages, status_texts_reach_the_page_unchanged)
{
    PageView* view = open(site->base());
    // Quotes, a backslash, line breaks, the two Unicode separators and a closing script tag:
    // characters with a meaning in script source or HTML, which would change or cut the text if it
    // were pasted in raw.
    const std::string text = "Type=ActionEvent&Status=ChatMsgDelivered&Param=a'b\"c\\d\r\ne\nf\u2028g\u2029h</script>";
    frame()->PageEvent(text);
    EXPECT_TRUE(shell_test::run_until(
        [&] { return js(view, "document.getElementById('status').textContent").toString().size() > 10; }, 5s));
    // The element holds the text unchanged, followed by one newline.
    EXPECT_EQ(js(view, "document.getElementById('status').textContent").toString().toStdString(), text + "\n");
    // A page without the function sees nothing and goes on.
    PageView* plain = open(site->base() + "none");
    frame()->PageEvent("Type=Agentmonit=1");
    // Any answer to this simple sum shows that the page still runs scripts after the event.
    EXPECT_EQ(js(plain, "1 + 1").toInt(), 2);
}

TEST_F(pages, double_click_on_a_number_fills_the_number_edit)
{
    PageView* view = open(site->base());
    // The cast gives null if the control is missing or is not a line edit, hence the assertion
    // before its use.
    auto* edit = qobject_cast<QLineEdit*>(frame()->Control(518));
    ASSERT_NE(edit, nullptr);
    // The event has to bubble for a listener higher up in the document to see it.
    js(view, "document.querySelector('.phone').dispatchEvent(new MouseEvent('dblclick', {bubbles: true}))");
    EXPECT_TRUE(shell_test::run_until([&] { return edit->text() == "13800138000"; }, 5s)) << edit->text().toStdString();
    // Emptied so that the number from the first double click cannot pass for a result of the
    // second.
    edit->clear();
    js(view, "document.querySelector('button').dispatchEvent(new MouseEvent('dblclick', {bubbles: true}))");
    spin(200ms);
    EXPECT_TRUE(edit->text().isEmpty());
}

// Follows one tab from window.open to window.close, checking the count of views at both ends.
TEST_F(pages, pop_ups_open_tabs_and_window_close_closes_its_tab)
{
    PageView* view = open(site->base());
    const size_t tabs = frame()->Views().size();
    js(view, QString("window.open('%1?actiontype=MainWeb', '_blank')").arg(QString::fromStdString(site->base())));
    ASSERT_TRUE(shell_test::run_until([&] { return frame()->Views().size() == tabs + 1; }, 10s));
    PageView* popped = frame()->Views().back();
    EXPECT_NE(popped->Url().find("actiontype=MainWeb"), std::string::npos);
    // The view is deleted when its tab closes. The guarded pointer turns null then, where popped
    // would be left dangling.
    QPointer<PageView> gone(popped);
    QSignalSpy loaded(popped, &PageView::loadFinished);
    loaded.wait(10000);
    js(popped, "window.close()");
    EXPECT_TRUE(shell_test::run_until([&] { return gone.isNull(); }, 10s));
    EXPECT_EQ(frame()->Views().size(), tabs);
}

TEST_F(pages, a_failed_load_shows_the_plain_error_page_with_its_text_escaped)
{
    // Port 0 lets the system pick a free port. The server goes at the end of the inner block,
    // which leaves a port that was just valid and now refuses connections.
    uint16_t closed = 0;
    {
        platform_sim::business_site gone("127.0.0.1", 0);
        closed = gone.port();
    }
    PageView* view = open("http://127.0.0.1:" + std::to_string(closed) + "/");
    // The error page comes some time after the failure, and the document may have no body until
    // then, so the script allows for null.
    shell_test::run_until([&] { return js(view, "document.body ? document.body.innerText : ''").toString().startsWith("Failed"); }, 10s);
    const QString shown = js(view, "document.body.innerText").toString();
    EXPECT_TRUE(shown.startsWith("Failed to load URL http://127.0.0.1:")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("with error net::ERR_CONNECTION_REFUSED (-102).")) << shown.toStdString();
    // Markup in the address or the error text shows as text.
    const QString page = ChromeClient::ErrorPage(QUrl("http://a.example/?q=<b>x</b>"), "bad \"<i>\" & co", -2);
    // Two forms are accepted, as the address may show its brackets as HTML entities or already
    // percent-encoded by QUrl.
    EXPECT_TRUE(page.contains("&lt;b&gt;x&lt;/b&gt;") || page.contains("%3Cb%3E")) << page.toStdString();
    // The error text has quotes, angle brackets and an ampersand; each must appear as an entity,
    // with the code -2 in brackets after it.
    EXPECT_TRUE(page.contains("bad &quot;&lt;i&gt;&quot; &amp; co (-2).")) << page.toStdString();
}

// The steps depend on each other: a second start while running, a stop with a page open, calls on
// the view without its page, then a start on the same folder to find the cookie.
TEST_F(pages, the_engine_starts_once_and_stops_with_live_pages_keeping_cookies)
{
    PageView* view = open(site->base());
    // The max-age makes the cookie a lasting one; a session cookie would not be expected to
    // outlive the engine's stop.
    js(view, "document.cookie = 'agent=8001; max-age=3600'");
    // A start while the engine runs is refused with -1 and leaves the live pages alone, as the
    // count on the next line shows.
    EXPECT_EQ(ChromeManager::Start(QString::fromStdString(engine_data.path())), -1);
    EXPECT_GE(ChromeManager::LiveBrowsers(), 1);
    EXPECT_EQ(ChromeManager::Stop(), 0);
    // The view object outlives its browser, so the calls below must cope with having no page.
    EXPECT_FALSE(view->HasBrowser());
    EXPECT_EQ(ChromeManager::LiveBrowsers(), 0);
    view->StatusNotify("no page: nothing happens");
    EXPECT_FALSE(view->CanGoBack());
    spin(1000ms);  // the engine writes its cookie store after the profile has gone
    // The same folder as before, since the cookie looked for below is stored there.
    ASSERT_EQ(ChromeManager::Start(QString::fromStdString(engine_data.path())), 0);
    EXPECT_TRUE(view->HasBrowser());  // the live view gets its page again
    PageView* again = open(site->base());
    EXPECT_TRUE(shell_test::run_until([&] { return js(again, "document.cookie").toString().contains("agent=8001"); }, 5s));
}

TEST_F(pages, the_main_window_with_its_pages_in_both_languages)
{
    shoot_in_both_languages("main_window_page_", [&](CMainFrame& f) {
        // Works on the window handed in as f, not on the fixture's frame(), so the page has to be
        // opened there.
        PageView* view = f.OpenUrlInNewView(site->base() + "?actiontype=StartService&agentname=8001&corpname=Demo", 0);
        QSignalSpy loaded(view, &PageView::loadFinished);
        ASSERT_TRUE(loaded.wait(15000));
        f.SetAgentState(1);
        f.PageEvent("Type=AgentStatus&Status=Waiting&OldStatus=NoLogin&Param=0");
        // Waits until the event's text shows in the page, so that the window is not left with a
        // half-updated page.
        shell_test::run_until([&] { return js(view, "document.getElementById('status').textContent").toString().size() > 5; }, 5s);
    });
}

}  // namespace
}  // namespace page_test

namespace page_test {
namespace {

// A page that floods its calls: they wait in a bounded queue, the window handles a few per turn and
// drops what does not fit, so its own events keep their turn.
TEST_F(pages, a_flooding_page_cannot_hold_up_the_window)
{
    // The calls go straight to the host object, with no script between, so their number and timing
    // are exact.
    PageView* view = open(site->base());
    PageHostObject* host = view->HostObject();
    ASSERT_NE(host, nullptr);
    const int flood = PageHostObject::kMaxQueued + 44;
    // No event is handled inside this loop, so the queue cannot drain: it fills to kMaxQueued and
    // the 44 calls beyond that are dropped.
    for (int i = 0; i < flood; ++i) host->call("bridge", "WebStopConference", {QString("x")});
    EXPECT_EQ(host->Dropped(), 44);
    bool window_turn = false;
    // A timer of zero length is due at the next pass of the event loop, so it stands for the
    // window's own work waiting behind the flood.
    QTimer::singleShot(0, [&] { window_turn = true; });
    QCoreApplication::processEvents();
    EXPECT_TRUE(window_turn);
    EXPECT_LT(records.size(), size_t(PageHostObject::kMaxQueued));  // not all in one go
    ASSERT_TRUE(wait_records(PageHostObject::kMaxQueued));
    // Time for any dropped call to turn up after all; the count must then still be exactly
    // kMaxQueued.
    spin(50ms);
    EXPECT_EQ(records.size(), size_t(PageHostObject::kMaxQueued));
}

}  // namespace
}  // namespace page_test

namespace page_test {
namespace {

// The simulator's site: a page for each address the desktop builds, the query shown as text.
TEST(BusinessSite, ServesEachPageByItsAction)
{
    // Each target with the title its page must carry.
    const std::vector<std::pair<const char*, const char*>> pages = {
        {"/?actiontype=StartService&agentname=8001", "Agent workspace"}, {"/?actiontype=CallPhone&callerid=1", "Incoming call"},
        {"/?actiontype=OutDial", "Outbound call"}, {"/?actiontype=MainWeb", "Main page"},
        {"/monitor/index?actiontype=monitor&role=2", "Call monitor"}, {"/?actiontype=wxservice", "Web chat"}};
    for (const auto& [target, title] : pages) {
        // The answer comes from a static function, so this test needs no server, engine or page.
        const platform_sim::http_answer a = platform_sim::business_site::answer(target);
        EXPECT_EQ(a.status, 200) << target;
        EXPECT_NE(a.body.find(std::string("<title>") + title), std::string::npos) << target;
        EXPECT_NE(a.body.find("orvantel_client_js_api_StatusNotify"), std::string::npos) << target;
    }
    // The query is decoded to <b> and must then be escaped again before it goes into the page.
    EXPECT_NE(platform_sim::business_site::answer("/?agentname=%3Cb%3E").body.find("&lt;b&gt;"), std::string::npos);
    EXPECT_EQ(platform_sim::business_site::answer("/other").status, 404);
    // Only the monitor page scripts the monitor control, with the centre it was given and its query as text.
    const std::string monitor = platform_sim::business_site::answer(
        "/monitor/index?actiontype=monitor&corpname=%22%3E%3Cb%3E&deptname=sales", {"10.0.0.21", 9100}).body;
    // The corpname decodes to a quote, a closing bracket and <b>, which would end the attribute if
    // written raw; it has to come out as entities.
    EXPECT_NE(monitor.find("data-centre=\"10.0.0.21\" data-port=\"9100\" data-corp=\"&quot;&gt;&lt;b&gt;\" data-group=\"sales\""),
              std::string::npos);
    // The centre is passed here too, so it is the kind of page, not a missing centre, that keeps
    // the control's name out.
    EXPECT_EQ(platform_sim::business_site::answer("/?actiontype=MainWeb", {"10.0.0.21", 9100}).body.find("Vigilox_MFC"),
              std::string::npos);
}

}  // namespace
}  // namespace page_test

namespace page_test {
namespace {

// One business tab and one monitor tab are open; a double click in the first must close the second
// and leave the first.
TEST_F(pages, double_click_on_the_monitor_text_closes_the_monitor_tabs)
{
    PageView* view = open(site->base());
    open(site->base() + "monitor/index?actiontype=monitor&username=7001&role=2");
    const size_t tabs = frame()->Views().size();
    // The page has no such text itself, so an element is added whose whole text is the label, and
    // the click is sent to it.
    js(view, "var d = document.createElement('div'); d.textContent = '\u547c\u53eb\u76d1\u63a7'; document.body.appendChild(d);"
             "d.dispatchEvent(new MouseEvent('dblclick', {bubbles: true}))");
    EXPECT_TRUE(shell_test::run_until([&] { return frame()->Views().size() == tabs - 1; }, 5s));
    // The count alone could not tell which tab went, so the addresses of those left are checked.
    for (PageView* v : frame()->Views()) EXPECT_EQ(v->Url().find("monitor/index"), std::string::npos);
}

}  // namespace
}  // namespace page_test
