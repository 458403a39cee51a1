// The main window's message routing: the page bridge's record, system messages, the initial pages'
// addresses, address encoding and the keys of the number entry.

#include "frame_fixture.h"

#include "desktop/browsers_dialogs/chromeBrowser/ChromeManager.h"
#include "desktop/browsers_dialogs/dialogs/COutDialAgentDlg.h"
#include "desktop/controls/CPPToolTip.h"
#include "desktop/shell/frame/TelephonyCommands.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>

#include <cstring>

using namespace frame_test;

namespace {

// The bridge's 2060-byte record: two flags, two 1024-byte arguments, the command.
std::vector<char> bridge(int32_t text1, int32_t text2, const std::string& a, const std::string& b, int32_t command)
{
    std::vector<char> r(2060, 0);
    std::memcpy(r.data(), &text1, 4);
    std::memcpy(r.data() + 4, &text2, 4);
    std::memcpy(r.data() + 8, a.data(), std::min<size_t>(a.size(), 1024));
    std::memcpy(r.data() + 1032, b.data(), std::min<size_t>(b.size(), 1024));
    std::memcpy(r.data() + 2056, &command, 4);
    return r;
}

}  // namespace

TEST_F(frame_window, BridgeRecordsBecomeTheirMessageWithTextsOrNumbers)
{
    std::vector<std::pair<std::string, std::string>> got;  // the two arguments as the handler saw them
    QObject::connect(frame(), &CMainFrame::pageMessage, [&](uint32_t m, intptr_t w, intptr_t l) {
        EXPECT_EQ(m, 1712u);
        got.emplace_back(std::to_string(w), std::to_string(l));
        if (w > 0x10000) got.back().first = reinterpret_cast<const char*>(w);
        if (l > 0x10000) got.back().second = reinterpret_cast<const char*>(l);
    });
    std::vector<char> numbers = bridge(0, 0, "", "", 1712);
    const int32_t five = 5, seven = 7;
    std::memcpy(numbers.data() + 8, &five, 4);
    std::memcpy(numbers.data() + 1032, &seven, 4);
    EXPECT_TRUE(frame()->OnBridgeCommand(numbers.data(), numbers.size()));
    std::vector<char> text_and_number = bridge(1, 0, "13900001111", "", 1712);
    std::memcpy(text_and_number.data() + 1032, &seven, 4);
    EXPECT_TRUE(frame()->OnBridgeCommand(text_and_number.data(), text_and_number.size()));
    EXPECT_TRUE(frame()->OnBridgeCommand(bridge(1, 1, std::string(1024, 'x'), "b", 1712).data(), 2060));
    EXPECT_FALSE(frame()->OnBridgeCommand(bridge(2, 0, "a", "", 1712).data(), 2060));  // nothing sent
    EXPECT_FALSE(frame()->OnBridgeCommand(bridge(0, 0, "", "", 1712).data(), 100));   // short record
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], std::make_pair(std::string("5"), std::string("7")));
    EXPECT_EQ(got[1], std::make_pair(std::string("13900001111"), std::string("7")));
    EXPECT_EQ(got[2].first, std::string(1023, 'x'));  // a text without its end is cut to 1023 bytes
}

TEST_F(frame_window, SystemMessagesShowTheirLinesInTheStatusLine)
{
    frame()->OnCopyData(frame_msg::COPYDATA_SYSTEM_MESSAGE, {"first,second"});
    EXPECT_EQ(frame()->SystemMessageText(), "System message: first\n  second");
    frame()->OnCopyData(frame_msg::COPYDATA_SET_DIAL_NUMBER, {"139-0000-1111"});
    EXPECT_EQ(static_cast<QLineEdit*>(frame()->Control(518))->text(), "13900001111");
    EXPECT_TRUE(frame()->OnCopyData(frame_msg::COPYDATA_TALKING_AGENTS, {""}));  // an empty list: nothing
}

// Without its helper program the page engine cannot run: the agent is told once on the status line and
// works on, with tabs that keep their address only.
TEST_F(frame_window, AnEngineThatCannotStartIsToldOnceOnTheStatusLine)
{
    qputenv("QTWEBENGINEPROCESS_PATH", QByteArray::fromStdString(data.path() + "/no_helper"));
    ChromeManager::StartWithFirstPage(QString::fromStdString(data.path()));
    const PageView* first = open_page();
    EXPECT_FALSE(ChromeManager::Started());
    EXPECT_FALSE(first->HasBrowser());
    EXPECT_EQ(frame()->SystemMessageText(),
              "System message: Business pages cannot be shown: the page engine did not start (no QtWebEngineProcess).");
    frame()->resize(1100, 720);
    frame()->show();
    screenshot(*frame(), "main_window_without_page_engine");
    frame()->ShowSystemMessage("next");
    EXPECT_FALSE(open_page()->HasBrowser());
    EXPECT_EQ(frame()->SystemMessageText(), "System message: next");
    EXPECT_NE(log_text().find("page engine cannot start"), std::string::npos);
    ChromeManager::StartWithFirstPage(QString());
    qunsetenv("QTWEBENGINEPROCESS_PATH");
}

