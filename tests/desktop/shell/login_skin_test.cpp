// The login windows and their message boxes as the agent sees them, in both languages: every button
// shows an image or a caption, every text fits its control. Screenshots of each go to the build folder.

#include "login_fixture.h"

#include "desktop/controls/CMyMsgBoxDlg.h"
#include "desktop/controls/CXPBitmapButton.h"
#include "desktop/shell/CLoginNameHistoryDlg.h"
#include "desktop/shell/CLoginSettingsDlg.h"
#include "desktop/shell/frame/StateDisplay.h"

#include "platform/test_support.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

using namespace login_test;

namespace {

// One pass of the window test: the package is what use_language gets, the suffix keeps the two
// passes' screenshots and failure messages apart, and the remember text is compared with label
// 923.
struct language {
    const char* package;
    const char* suffix;
    const char* remember;  // the save-password box's text
};
const language kLanguages[] = {{ResourceLoader::kEnglishPackage, "en", "Remember password"},
                               {ResourceLoader::kChinesePackage, "zh", "记住密码"}};

// Stops at the first pixel that is not fully transparent, whatever its colour. An empty image has
// no pixels to visit and so counts as showing nothing.
bool shows_something(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0) return true;
    return false;
}

// Every button the window shows draws an image or a caption; every label's text fits its place.
void expect_complete(QWidget& window, const std::string& what)
{
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        // Visibility is asked relative to the window, so controls hidden on purpose are passed
        // over even while the window itself is not on screen.
        if (!button->isVisibleTo(&window)) continue;
        // Null for any other kind of button, which then needs a caption; one of blanks alone does
        // not count.
        const auto* image_button = qobject_cast<CXPBitmapButton*>(button);
        const bool image = image_button && shows_something(image_button->CurrentImage());
        EXPECT_TRUE(image || !button->text().trimmed().isEmpty())
            << what << ": button " << button->objectName().toStdString() << " draws nothing";
    }
    for (QLabel* label : window.findChildren<QLabel*>()) {
        if (!label->isVisibleTo(&window) || label->text().isEmpty()) continue;
        const QFontMetrics metrics(label->font());
        // A wrapping label is judged by the height its text needs at the label's present width,
        // any other by the width of its text on one line.
        const bool fits = label->wordWrap() ? label->heightForWidth(label->width()) <= label->height()
                                            : metrics.horizontalAdvance(label->text()) <= label->width();
        EXPECT_TRUE(fits) << what << ": \"" << label->text().toStdString() << "\" is cut";
        EXPECT_LE(label->geometry().right(), window.width()) << what << ": " << label->text().toStdString();
    }
}

// The login window's labels and buttons keep the margin its own buttons keep at its right edge, and a
// label that wraps breaks between whole words.
void expect_inside_margin(const CLoginDlg& dlg, const std::string& what)
{
    const int edge = dlg.width() - CLoginDlg::kRightMargin;
    // Direct children only, because x() counts from the parent: for a nested control it could not
    // be compared with the window's edge.
    for (QWidget* w : dlg.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!w->isVisibleTo(&dlg) || (!qobject_cast<QLabel*>(w) && !qobject_cast<QAbstractButton*>(w))) continue;
        EXPECT_LE(w->x() + w->width(), edge) << what << ": control " << w->objectName().toStdString();
    }
    // Nested labels count here too, as each word is measured against its own label. Only spaces
    // part words, so a text without them, such as "记住密码", must fit the width as a whole.
    for (QLabel* label : dlg.findChildren<QLabel*>())
        for (const QString& word : label->text().split(' '))
            EXPECT_LE(label->fontMetrics().horizontalAdvance(word), label->width())
                << what << ": \"" << word.toStdString() << "\" is cut";
}

// Title and text keys of every box the login windows show.
const std::pair<const char*, const char*> kBoxes[] = {
    {"STRING_LOGIN_FAIL", "STRING_LOGIN_NO_ANSWER"}, {"STRING_ERROR", "STRING_TOO_LONG"},
    {"STRING_TIPS", "STRING_ENTER_ACCOUNT"},         {"STRING_TIPS", "STRING_ENTER_PASSWORD"},
    {"STRING_ALERT", "STRING_NEED_UPDATE"},          {"STRING_ALERT", "STRING_IP_EMPTY"},
    {"STRING_ALERT", "STRING_WEB_IP_EMPTY"},         {"STRING_ALERT", "STRING_BUSINESS_IP_EMPTY"},
    {"STRING_ERROR", "STRING_SERVICE_LOST"},         {"STRING_TIPS", "STRING_PASSWORD_NOT_SAVED"},
    {"STRING_ERROR", "STRING_APP_CRASH"},            {"STRING_TIPS", "STRING_ENV_CHANGE"},
};

}  // namespace

