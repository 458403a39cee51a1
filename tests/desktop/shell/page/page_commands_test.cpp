// The main window's page commands with real pages of the business site: the out-dial page, the main
// page, the monitor requests' answers, the web-chat notices and page, and the merchant check of an IVR
// that hands a call back.

#include "page_fixture.h"

#include "desktop/controls/CFlashButton.h"
#include "desktop/shell/frame/MainFrameMessages.h"
#include "desktop/shell/frame/TelephonyCommands.h"
#include "platform/qt/window_message.h"

#include <QCoreApplication>

#include <csignal>
#include <filesystem>
#include <fstream>

namespace page_test {
namespace {

QString status_of(PageView* view)
{
    return pages::js(view, "document.getElementById('status').textContent").toString();
}

bool status_has(PageView* view, const std::string& text)
{
    return shell_test::run_until([&] { return status_of(view).contains(QString::fromStdString(text)); }, 5s);
}

bool has_record(const std::vector<record>& records, uint32_t command, const std::string& a, const std::string& b)
{
    for (const record& r : records)
        if (r.command == command && r.a == a && r.b == b) return true;
    return false;
}

PageView* last_view(CMainFrame* f)
{
    const std::vector<PageView*> views = f->Views();
    return views.empty() ? nullptr : views.back();
}

// The requests a page or the control sends, and what each does, without the service behind the window.
TEST_F(pages, page_requests_reach_their_effects)
{
    PageView* view = open(site->base());
    // A page event without its text.
    EXPECT_EQ(platform::send_message(frame(), frame_msg::WM_PAGE_EVENT, -1, 0), -1);
    // An out-dial the control did not ask a page for: the pages hear of it, with the number as dialled.
    frame()->Telephony()->m_strDialTarget = "13800138000";
    const size_t tabs = frame()->Views().size();
    const std::string call_id = "c-1";
    platform::send_message(frame(), frame_msg::WM_OUTDIAL_OPEN_URL, reinterpret_cast<intptr_t>(call_id.c_str()));
    EXPECT_TRUE(status_has(view, "Type=OutDial&Caller=&Callee=13800138000&CallID=c-1&PrivateData=\n"))
        << status_of(view).toStdString();
    EXPECT_EQ(frame()->Views().size(), tabs);
    // A monitor request gets the window's answer: not logged in, -1.
    EXPECT_EQ(js(view, "window.external.WebMonitorEarTalk('')").toInt(), -1);
    EXPECT_TRUE(has_record(records, 1714, "0", "0"));
    // The main page: a tab of its own, in front.
    platform::send_message(frame(), frame_msg::WM_COMMAND, 785);
    PageView* main = last_view(frame());
    ASSERT_NE(main, view);
    EXPECT_EQ(frame()->GetCurrentView(), main);
    EXPECT_EQ(main->Url().rfind(site->base() + "?actiontype=MainWeb&logoninfo=", 0), 0u) << main->Url();
    // The address bar with nothing in it does nothing; on the first tab it always opens a new one.
    auto* address = qobject_cast<QLineEdit*>(frame()->Control(398));
    ASSERT_NE(address, nullptr);
    address->clear();
    size_t count = frame()->Views().size();
    platform::send_message(frame(), frame_msg::WM_COMMAND, 399);
    EXPECT_EQ(frame()->Views().size(), count);
    frame()->SelectTab(0);
    address->setText(QString::fromStdString(site->base() + "?actiontype=monitor"));
    platform::send_message(frame(), frame_msg::WM_COMMAND, 399);
    EXPECT_EQ(frame()->Views().size(), count + 1);
    // Alt+C: the capture tool is not in the test program's folder; the box says so in the window's words.
    emit frame()->hotKey(2690);
    EXPECT_EQ(boxes, std::vector<std::string>{"The screen capture tool cannot be started."});
}

// Alt+C with a capture tool in the program folder: it starts, and each press ends the one started
// before and starts it anew; once the tool is gone the press says so.
TEST_F(pages, alt_c_starts_the_capture_tool_of_the_program_folder_anew)
{
    const std::filesystem::path tool = QCoreApplication::applicationDirPath().toStdString() + "/Fotrel";
    const std::string started = data.path() + "/started";
    std::ofstream(tool) << "#!/bin/sh\necho $$ >> '" << started << "'\nexec sleep 30\n";
    std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
    const auto pids = [&] {
        std::vector<pid_t> out;
        std::ifstream in(started);
        for (pid_t pid = 0; in >> pid;) out.push_back(pid);
        return out;
    };
    emit frame()->hotKey(2690);
    ASSERT_TRUE(shell_test::run_until([&] { return pids().size() == 1; }, 5s));
    emit frame()->hotKey(2690);
    ASSERT_TRUE(shell_test::run_until([&] { return pids().size() == 2; }, 5s));
    EXPECT_NE(::kill(pids()[0], 0), 0) << "the first one was ended";
    EXPECT_EQ(::kill(pids()[1], 0), 0);
    EXPECT_TRUE(boxes.empty());
    std::filesystem::remove(tool);
    emit frame()->hotKey(2690);
    EXPECT_NE(::kill(pids()[1], 0), 0);
    EXPECT_EQ(boxes, std::vector<std::string>{"The screen capture tool cannot be started."});
}

TEST_F(pages, web_chat_notices_flash_the_button_and_wait_for_the_web_chat_page)
{
    frame()->m_bWebChatEnabled = true;
    frame()->SetFocusProbe([] { return false; });
    platform::send_message(frame(), frame_msg::WM_WEB_REDIRECT, 1);
    ASSERT_EQ(frame()->Views().size(), 2u);
    PageView* chat = frame()->Views()[0];
    PageView* start = frame()->Views()[1];
    ASSERT_EQ(chat->PageKind(), PageView::kWebChatPage);
    ASSERT_EQ(frame()->GetCurrentView(), start);
    for (PageView* v : {chat, start}) {
        ASSERT_TRUE(shell_test::run_until([&] { return js(v, "typeof window.external.WebGetState").toString() == "function"; }, 15s));
    }
    // Arguments of the wrong kind hand nothing over.
    js(start, "window.external.WebWeChatMsgTransport('c1', 'Visitor', '7')");
    js(start, "window.external.WebWeChatMsgTransport('c1', 42, 7)");
    spin(100ms);
    EXPECT_EQ(frame()->WaitingChatMessage().second, 0);
    EXPECT_EQ(frame()->WebChatFlash(), "");
    // The agent looks at another page: the button flashes, the tray is told, the message waits.
    js(start, "window.external.webwechatmsgtransport('c1', 'Visitor', 7)");
    EXPECT_EQ(frame()->WebChatFlash(), "7");
    ASSERT_TRUE(shell_test::run_until([&] { return frame()->WaitingChatMessage().second == 7; }, 5s));
    EXPECT_EQ(frame()->WaitingChatMessage().first, "Visitor");
    EXPECT_NE(frame()->TrayAlert() & 2, 0);
    // The chat button: the web-chat page comes to the front and gets the message, once.
    platform::send_message(frame(), frame_msg::WM_COMMAND, 940);
    EXPECT_EQ(frame()->GetCurrentView(), chat);
    EXPECT_TRUE(status_has(chat, "Type=ActionEvent&Status=ActiveWebChatPage&Param=Visitor|$|7\n"));
    EXPECT_EQ(frame()->WaitingChatMessage().second, 0);
    EXPECT_EQ(frame()->WebChatFlash(), "");
    // With the web-chat page in front nothing flashes and nothing waits.
    js(chat, "window.external.WebWeChatMsgTransport('c1', 'Visitor', 8)");
    spin(100ms);
    EXPECT_EQ(frame()->WebChatFlash(), "");
    EXPECT_EQ(frame()->WaitingChatMessage().second, 0);
    // The end of a talk goes to the control with its flag; without a call id nothing goes.
    js(chat, "window.external.WebWeChatMsgClear('', 'true')");
    js(chat, "window.external.WebWeChatMsgClear('c1', 'TRUE')");
    js(chat, "window.external.WebWeChatMsgClear('c2', 1)");
    ASSERT_TRUE(wait_records(2));
    EXPECT_TRUE(has_record(records, 1710, "c1", "1"));
    EXPECT_TRUE(has_record(records, 1710, "c2", "0"));
    EXPECT_EQ(records.size(), 2u);
}

struct merchant_case {
    const char* param;
    const char* box;  // "" for none
    bool call_page;
};

TEST_F(pages, an_ivr_that_hands_the_call_back_tells_whether_the_merchant_was_verified)
{
    CEnvironment& env = CEnvironment::GetInstance();
    env.IVRToAgentPrompt = 1;
    std::vector<std::string> shown;
    frame()->SetNotice([&](const std::string& title, const std::string& text) { shown.push_back(title + "|" + text); });
    dlg->Session().m_strCallId = "c&1";
    const merchant_case cases[] = {
        {"a,b,0;x", "", false},                                    // three fields
        {"a,b,0,d", "", false},                                    // third field of one part
        {"a,b,0;x,d", "Orvantel|The merchant could not be verified.", false},
        {"a,b,0;x;no such shop,d", "Orvantel|The merchant could not be verified. Reason: no such shop", false},
        {"a,b,2;x,d", "", false},
        {"a,b,1;13800138000,d", "Orvantel|The merchant was verified.", true},
    };
    for (const merchant_case& c : cases) {
        shown.clear();
        const size_t tabs = frame()->Views().size();
        frame()->PageEvent(std::string("Type=ActionEvent&Status=IVRReturnToAgent&Param=") + c.param);
        EXPECT_EQ(shown, *c.box ? std::vector<std::string>{c.box} : std::vector<std::string>{}) << c.param;
        EXPECT_EQ(frame()->Views().size(), tabs + (c.call_page ? 1 : 0)) << c.param;
    }
    EXPECT_NE(last_view(frame())->Url().find("?actiontype=CallPhone&callid=c%261&callerid=13800138000&"), std::string::npos)
        << last_view(frame())->Url();
    // The Chinese package says it in Chinese, under the same product name.
    use_language(ResourceLoader::kChinesePackage);
    shown.clear();
    frame()->PageEvent("Type=ActionEvent&Status=IVRReturnToAgent&Param=a,b,0;x;no such shop,d");
    EXPECT_EQ(shown, std::vector<std::string>{"Orvantel|商户验证失败。失败原因为：no such shop"});
    use_language(ResourceLoader::kEnglishPackage);
    env.IVRToAgentPrompt = 0;
    shown.clear();
    frame()->PageEvent("Type=ActionEvent&Status=IVRReturnToAgent&Param=a,b,1;1,d");
    EXPECT_TRUE(shown.empty());
}

TEST_F(pages, the_main_window_with_the_out_dial_and_web_chat_pages_in_both_languages)
{
    shoot_in_both_languages("main_window_out_dial_page_", [&](CMainFrame& f) {
        f.OpenUrlInNewView(site->base() + "?actiontype=wxservice&agentname=8001", PageView::kWebChatPage);
        PageView* view = f.OpenUrlInNewView(
            site->base() + "?actiontype=OutDial&callid=c%261+%232&callerid=8001&calleeid=13800138000&calltype=-1", -1);
        QSignalSpy loaded(view, &PageView::loadFinished);
        ASSERT_TRUE(loaded.wait(15000));
        f.PageEvent("Type=OutDial&Caller=8001&Callee=13800138000&CallID=c&1 #2&PrivateData=");
        status_has(view, "Type=OutDial");
    });
}

}  // namespace
}  // namespace page_test

