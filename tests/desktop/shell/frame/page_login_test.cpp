// A page logs the agent in through the login window: the forms of its text, the token of a token login
// (missing, wrong, right, used once), the deployment's password for an account alone; and the page
// view's dial record.

#include "frame_fixture.h"

#include "desktop/browsers_dialogs/chromeBrowser/PageCommands.h"
#include "desktop/controls/COVEditCtrl.h"
#include "desktop/controls/CXPBitmapButton.h"
#include "desktop/shell/PageLogin.h"
#include "desktop/shell/frame/BarControls.h"
#include "desktop/shell/frame/DialTargets.h"
#include "desktop/shell/frame/TelephonyCommands.h"
#include "service/foundation/scrambler.h"

#include <QLineEdit>

using namespace frame_test;

namespace {

// The page's form of a token login: Base64 of the scrambled text.
std::string coded(const std::string& plain) { return quorvex::scramble_and_base64(plain); }

}  // namespace

TEST(PageLoginText, FormsOfThePlainLogin)
{
    const struct {
        const char* text;
        const char* default_password;
        PageLogin::Outcome outcome;
        bool fill;
        const char* account;
        const char* password;
        int login_type;
    } cases[] = {
        {"", "246810", PageLogin::Empty, false, "", "", 0},
        {"7001", "246810", PageLogin::Login, true, "7001", "246810", 0},
        {"7001", "", PageLogin::NoDefault, false, "", "", 0},  // no built-in password
        {"7001|pw", "", PageLogin::Login, true, "7001", "pw", 0},
        {"7001|pw|1", "", PageLogin::Login, true, "7001", "pw", 1},
        {"7001|pw|0", "", PageLogin::Login, true, "7001", "pw", 0},
        {"7001|pw|1|x", "", PageLogin::Login, false, "", "", 0},  // pressed, edits as they were
        {"7001|", "", PageLogin::Login, true, "7001", "", 0},      // the login window asks for the password
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const PageLogin p = ParseWebLogin(c.text, c.default_password);
        EXPECT_EQ(p.outcome, c.outcome);
        EXPECT_EQ(p.fill, c.fill);
        EXPECT_EQ(p.account, c.account);
        EXPECT_EQ(p.password, c.password);
        EXPECT_EQ(p.login_type, c.login_type);
        EXPECT_EQ(p.set_type, *c.text != '\0');
        EXPECT_EQ(p.Result(), *c.text == '\0' ? 1 : 0);
    }
}

