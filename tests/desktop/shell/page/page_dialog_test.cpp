// The modal dialog of window.external.showModalDialog: its page gets the opener's argument, and the
// opener gets what the page left in window.returnValue, however the dialog was closed.

#include "page_fixture.h"

#include "desktop/browsers_dialogs/chromeBrowser/ChromeBrowserView.h"
#include "desktop/browsers_dialogs/chromeBrowser/PageDialog.h"

#include <QApplication>
#include <QJsonDocument>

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
        bool acted = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<PageDialog*>(QApplication::activeModalWidget());
            if (!dialog || acted || dialog->View()->Title() != "Main page") return;
            acted = true;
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

}  // namespace
}  // namespace page_test
