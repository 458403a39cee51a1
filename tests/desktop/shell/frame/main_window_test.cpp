// The main window after a real login against the service and the simulated platform: its place and
// size, the tool bar in the login's mode, the bars, the tray, and screenshots in both languages.

#include "frame_fixture.h"

#include "desktop/browsers_dialogs/dialogs/CConvertVoiceTextDlg.h"
#include "desktop/browsers_dialogs/dialogs/CGatewaySettingsDlg.h"
#include "desktop/browsers_dialogs/dialogs/COutDialAgentDlg.h"
#include "desktop/browsers_dialogs/dialogs/CPhoneKeyBoardDlg.h"
#include "desktop/browsers_dialogs/dialogs/CScreenRecorderDlg.h"
#include "desktop/browsers_dialogs/dialogs/CSendSMSDlg.h"
#include "desktop/browsers_dialogs/dialogs/CSettingsDlg.h"
#include "desktop/browsers_dialogs/dialogs/CTextParlone.h"
#include "desktop/browsers_dialogs/video/COrvantelVideoWnd.h"
#include "desktop/shell/frame/BarControls.h"
#include "desktop/shell/frame/FrameDialogs.h"
#include "desktop/shell/frame/CMyBkDialogBar.h"
#include "desktop/shell/frame/FrameButton.h"
#include "desktop/shell/frame/GlobalHotKeys.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QShortcut>
#include <QSystemTrayIcon>

using namespace frame_test;

namespace {

// The window as the work area of the screen asks: at (0, 0), never smaller than the pages need.
QRect expected_place()
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    return QRect(0, 0, area.width() < 1024 ? 1026 : area.width(), area.height() < 650 ? 768 : area.height());
}

}  // namespace

struct main_window : login_window {
    void log_in()
    {
        open();
        type_login("7001", "s3cret");
        ASSERT_TRUE(run_until([&] { return dlg->MainFrame()->isVisible(); }));
        ASSERT_TRUE(run_until([&] { return dlg->MainFrame()->AgentState() != 0; }));
    }
    void state(int s)
    {
        platform::send_message(dlg->MainFrame(), frame_msg::WM_AGENT_STATE, s);
    }
    void shots(const std::string& language)
    {
        CMainFrame& f = *dlg->MainFrame();
        state(1);
        screenshot(f, "main_window_idle_" + language);
        state(2);
        static_cast<QLineEdit*>(f.Control(518))->setText("13900001111");
        screenshot(f, "main_window_ringing_" + language);
        state(4);
        screenshot(f, "main_window_talking_" + language);
        // A number longer than the edit was made for is drawn smaller, never cut.
        auto* number = static_cast<QLineEdit*>(f.Control(518));
        number->setText("139000000005");
        EXPECT_LT(number->font().pixelSize(), 27);
        EXPECT_LE(QFontMetrics(number->font()).horizontalAdvance(number->text()), number->contentsRect().width() - 4);
        screenshot(f, "main_window_long_number_" + language);
    }
};

