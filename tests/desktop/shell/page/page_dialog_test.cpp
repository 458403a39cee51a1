// The dialogs of window.external. The modal one: its page gets the opener's argument, and the opener
// gets what the page left in window.returnValue, however the dialog was closed. The modeless one: the
// opener goes on beside it and the two reach each other through their windows. Both are the main
// window's own: a window manager keeps them above it.

#include "page_fixture.h"

#include "desktop/browsers_dialogs/chromeBrowser/ChromeBrowserView.h"
#include "desktop/browsers_dialogs/chromeBrowser/PageDialog.h"
#include "desktop/shell/frame/MainFrameMessages.h"
#include "platform/qt/window_message.h"

#include <QApplication>
#include <QJsonDocument>
#include <QPointer>

namespace page_test {
namespace {

struct dialog_case {
    const char* name;
    const char* language;
    const char* in_dialog;  // what the dialog's page does once it shows
    bool agent_closes;
    const char* result;  // the opener's result as JSON
};

TEST_F(pages, a_modal_dialog_hands_its_return_value_to_the_opener)
{
    const std::vector<dialog_case> cases = {
        {"page_sets_and_closes", ResourceLoader::kEnglishPackage,
         "window.returnValue = {order: 7, who: window.dialogArguments.agent}; window.close()", false,
         R"({"order":7,"who":"8001"})"},
        {"agent_closes_after_the_page_set_it", ResourceLoader::kChinesePackage, "window.returnValue = 'ok'", true, R"("ok")"},
        {"agent_closes_an_empty_dialog", ResourceLoader::kEnglishPackage, "1", true, "null"},
    };
    PageView* view = open(site->base());
    frame()->show();
    for (const dialog_case& c : cases) {
        use_language(c.language);
        QString seen;  // the dialog page's argument and address
        bool acted = false, owned = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<PageDialog*>(QApplication::activeModalWidget());
            if (!dialog || acted || dialog->View()->Title() != "Main page") return;
            acted = true;
            owned = dialog->windowHandle()->transientParent() == frame()->windowHandle();
            PageView* page = dialog->View();
            seen = js(page, "JSON.stringify(window.dialogArguments) + ' ' + location.search").toString();
            spin(500ms);  // the engine paints the loaded page a moment later
            screenshot(*dialog, std::string("page_modal_dialog_") + (c.language == ResourceLoader::kEnglishPackage ? "en" : "cn"));
            js(page, c.in_dialog);
            if (c.agent_closes) dialog->reject();
        });
        poll.start(50);
        const QVariant result = js(view, "JSON.stringify(window.external.showModalDialog("
                                         "'?actiontype=MainWeb', {agent: '8001'}, 'dialogWidth:520px;dialogHeight:360px'))");
        EXPECT_TRUE(acted) << c.name;
        EXPECT_TRUE(owned) << c.name;
        EXPECT_EQ(result.toString().toStdString(), c.result) << c.name;
        EXPECT_EQ(seen.toStdString(), R"({"agent":"8001"} ?actiontype=MainWeb)") << c.name;
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << c.name;
    }
    use_language(ResourceLoader::kEnglishPackage);
}

TEST_F(pages, a_modal_dialog_takes_only_web_addresses_and_its_size_from_the_options)
{
    PageView* view = open(site->base());
    for (const char* url : {"javascript:alert(1)", "file:///etc/passwd", "http://[bad"}) {
        EXPECT_EQ(js(view, QString("String(window.external.showModalDialog('%1', null, ''))").arg(url)).toString(), "null") << url;
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << url;
    }
    // Another site's page that knows how the request travels gets no dialog.
    PageView* other = open(other_origin());
    const QString request = QString("var r = new XMLHttpRequest(); r.open('GET', '%1:modal?' + encodeURIComponent("
                                    "JSON.stringify(['%2', null, ''])), false); r.send(); r.responseText")
                                .arg(kDialogScheme, QString::fromStdString(site->base()));
    EXPECT_EQ(js(other, request).toString(), "[null]");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    const std::vector<std::pair<const char*, QSize>> sizes = {
        {"dialogWidth:400px;dialogHeight:300px", {400, 300}}, {"DIALOGHEIGHT: 200; dialogwidth=350", {350, 200}},
        {"", {PageDialog::kWidth, PageDialog::kHeight}}, {"dialogWidth:40em", {PageDialog::kWidth, PageDialog::kHeight}}};
    for (const auto& [options, size] : sizes) EXPECT_EQ(PageDialog::SizeOf(options), size) << options;
}