TEST(PageLoginText, TokenLoginOnlyWithTheIssuedToken)
{
    const std::string token = "_abc123";
    const struct {
        std::string text, token;
        PageLogin::Outcome outcome;
        int result;
    } cases[] = {
        {"", token, PageLogin::Empty, 1},
        {coded("7001|pw|" + token), "", PageLogin::NoToken, 1},
        {coded("7001|pw|_wrong"), token, PageLogin::NoMatch, 0},
        {coded("7001|pw"), token, PageLogin::NoMatch, 0},
        {coded("7001|pw|" + token + "|more"), token, PageLogin::Login, 0},
        {coded("7001|pw|" + token), token, PageLogin::Login, 0},
        {coded("7001|" + std::string(1100, 'p') + "|" + token), token, PageLogin::NoMatch, 0},  // over the buffers
        {"not base64 at all", token, PageLogin::NoMatch, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        const PageLogin p = ParseWebLoginS(c.text, c.token);
        EXPECT_EQ(p.outcome, c.outcome);
        EXPECT_EQ(p.Result(), c.result);
        EXPECT_EQ(p.fill, c.outcome == PageLogin::Login);
        EXPECT_EQ(p.login_type, 0);
    }
    const PageLogin p = ParseWebLoginS(coded("7001|pw|" + token), token);
    EXPECT_EQ(p.account, "7001");
    EXPECT_EQ(p.password, "pw");
}

struct page_login : frame_window {
    int32_t login_type = 0;
    void SetUp() override
    {
        frame_window::SetUp();
        PageCommands::ResetStores();
        PageCommands::SetWebBase("https://pages.example/jump");
        CEnvironment::GetInstance().PageLoginPassword.clear();
        login_type = CEnvironment::GetInstance().LoginType;
    }
    void TearDown() override
    {
        CEnvironment::GetInstance().PageLoginPassword.clear();
        CEnvironment::GetInstance().LoginType = login_type;
        PageCommands::ResetStores();
        frame_window::TearDown();
    }
    QVariant call(const char* name, const std::string& arg)
    {
        return PageCommands::Call(PageCommands::Api::Bridge, QUrl("https://pages.example/page"), name,
                                  {QString::fromStdString(arg)}, nullptr);
    }
    // The login button was pressed: the login under way holds the login controls.
    bool pressed()
    {
        settle();
        return !dlg->LoginButton()->isEnabled();
    }
    void ready_again()
    {
        dlg->EnableLoginControls(true);
        dlg->AccountEdit()->clear();
        dlg->PasswordEdit()->clear();
    }
};

TEST_F(page_login, PlainLoginFillsTheWindowAndPressesLogin)
{
    platform::send_message(frame(), 1702, reinterpret_cast<intptr_t>("7002|pw|1"));
    EXPECT_EQ(dlg->AccountEdit()->text(), "7002");
    EXPECT_EQ(dlg->Session().m_nLoginType, 1);
    EXPECT_TRUE(pressed());
    EXPECT_EQ(dlg->Session().m_strAccount, "7002");
    EXPECT_EQ(CEnvironment::GetInstance().LoginType, 1);  // the login keeps the page's mode
    ready_again();
    // An account alone without the deployment's password: no login, and the agent reads why.
    EXPECT_EQ(dlg->OnWebLogin("7003"), 0);
    EXPECT_FALSE(pressed());
    EXPECT_TRUE(frame()->SystemMessageText().contains(
        QString::fromStdString(GetDesktopString("CLoginDlg", "STRING_NO_PAGE_LOGIN_PASSWORD"))));
    EXPECT_EQ(dlg->Session().m_nLoginType, 0);
    // The status line says why, in each language (the window's bars were made in English, so the
    // Chinese picture shows the message line alone).
    QWidget& status_bar = *frame()->Bar(static_cast<int>(BarId::Status));
    screenshot(status_bar, "page_login_refused_en");
    use_language(ResourceLoader::kChinesePackage);
    dlg->OnWebLogin("7003");
    screenshot(*frame()->Control(938), "page_login_refused_zh");
    EXPECT_TRUE(frame()->SystemMessageText().contains(
        QString::fromStdString(GetDesktopString("CLoginDlg", "STRING_NO_PAGE_LOGIN_PASSWORD"))));
    // With it set, the same text logs in.
    CEnvironment::GetInstance().PageLoginPassword = "246810";
    EXPECT_EQ(dlg->OnWebLogin("7003"), 0);
    EXPECT_EQ(dlg->PasswordEdit()->text(), "246810");
    EXPECT_TRUE(pressed());
    ready_again();
    EXPECT_EQ(dlg->OnWebLogin(""), 1);
    EXPECT_FALSE(pressed());
}

TEST_F(page_login, TokenLoginIsTakenOnceAndOnlyWithTheIssuedToken)
{
    ready_again();
    // Before any token: refused, nothing changes.
    const std::string text = coded("7004|pw|_none");
    EXPECT_EQ(dlg->OnWebLoginS(text), 1);
    call("WebLoginS", text);
    EXPECT_FALSE(pressed());
    EXPECT_TRUE(dlg->AccountEdit()->text().isEmpty());

    const std::string token = call("WebGetToken", "").toString().toStdString();
    ASSERT_EQ(token.size(), 33u);
    call("WebLoginS", coded("7004|pw|_wrong"));  // a wrong token also uses the issued one up
    EXPECT_FALSE(pressed());
    EXPECT_TRUE(PageCommands::Token().empty());

    const std::string good = coded("7004|pw|" + call("WebGetToken", "").toString().toStdString());
    call("WebLoginS", good);
    EXPECT_EQ(dlg->AccountEdit()->text(), "7004");
    EXPECT_TRUE(pressed());
    // The same text again: the token was used.
    ready_again();
    call("WebLoginS", good);
    EXPECT_FALSE(pressed());
    EXPECT_TRUE(dlg->AccountEdit()->text().isEmpty());
}

// The page view's dial record takes the page dial's path: one at a time, the platform's prefix
// ignored, hidden numbers shown masked.
TEST_F(page_login, DialRecordOfThePageView)
{
    TelephonyCommands& t = *frame()->Telephony();
    AgentSession& s = dlg->Session();
    s.m_nState = 1;
    s.NotifyState();
    frame()->OnCopyData(frame_msg::COPYDATA_WEB_MAKE_CALL, {"7771234", "0"});
    EXPECT_FALSE(t.PageDialBusy());
    frame()->OnCopyData(frame_msg::COPYDATA_WEB_MAKE_CALL, {"13900001111", "0"});
    EXPECT_TRUE(t.PageDialBusy());
    EXPECT_EQ(t.m_strDialTarget, "13900001111");
    frame()->OnCopyData(frame_msg::COPYDATA_WEB_MAKE_CALL, {"13900002222", "0"});
    EXPECT_EQ(t.m_strDialTarget, "13900001111");
    EXPECT_NE(log_text().find("OnWebMakecall dropped"), std::string::npos);
    emit control().OnUserLoginInfo(26, "");  // refused by the platform: the next is taken

    s.m_bHideNumbers = true;
    auto* edit = static_cast<QLineEdit*>(frame()->Control(518));
    for (const char* hide : {"1", "0"}) {  // asked for a hidden dial, or the page form alone
        SCOPED_TRACE(hide);
        emit control().OnUserLoginInfo(26, "");
        frame()->OnCopyData(frame_msg::COPYDATA_WEB_MAKE_CALL, {EncodeNumberForPage("13900003333", true), hide});
        EXPECT_EQ(edit->text(), "139****3333");
        EXPECT_EQ(t.m_strLastNumber, "13900003333");
    }
}