TEST_F(main_window, AfterTheLoginAtItsPlaceWithTheToolBarOfThePhoneMode)
{
    log_in();
    CMainFrame& f = *dlg->MainFrame();
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(f.geometry(), expected_place());
    EXPECT_TRUE(f.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(f.windowTitle(), "Orvantel");
    EXPECT_TRUE(f.LoggedIn());
    // Mode 0: the call buttons in 44-pixel slots 49 pixels apart from x 374, the number entry shown
    // (on a window wide enough for them: a narrower one closes them up).
    EXPECT_EQ(f.ToolbarMode(), 0);
    f.resize(1280, f.height());
    f.ArrangeToolbar();
    const std::vector<std::pair<int, int>> places = {{481, 0}, {483, 1}, {485, 2}, {488, 3}, {577, 4}, {576, 5},
                                                    {325, 6}, {335, 7}, {737, 8}, {785, 9}, {751, 10}};
    for (const auto& [id, slot] : places) EXPECT_EQ(f.Control(id)->geometry(), QRect(374 + 49 * slot, 9, 44, 44)) << id;
    EXPECT_TRUE(f.Control(518)->isVisible());
    EXPECT_FALSE(f.Control(477)->isVisible());  // an agent of role 2 does not monitor
    // The initial page opened in the first tab and heard the login.
    ASSERT_FALSE(f.Views().empty());
    EXPECT_EQ(f.Views().front()->PageKind(), PageView::kMainPage);
    EXPECT_NE(f.Views().front()->Url().find("actiontype=StartService"), std::string::npos);
    EXPECT_TRUE(main_frame_shows("Type=ActionEvent&Status=UserLoginSucc&Param=账号验证通过"));
    // The agent label: name, account and role, in the package's language.
    EXPECT_TRUE(static_cast<QLabel*>(f.Control(437))->text().endsWith("7001 (agent)"));
    shots("en");
}

TEST_F(main_window, ScreenshotsInChinese)
{
    use_language(ResourceLoader::kChinesePackage);
    log_in();
    EXPECT_EQ(dlg->MainFrame()->windowTitle(), "Orvantel");
    EXPECT_TRUE(static_cast<QLabel*>(dlg->MainFrame()->Control(437))->text().endsWith(QString::fromUtf8("7001(座席)")));
    shots("zh");
}

TEST_F(frame_window, EveryBarControlIsBuiltFromItsRow)
{
    CMainFrame& f = *frame();
    for (const BarControl& c : BarControls()) {
        SCOPED_TRACE(c.id);
        QWidget* w = f.Control(c.id);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->objectName(), QString::number(c.id));
        EXPECT_EQ(w->parentWidget(), f.Bar(static_cast<int>(c.bar)));
        if (c.tip != nullptr) {
            EXPECT_FALSE(w->toolTip().isEmpty());
            EXPECT_NE(w->toolTip(), "STRING_NOT_FOUND");
        }
        // A button without its pictures still says what it does.
        if (auto* b = qobject_cast<FrameButton*>(w)) {
            EXPECT_FALSE(b->text().isEmpty());
            EXPECT_NE(b->text(), "STRING_NOT_FOUND");
        }
        if (c.accel != nullptr) {
            EXPECT_NE(f.findChild<QShortcut*>(QString("accel_%1").arg(c.id)), nullptr);
        }
    }
    EXPECT_EQ(f.HotKeyCount(), 4);  // Ctrl+Alt+F is left to other programs
    // The number entry's hint, and the status line and window buttons placed for the window's width.
    EXPECT_EQ(static_cast<QLineEdit*>(f.Control(518))->text(), "Number");
    const int w = f.geometry().width();
    EXPECT_EQ(f.Control(459)->x(), BarPixels(436) + w - 1024);
    EXPECT_EQ(f.Control(502)->geometry(), QRect(w - BarPixels(20) - 15, BarPixels(1), 24, 24));
}

TEST_F(frame_window, ButtonsAndAcceleratorsRaiseTheirCommand)
{
    CMainFrame& f = *frame();
    f.show();
    // The wiring alone: before a login the rules keep Break disabled, and a disabled button raises nothing.
    EXPECT_FALSE(f.Control(483)->isEnabled());
    f.Control(483)->setEnabled(true);
    QTest::mouseClick(f.Control(483), Qt::LeftButton);
    f.findChild<QShortcut*>("accel_485")->activated();
    EXPECT_EQ(commands, (std::vector<int>{483, 485}));
}

TEST_F(frame_window, WithoutATrayClosingMinimisesAndExitClosesForGood)
{
    CMainFrame& f = *frame();
    f.SetLoggedIn(true);
    f.show();
    f.close();
    if (!f.HasTray()) {
        EXPECT_TRUE(f.isMinimized());  // never hidden where nothing could bring it back
    }
    EXPECT_TRUE(f.isVisible());
    bool closed = false;
    QObject::connect(&f, &CMainFrame::closed, [&] { closed = true; });
    f.SetConfirm([](const std::string&) { return true; });
    f.SetExitDelay(std::chrono::milliseconds(1));
    open_page();
    QTest::mouseClick(f.Control(502), Qt::LeftButton);
    EXPECT_TRUE(page_heard("Type=ActionEvent&Status=ClientClosing&Param="));
    ASSERT_TRUE(run_until([&] { return closed; }, std::chrono::milliseconds(2000)));
}

// Hides of the windows it watches, by name, in the order they came, and whether the pages had heard
// that the client closes at each.
struct hide_recorder : QObject {
    std::function<bool()> pages_heard;
    std::vector<std::pair<std::string, bool>> hides;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide) hides.emplace_back(watched->objectName().toStdString(), pages_heard());
        return false;
    }
};