// The modeless dialogs shown now.
std::vector<PageDialog*> modeless_dialogs()
{
    std::vector<PageDialog*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<PageDialog*>(w); d && d->isVisible() && !d->isModal()) out.push_back(d);
    return out;
}

struct modeless : pages {
    // The page opens a dialog of its main page and gets its window; the dialog once its page shows.
    PageDialog* open_dialog(PageView* opener)
    {
        EXPECT_EQ(js(opener, "window.tool = window.external.showModelessDialog('?actiontype=MainWeb', {agent: '8001'},"
                             " 'dialogWidth:420px;dialogHeight:300px'); typeof window.tool")
                      .toString(),
                  "object");
        PageDialog* dialog = nullptr;
        EXPECT_TRUE(shell_test::run_until([&] {
            const auto shown = modeless_dialogs();
            dialog = shown.empty() ? nullptr : shown.back();
            return dialog && dialog->View()->Title() == "Main page";
        }, 15s));
        return dialog;
    }
};

TEST_F(modeless, the_page_goes_on_beside_its_dialog_and_reaches_it_through_its_window)
{
    frame()->show();
    PageView* view = open(site->base());
    PageDialog* dialog = open_dialog(view);
    ASSERT_NE(dialog, nullptr);
    PageView* page = dialog->View();
    EXPECT_EQ(dialog->size(), QSize(420, 300));
    EXPECT_EQ(dialog->windowHandle()->transientParent(), frame()->windowHandle());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(frame()->Views().size(), 1u) << "a dialog, not a tab";
    EXPECT_EQ(js(page, "JSON.stringify(window.dialogArguments) + ' ' + location.search").toString(),
              R"({"agent":"8001"} ?actiontype=MainWeb)");
    // The opener writes into the dialog and reads back; the dialog reaches its opener.
    js(view, "window.tool.document.body.setAttribute('data-note', 'from the opener'); window.tool.count = 41");
    EXPECT_EQ(js(page, "document.body.getAttribute('data-note') + ' ' + (window.count + 1)").toString(), "from the opener 42");
    js(page, "window.opener.answer = 'from the dialog'");
    EXPECT_EQ(js(view, "window.answer + ' ' + window.tool.document.body.getAttribute('data-note')").toString(),
              "from the dialog from the opener");
    // Both pages keep the desktop's interfaces.
    frame()->SetAgentState(2);
    EXPECT_EQ(js(view, "window.external.WebGetState('')").toInt(), 2);
    EXPECT_EQ(js(page, "window.external.WebGetState('')").toInt(), 2);
    spin(500ms);  // the engine paints the loaded page a moment later
    screenshot(*dialog, "page_modeless_dialog");
    // The opener closes it through its window.
    QPointer<PageDialog> watched(dialog);
    js(view, "window.tool.close()");
    EXPECT_TRUE(shell_test::run_until([&] { return !watched || !watched->isVisible(); }, 5s));
}

TEST_F(modeless, closing_the_openers_tab_or_the_window_closes_the_dialog)
{
    open(site->base());
    PageView* opener = open(site->base());  // a second tab, which closing the others closes
    QPointer<PageDialog> first(open_dialog(opener));
    ASSERT_TRUE(first);
    frame()->SelectTab(0);
    platform::send_message(frame(), frame_msg::WM_COMMAND, CMainFrame::kCmdCloseOthers);
    EXPECT_TRUE(shell_test::run_until([&] { return !first; }, 5s));
    QPointer<PageDialog> second(open_dialog(frame()->Views().front()));
    ASSERT_TRUE(second);
    dlg.reset();
    EXPECT_FALSE(second);
}

TEST_F(modeless, only_web_addresses_of_a_business_page_open_one)
{
    PageView* view = open(site->base());
    for (const char* url : {"javascript:alert(1)", "file:///etc/passwd", "http://[bad"}) {
        EXPECT_EQ(js(view, QString("String(window.external.showModelessDialog('%1', null, ''))").arg(url)).toString(), "null")
            << url;
    }
    // Another site's page that knows how the request travels gets no dialog: its window is a tab's.
    PageView* other = open(other_origin());
    const size_t tabs = frame()->Views().size();
    js(other, QString("window.prompt('\\u0001orvantel-page-call\\u0001' + JSON.stringify({api: 'dialog', name: "
                      "'showModelessDialog', args: ['%1', null, '']}), ''); window.open('%1'); 1")
                  .arg(QString::fromStdString(site->base())));
    EXPECT_TRUE(shell_test::run_until([&] { return frame()->Views().size() == tabs + 1; }, 5s));
    spin(300ms);
    EXPECT_TRUE(modeless_dialogs().empty());
}

}  // namespace
}  // namespace page_test
