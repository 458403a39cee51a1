// The update wizard by keys on a real display under a window manager: Escape asks whether to leave
// the update, and the question opens above the wizard with the keys, where the agent sees what the
// keys answer. Its ctest entries run it in each language; a screenshot of the question over the wizard
// goes under the build folder.

#include "login_fixture.h"
#include "program_fixture.h"

#include "desktop/browsers_dialogs/update/CUpdateDownPage.h"
#include "desktop/browsers_dialogs/update/CUpdatePropertySheet.h"
#include "desktop/browsers_dialogs/update/CUpdateTipPage.h"
#include "desktop/shell/CKalvoraApp.h"
#include "support/command_output.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using program_test::stacking;
using shell_test::run_until;

namespace {

// The window the X server sends the keys to, as the window manager set it.
bool has_keys(const QWidget& w) { return command_output("xdotool getactivewindow") == std::to_string(w.winId()); }

}  // namespace

TEST(update_wizard_by_keys, EscapeAsksAboveTheWizardAndNoLeavesItOpen)
{
    shell_test::app();
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "asks the window manager how the windows stack";
    if (command_output("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null").find("window id") == std::string::npos)
        GTEST_SKIP() << "stacking is the window manager's";
    const std::string package = ChooseLanguage(UserLocaleName(std::getenv).c_str());
    login_test::use_language(package.c_str());

    // The login window, which stays on top, offers the update: the wizard is its own.
    QWidget login;
    login.setWindowFlag(Qt::WindowStaysOnTopHint);
    login.resize(454, 315);
    login.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&login));
    auto* tip = new CUpdateTipPage;
    tip->SetNotes("Faster logins.");
    CUpdatePropertySheet wizard(tip, new CUpdateDownPage(CUpdateDownPage::settings{}), &login);
    wizard.setWindowModality(Qt::ApplicationModal);
    wizard.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&wizard));
    ASSERT_TRUE(run_until([&] { return has_keys(wizard); })) << "active " << command_output("xdotool getactivewindow");

    // The question waits in its own loop: it is looked at, and answered, from a timer.
    bool asked = false, on_top = false;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isActiveWindow() || !has_keys(*box) || !QTest::qWaitForWindowExposed(box)) return;
        look.stop();
        asked = true;
        on_top = run_until([&] { return program_test::stacked_above(box->winId(), wizard.winId()); }, std::chrono::seconds(5));
        QGuiApplication::primaryScreen()->grabWindow(0).save(QString(ORVANTEL_SCREENSHOTS_DIR) + "/update_wizard_leave_question_" +
                                                             (package == ResourceLoader::kChinesePackage ? "zh" : "en") + ".png");
        command_output("xdotool key Escape");  // the question's No
    });
    look.start(50);
    command_output("xdotool key Escape");
    ASSERT_TRUE(run_until([&] { return asked && !look.isActive() && QApplication::activeModalWidget() == &wizard; }))
        << "asked " << asked << ", active " << command_output("xdotool getactivewindow") << ", " << stacking();
    EXPECT_TRUE(on_top) << "stacking " << stacking();
    EXPECT_TRUE(wizard.isVisible()) << "No leaves the update where it was";
}