TEST_F(frame_window, ExitHidesTheOwnedWindowsThenTellsThePagesAndHidesTheMainWindowAtOnce)
{
    CMainFrame& f = *frame();
    f.SetLoggedIn(true);
    f.show();
    open_page();
    CallDialogs& calls = *dlg->Dialogs();
    calls.AgentLoggedIn();  // the speech window
    platform::send_message(&f, frame_msg::WM_COMMAND, 576);  // the settings, made on first use
    emit f.hotKey(2694);                                     // the screen recorder, made on first use
    FrameDialogs& own = *f.Dialogs();
    const std::vector<std::pair<QWidget*, QString>> owned = {
        {calls.SpeechWindow(), "speech"}, {own.SettingsDlg(), "settings"}, {calls.TextChat(), "chat"},
        {calls.GatewaySettings(), "gateway"}, {calls.AgentChooser(), "chooser"}, {calls.Sms(), "sms"},
        {own.VideoWnd(), "video"}, {own.ScreenRecorder(), "recorder"}};
    hide_recorder recorder;
    recorder.pages_heard = [&] { return page_heard("Type=ActionEvent&Status=ClientClosing&Param="); };
    for (const auto& [window, name] : owned) {
        ASSERT_NE(window, nullptr) << name.toStdString();
        window->setObjectName(name);
        window->show();
        window->installEventFilter(&recorder);
    }
    calls.DialPad()->show();  // a pop-up the list does not name goes too
    f.installEventFilter(&recorder);
    bool closed = false;
    QObject::connect(&f, &CMainFrame::closed, [&] { closed = true; });
    f.SetConfirm([](const std::string&) { return true; });

    QTest::mouseClick(f.Control(502), Qt::LeftButton);
    // Before the exit timer (2 s) ends anything: every window is gone, in this order, the pages heard
    // the closing between the owned windows and the main window.
    EXPECT_FALSE(closed);
    EXPECT_FALSE(f.isVisible());
    for (const auto& [window, name] : owned) EXPECT_FALSE(window->isVisible()) << name.toStdString();
    EXPECT_FALSE(calls.DialPad()->isVisible());
    const std::vector<std::pair<std::string, bool>> expected = {
        {"speech", false}, {"settings", false}, {"chat", false}, {"gateway", false}, {"chooser", false},
        {"sms", false}, {"video", false}, {"recorder", false}, {"CMainFrame", true}};
    EXPECT_EQ(recorder.hides, expected);
    ASSERT_TRUE(run_until([&] { return closed; }, std::chrono::milliseconds(10000)));
}

TEST_F(frame_window, ExitAnsweredWithCancelLeavesEveryWindowUp)
{
    CMainFrame& f = *frame();
    f.SetLoggedIn(true);
    f.show();
    dlg->Dialogs()->TextChat()->show();
    f.SetConfirm([](const std::string&) { return false; });
    QTest::mouseClick(f.Control(502), Qt::LeftButton);
    EXPECT_TRUE(f.isVisible());
    EXPECT_TRUE(dlg->Dialogs()->TextChat()->isVisible());
}

TEST_F(frame_window, TrayAttentionBlinksUntilTheDesktopHasTheFocus)
{
    CMainFrame& f = *frame();
    bool focused = false;
    f.SetFocusProbe([&] { return focused; });
    struct blink {
        int alert;
        std::vector<int> icons;  // 0: the blank half
    };
    for (const blink& b : {blink{1, {291, 0, 291, 0}}, blink{2, {292, 0, 292, 0}}, blink{3, {291, 292, 291, 292}}}) {
        SCOPED_TRACE(b.alert);
        f.ResetTrayIcon(false);
        f.NotifyChatArrival(b.alert);
        std::vector<int> seen;
        for (size_t i = 0; i < b.icons.size(); ++i) {
            f.OnTrayBlinkTick();
            seen.push_back(f.TrayIconId());
        }
        EXPECT_EQ(seen, b.icons);
    }
    focused = true;
    f.OnTrayBlinkTick();
    EXPECT_EQ(f.TrayAlert(), 0);
    EXPECT_EQ(f.TrayIconId(), 271);
}

// Under X11 the hot keys are grabbed for the whole display; elsewhere they are application shortcuts.
TEST(global_hot_keys, GrabbedUnderX11OnlyAndReleased)
{
    shell_test::app();
    GlobalHotKeys keys;
    if (!GlobalHotKeys::Available()) {
        EXPECT_FALSE(keys.Register(2690, Qt::AltModifier, Qt::Key_C));
        GTEST_SKIP() << "no X11 display: application shortcuts stand in";
    }
    EXPECT_TRUE(keys.Register(2690, Qt::AltModifier, Qt::Key_C));
    EXPECT_TRUE(keys.Register(2691, Qt::ControlModifier | Qt::AltModifier, Qt::Key_T));
    EXPECT_FALSE(keys.Register(9, Qt::AltModifier, Qt::Key_F1));  // only letter keys are asked for
    EXPECT_EQ(keys.Count(), 2);
    keys.UnregisterAll();
    EXPECT_EQ(keys.Count(), 0);
}