namespace page_test {
namespace {

// Against the simulated platform, which asks for a page for each confirmed out-dial.
platform_sim::agent_record agent_with_out_dial_pages()
{
    platform_sim::agent_record agent = agent_with_site();
    agent.login.out_dial_open_url = 1;
    return agent;
}

struct out_dial_pages : login_window {
    out_dial_pages() : login_window(agent_with_out_dial_pages()) {}
};

TEST_F(out_dial_pages, a_confirmed_out_dial_opens_its_page_with_every_id_encoded)
{
    start_engine(pages::engine_data.path());
    open();
    type_login("7001", "s3cret");
    CMainFrame* f = dlg->MainFrame();
    ASSERT_TRUE(run_until([&] { return f->isVisible() && !f->Views().empty(); }));
    PageView* start = f->Views().front();
    ASSERT_TRUE(run_until([&] { return pages::js(start, "typeof window.external.WebGetState").toString() == "function"; }, 15s));
    // The monitor request answers the page: refused without the right, done for an agent who has it
    // and monitors nobody.
    std::vector<std::string> shown;
    f->Telephony()->SetMessageBox([&](const std::string&, const std::string& text, int) {
        shown.push_back(text);
        return 1;
    });
    dlg->Session().m_nRole = 2;
    EXPECT_EQ(pages::js(start, "window.external.WebMonitorInterrupt('')").toInt(), -1);
    EXPECT_EQ(shown.size(), 1u);
    dlg->Session().m_nRole = 1;
    EXPECT_EQ(pages::js(start, "window.external.WebMonitorInterrupt('')").toInt(), 0);
    EXPECT_EQ(shown.size(), 1u);

    // Ids that would add parameters or cut the address, and a name outside ASCII. As configured out of
    // the box, every out-dial page opens a tab of its own.
    f->Telephony()->m_strDialTarget = "138 0013#8000";
    const std::string call_id = "c&1 #2 张";
    const size_t tabs = f->Views().size();
    platform::send_message(f, frame_msg::WM_OUTDIAL_OPEN_URL, reinterpret_cast<intptr_t>(call_id.c_str()));
    ASSERT_EQ(f->Views().size(), tabs + 1);
    PageView* page = last_view(f);
    EXPECT_EQ(f->GetCurrentView(), page);
    const std::string url = page->Url();
    EXPECT_NE(url.find("?actiontype=OutDial&callid=c%261+%232+%D5%C5&callerid=7001&calleeid=138+0013%238000&calltype=-1&uuid=&agentname=7001&"),
              std::string::npos)
        << url;
    // The page reads back the very values.
    ASSERT_TRUE(run_until([&] { return pages::js(page, "document.title").toString() == "Outbound call"; }, 15s));
    const QString fields = pages::js(page, "document.querySelector('table').innerText").toString();
    EXPECT_TRUE(fields.contains(QString::fromUtf8("callid\tc&1 #2 张"))) << fields.toStdString();
    EXPECT_TRUE(fields.contains("calleeid\t138 0013#8000")) << fields.toStdString();
    // Reusing pages, the next out-dial goes into the business page of the last one.
    CEnvironment& env = CEnvironment::GetInstance();
    const int32_t new_tabs = env.OpenWebpageInNewTag;
    env.OpenWebpageInNewTag = 0;
    const std::string next = "c2";
    platform::send_message(f, frame_msg::WM_OUTDIAL_OPEN_URL, reinterpret_cast<intptr_t>(next.c_str()));
    env.OpenWebpageInNewTag = new_tabs;
    EXPECT_EQ(f->Views().size(), tabs + 1);
    EXPECT_EQ(f->GetCurrentView(), page);
    EXPECT_TRUE(run_until([&] { return page->Url().find("callid=c2&") != std::string::npos; }, 15s)) << page->Url();
    EXPECT_TRUE(run_until([&] { return pages::js(page, "document.querySelector('table').innerText").toString().contains("callid\tc2"); }, 15s));
    screenshot(*f, "main_window_out_dial_page_after_login");
}

}  // namespace
}  // namespace page_test
