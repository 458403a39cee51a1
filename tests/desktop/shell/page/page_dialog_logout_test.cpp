// A page's dialogs open when the agent is logged out (or the service is lost) close with the session:
// the modal one hands the opener what its page left in window.returnValue, so the opener's script goes
// on; nothing of the page's stays over the login window or comes back with the next login.

#include "page_fixture.h"

#include "desktop/browsers_dialogs/chromeBrowser/PageDialog.h"

#include <QApplication>
#include <QTimer>

namespace page_test {
namespace {

PageDialog* shown_page_dialog()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<PageDialog*>(w); d && d->isVisible() && d->View()->Title() == "Main page") return d;
    return nullptr;
}

TEST_F(pages, a_logout_closes_the_pages_dialogs)
{
    frame()->show();
    PageView* view = open(site->base());

    // Modal: logged out while the opener's script waits on it.
    bool logged_out = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        PageDialog* dialog = shown_page_dialog();
        if (!dialog || logged_out) return;
        logged_out = true;
        js(dialog->View(), "window.returnValue = 'kept'");
        frame()->SetLoggedIn(false);
    });
    poll.start(50);
    const QVariant result = js(view, "JSON.stringify(window.external.showModalDialog('?actiontype=MainWeb', null, ''))");
    poll.stop();
    EXPECT_TRUE(logged_out);
    EXPECT_EQ(result.toString().toStdString(), R"("kept")");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // Modeless: the page goes on beside it until the logout.
    EXPECT_EQ(js(view, "typeof window.external.showModelessDialog('?actiontype=MainWeb', null, '')").toString(), "object");
    ASSERT_TRUE(shell_test::run_until([] { return shown_page_dialog() != nullptr; }, 15s));
    frame()->SetLoggedIn(false);
    EXPECT_TRUE(shell_test::run_until([] { return shown_page_dialog() == nullptr; }, 5s));
}

}  // namespace
}  // namespace page_test