TEST(LoginSkin, EveryWindowAndBoxIsCompleteInBothLanguages)
{
    shell_test::app();
    test_support::temp_dir dir;
    const fs::path data = fs::path(dir.path()) / "data";
    fs::create_directories(data);
    // A number, a Chinese name and a long one with an "@", so that the history list is checked
    // with differing scripts and lengths.
    std::ofstream(data / "TAMBRA_Client.ini") << "[LoginNameHistory]\n1=7001\n2=张小明\n3=agent.long.name@acme\n";
    for (const language& l : kLanguages) {
        // Chosen before the dialog is built; each pass makes a new one, whose label texts are then
        // checked in that language.
        use_language(l.package);
        const std::string suffix = l.suffix;
        CLoginDlg dlg(dir.path(), {}, data.string());
        dlg.show();
        // Centred on the screen.
        EXPECT_LE((dlg.geometry().center() - QGuiApplication::primaryScreen()->availableGeometry().center()).manhattanLength(), 2);
        EXPECT_TRUE(dlg.windowFlags() & Qt::WindowStaysOnTopHint);
        expect_complete(dlg, "login " + suffix);
        expect_inside_margin(dlg, "login " + suffix);
        EXPECT_EQ(dlg.findChild<QLabel*>("923")->text(), QString::fromUtf8(l.remember));
        screenshot(dlg, "login_" + suffix);
        // The box may start in either state, so the click is checked against the state read here.
        // Had it not changed, the "toggled" checks would only repeat the earlier ones.
        const bool was_checked = dlg.SavePasswordBox()->GetChecked();
        dlg.SavePasswordBox()->click();
        ASSERT_NE(dlg.SavePasswordBox()->GetChecked(), was_checked);
        expect_complete(dlg, "login toggled " + suffix);
        screenshot(dlg, "login_toggled_" + suffix);

        dlg.OnHistory();
        expect_complete(*dlg.HistoryDlg(), "history " + suffix);
        screenshot(*dlg.HistoryDlg(), "login_history_" + suffix);
        dlg.HistoryDlg()->hide();

        // The call returns with the settings still open, which lets the lines below inspect and
        // click them.
        dlg.OnLoginSettings();
        CLoginSettingsDlg& settings = *dlg.SettingsDlg();
        expect_complete(settings, "settings " + suffix);
        screenshot(settings, "login_settings_" + suffix);
        // Found by object name and class together, so a control that changes either must be
        // changed here as well. The click brings the dialog into its second look, which is checked
        // and pictured anew.
        settings.findChild<CXPBitmapButton*>("821")->click();
        expect_complete(settings, "settings switched " + suffix);
        screenshot(settings, "login_settings_switched_" + suffix);

        // The screenshots are named after the text key, which differs in every pair, while titles
        // such as STRING_TIPS recur and would overwrite one another.
        for (const auto& [title, text] : kBoxes) {
            // The update question alone gets 1 as its last argument. The key is wrapped in
            // std::string so that characters are compared, not pointers.
            CMyMsgBoxDlg box(GetDesktopString("CMyMsgBoxDlg", title), GetDesktopString("CMyMsgBoxDlg", text),
                             std::string(text) == "STRING_NEED_UPDATE" ? 1 : 0);
            box.show();
            expect_complete(box, std::string("box ") + text + " " + suffix);
            screenshot(box, std::string("box_") + text + "_" + suffix);
        }
    }
}

// The window after the login, in Chinese (the English one is taken by the login's own test).
TEST_F(login_window, AfterTheLoginInChinese)
{
    use_language(ResourceLoader::kChinesePackage);
    open();
    type_login("7001", "s3cret");
    // Two waits in turn: the login's outcome first, then the main window's own agent state, since
    // a picture taken between them could still show the state without a login.
    ASSERT_TRUE(run_until([&] { return dlg->m_nState != 0; }));
    ASSERT_TRUE(run_until([&] { return dlg->MainFrame()->AgentState() != kNoLoginState; })) << "the lamp shows the state";
    screenshot(*dlg->MainFrame(), "agent_state_window_zh");
}