TEST(main_frame_text, UrlEncodingAndDigits)
{
    EXPECT_EQ(CMainFrame::UrlEncode(""), "");
    EXPECT_EQ(CMainFrame::UrlEncode("a b&c-d.e_f"), "a+b%26c-d.e_f");
    EXPECT_EQ(CMainFrame::UrlEncode("中"), "%D6%D0");  // the pages decode the platform's code page
    EXPECT_TRUE(CMainFrame::IsAllDigits(""));
    EXPECT_FALSE(CMainFrame::IsAllDigits("12a4"));
}

// Before any login or the platform names the site (a web login page's login), the pages open on the
// jump page, never on a relative address.
TEST_F(frame_window, InitialPagesWithoutABaseOpenOnTheJumpPage)
{
    platform::send_message(frame(), frame_msg::WM_WEB_REDIRECT, 1);
    ASSERT_EQ(frame()->Views().size(), 1u);
    EXPECT_EQ(frame()->Views()[0]->Url().rfind(std::string(kDefaultJumpPageUrl) + "?actiontype=StartService&", 0), 0u)
        << frame()->Views()[0]->Url();
}

TEST_F(frame_window, InitialPagesFollowTheCustomAddresses)
{
    struct custom_case {
        const char* custom;
        size_t views;  // the start page, and the second start page when a base is taken
    };
    for (const custom_case& c : {custom_case{"", 1}, custom_case{"https://a/;https://b/", 2},
                                 custom_case{"https://a/;https://b/;https://c/;https://d/", 1}}) {
        SCOPED_TRACE(c.custom);
        dlg.reset();
        CEnvironment::GetInstance().CustomWebUrl = c.custom;
        dlg = std::make_unique<CLoginDlg>(data.path() + "/no_program", std::vector<std::string>{}, data.path());
        frame()->m_strWebBase = "https://pages.example/start";
        platform::send_message(frame(), frame_msg::WM_WEB_REDIRECT, 1);
        ASSERT_EQ(frame()->Views().size(), c.views);
        EXPECT_EQ(frame()->Views()[0]->Url().rfind("https://pages.example/start?actiontype=StartService&logoninfo=", 0), 0u);
        if (c.views == 2) {
            EXPECT_EQ(frame()->Views()[1]->Url().rfind("https://a/?actiontype=StartService", 0), 0u);
        }
    }
    CEnvironment::GetInstance().CustomWebUrl.clear();
    // The log line leaves the login tokens out.
    EXPECT_NE(log_text().find("&logoninfo=&logoninfocoded=&loginsign=&username="), std::string::npos);
}

TEST_F(frame_window, NumberEntryPastesTrimmedAndKeepsKeypadDigits)
{
    frame()->show();
    frame()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame()));
    auto* edit = static_cast<QLineEdit*>(frame()->Control(518));
    edit->setFocus();  // into the edit: its hint goes
    settle();
    EXPECT_EQ(edit->text(), "");
    QGuiApplication::clipboard()->setText("  13900001111 \n");
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit->text(), "13900001111");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "13900001111");
    edit->clear();
    platform::send_message(frame(), frame_msg::WM_AGENT_STATE, 4);  // talking: keypad keys also dial tones
    QTest::keyClick(edit, Qt::Key_Plus, Qt::KeypadModifier);
    QTest::keyClick(edit, Qt::Key_5, Qt::KeypadModifier);
    EXPECT_EQ(edit->text(), "+5");
}

// With numbers hidden a call's pop-up shows the caller masked and gives the page its page form; the
// tool-bar dial of the masked number calls the caller back.
TEST_F(frame_window, HiddenCallerStaysHiddenInTheCallsPopUp)
{
    dlg->Session().m_bHideNumbers = true;
    emit control().OnCallDelivered("c1", "13900001111", "7001", "data");
    EXPECT_EQ(static_cast<QLineEdit*>(frame()->Control(518))->text(), "139****1111");
    const QString balloon = frame()->HtmlTip()->text();
    EXPECT_TRUE(balloon.contains("139****1111")) << balloon.toStdString();
    EXPECT_FALSE(balloon.contains("13900001111"));
    const std::string log = log_text();
    const size_t page = log.find("来电弹屏页面");
    ASSERT_NE(page, std::string::npos);
    const std::string address = log.substr(page, log.find('\n', page) - page);
    EXPECT_NE(address.find("&callerid=~"), std::string::npos) << address;
    EXPECT_EQ(address.find("13900001111"), std::string::npos) << address;
    EXPECT_EQ(frame()->Telephony()->m_strLastNumber, "13900001111");
    EXPECT_EQ(frame()->Telephony()->m_strLastNumberShown, "139****1111");
}

// The free agents a page asked for go to the page only; the next list, asked by the tool bar's
// button, opens the chooser.
TEST_F(frame_window, APagesFreeAgentQueryAnswersThePageOnly)
{
    const std::string list = "1::Sales::Sales::Sales,7002(Wang),7003";
    COutDialAgentDlg& chooser = *dlg->Dialogs()->AgentChooser();
    open_page();
    platform::send_message(frame(), frame_msg::WM_WEB_QUERY_FREE_AGENTS);
    emit control().OnGetFullFreeAgentInfo(list);
    settle();
    EXPECT_FALSE(chooser.isVisible());
    EXPECT_TRUE(page_heard(QString::fromStdString("Type=ActionEvent&Status=GetAllFreeAgentInfo&Param=" + list)));
    emit control().OnGetFullFreeAgentInfo(list);
    settle();
    EXPECT_TRUE(chooser.isVisible());
    EXPECT_EQ(chooser.Items().size(), 3u);
}
