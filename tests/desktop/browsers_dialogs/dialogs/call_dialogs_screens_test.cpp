// Every call dialog in both languages: a screenshot of each under the build folder, and no blank
// button, no text cut by its control, no control outside its window.

#include "dialogs_fixture.h"

#include "desktop/browsers_dialogs/dialogs/COutDialAgentDlg.h"
#include "desktop/browsers_dialogs/dialogs/CConvertVoiceTextDlg.h"
#include "desktop/browsers_dialogs/dialogs/CGatewaySettingsDlg.h"
#include "desktop/browsers_dialogs/dialogs/CPhoneKeyBoardDlg.h"
#include "desktop/browsers_dialogs/dialogs/CPhoneNumHistoryDlg.h"
#include "desktop/browsers_dialogs/dialogs/CSendSMSDlg.h"
#include "desktop/browsers_dialogs/dialogs/CSvrmsgShowDlg.h"
#include "desktop/browsers_dialogs/dialogs/CTextParlone.h"
#include "desktop/browsers_dialogs/dialogs/CTransferToIVRDlg.h"
#include "desktop/controls/CXPBitmapButton.h"
#include "desktop/foundation/ConfigFile.h"
#include "platform/test_support.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>

#include <memory>

using namespace dialogs_test;

namespace {

// Builds the call dialogs with sample data and passes each to check, which shows it, lets Qt
// handle the pending events, saves a screenshot and then measures the controls. The fixture's
// parameter is a language package, loaded before any dialog is built, so each test runs once in
// English and once in Chinese. The data is chosen to fill the windows: open groups, long lists,
// markup and refusals. A last test looks up the images in the package without opening a dialog.
// Class and object name identify a control in a failure message.
std::string name_of(const QWidget* w) { return (w->metaObject()->className() + std::string(" ") + w->objectName().toStdString()); }

// What a reviewer looks for on the screenshot.
void expect_complete(QWidget& dialog)
{
    const QRect inside = dialog.rect();
    for (QWidget* w : dialog.findChildren<QWidget*>()) {
        // The search returns nested widgets too, but a geometry is relative to the widget's own
        // parent, so only direct children can be compared with the dialog's rectangle. Hidden ones
        // are left out because they may rightly be blank.
        if (w->isHidden() || w->parentWidget() != &dialog) continue;
        SCOPED_TRACE(name_of(w));
        EXPECT_TRUE(inside.contains(w->geometry())) << "outside its window";
        if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            auto* image = qobject_cast<CXPBitmapButton*>(w);
            // A button without a caption passes only if it currently has an image to show.
            const bool pictured = image != nullptr && !image->CurrentImage().isNull();
            EXPECT_TRUE(pictured || !button->text().isEmpty()) << "blank button";
            QString caption = button->text();
            // The ampersand marks the shortcut key and is not drawn as such, so it must not count
            // towards the width.
            caption.remove('&');
            // Check boxes and radio buttons need room for their indicator, which the size hint
            // includes. For other buttons the drawn text plus 4 pixels has to fit: a caption of 60
            // pixels needs a width of 64.
            const int needed = qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)
                                   ? button->sizeHint().width()
                                   : button->fontMetrics().horizontalAdvance(caption) + 4;
            EXPECT_LE(needed, w->width()) << "cut caption " << caption.toStdString();
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            // A wrapping label grows downwards, so its height is worked out for the width it
            // really has; only a label that does not wrap can also be cut at the side.
            const int height = label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
            EXPECT_LE(height, label->height()) << "cut text " << label->text().toStdString();
            if (!label->wordWrap()) {
                EXPECT_LE(label->sizeHint().width(), label->width()) << label->text().toStdString();
            }
        }
    }
}

// The order matters: events are processed after show so that the layout and painting they cause
// are done before the screenshot and the measuring.
void check(QWidget& dialog, const std::string& name, const std::string& language)
{
    dialog.show();
    QApplication::processEvents();
    screenshot(dialog, name + "_" + language);
    expect_complete(dialog);
}

}  // namespace

class CallDialogScreens : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override { use_language(GetParam()); }
    // The parameter is a C string, so one side is made a std::string to compare the texts and not
    // the pointers. The result ends the screenshot's name and selects the expected headings.
    std::string language() const { return GetParam() == std::string(ResourceLoader::kChinesePackage) ? "zh" : "en"; }
    recording_panel panel;
};

// Each dialog lives in its own block and is destroyed before the next one is built.
TEST_P(CallDialogScreens, EveryDialogComplete)
{
    {
        COutDialAgentDlg chooser(box_log().function());
        chooser.OnCopyData({1, "", "Sales,1001(李明),1002(Wang),1003(Zhao),1004|ServiceDesk/8001,2001(Long name here),2002"});
        // Groups arrive collapsed; opening the first one brings its agents into the picture.
        chooser.ToggleGroup(chooser.Items()[0]);
        check(chooser, "COutDialAgentDlg", language());
    }
    {
        // More agents than fit: the skinned bar's thumb stands for the part shown.
        COutDialAgentDlg chooser(box_log().function());
        std::string list = "Sales";
        for (int i = 0; i < 90; ++i) list += "," + std::to_string(1000 + i);
        chooser.OnCopyData({1, "", list});
        chooser.ToggleGroup(chooser.Items()[0]);
        // Moves the list off its top, so that the picture does not show the thumb at its starting
        // point.
        for (int i = 0; i < 3; ++i) chooser.LineDown();
        check(chooser, "COutDialAgentDlg_scrolled", language());
    }
    {
        QLineEdit number;
        CPhoneKeyBoardDlg pad(panel, number);
        check(pad, "CPhoneKeyBoardDlg", language());
    }
    {
        test_support::temp_dir dir;
        CConfigFile history;
        history.path = dir.path() + "/" + kHistoryFileName;
        history.phoneNumHistory = {"13800000001", "01088886666"};
        // The file is written before the dialog is built from it, so these two numbers appear as
        // entries of an earlier start, beside the one added below.
        history.SavePhoneNumHistory();
        QLineEdit number;
        CPhoneNumHistoryDlg list(history, number);
        list.AddNumber("4000000000");
        check(list, "CPhoneNumHistoryDlg", language());
    }
    {
        // Languages stand before "#.#" and business types after it, each entry as number, comma
        // and name, parted by semicolons.
        panel.ivr_params = "1,中文;2,English#.#10,查询;11,投诉";
        CTransferToIVRDlg ivr(panel);
        check(ivr, "CTransferToIVRDlg", language());
        // Without a value the panel refuses the lists, and the next dialog shows its refusal text.
        panel.ivr_params.reset();
        CTransferToIVRDlg refused(panel);
        check(refused, "CTransferToIVRDlg_refused", language());
    }
    {
        CGatewaySettingsDlg gateway(panel);
        gateway.LoadTrunks(R"({"trunks":[{"callerNumbers":"01088886666;01088887777;4000000000","callerNumbersActive":"4000000000"}]})");
        check(gateway, "CGatewaySettingsDlg", language());
    }
    {
        CSendSMSDlg sms(panel, box_log().function());
        sms.Numbers()->setText("13800000001,13800000002");
        sms.Message()->setPlainText("您的订单已发货。Your order has shipped.");
        check(sms, "CSendSMSDlg", language());
    }
    {
        CTextParlone chat;
        chat.AppendMessage("7002:", "<b>are you there?</b>", 0, 0, 0);
        chat.AppendMessage("7001:", "yes", 0, 0, 1);
        chat.AppendMessage("system:", "注意", 1, 0, 0);
        // The send button is enabled only while there is input, so this shows it in its active
        // state.
        chat.Input()->setPlainText("ok");
        check(chat, "CTextParlone", language());
    }
    {
        CSvrmsgShowDlg notice("login server", "The system will be maintained tonight from 22:00.", true);
        check(notice, "CSvrmsgShowDlg", language());
    }
    {
        CConvertVoiceTextDlg speech(panel);
        speech.AppendResult(R"({"role":"Customer","content":"我想查询订单"})");
        speech.AppendResult(R"({"role":"Agent","content":"好的，请稍等"})");
        speech.AppendResult(R"({"role":"Robot","content":"<i>note</i>"})");
        // The two speakers in the window's language; another role as the engine names it.
        const QString heads = speech.Transcript()->toPlainText();
        const bool english = language() == std::string("en");
        EXPECT_TRUE(heads.startsWith(english ? "[Customer]" : QString::fromUtf8("[外线]"))) << heads.toStdString();
        EXPECT_TRUE(heads.contains(english ? "[Agent]" : QString::fromUtf8("[座席]"))) << heads.toStdString();
        EXPECT_TRUE(heads.contains("[Robot]"));
        check(speech, "CConvertVoiceTextDlg", language());
    }
}

// Applies to every test of the suite, including the one defined below it, so both tests run in
// both languages.
INSTANTIATE_TEST_SUITE_P(BothLanguages, CallDialogScreens,
                         ::testing::Values(ResourceLoader::kEnglishPackage, ResourceLoader::kChinesePackage));

// Every image the call dialogs ask for is in the package, at the size its control takes.
TEST_P(CallDialogScreens, NamedImagesInThePackage)
{
    ResourceLoader& package = ResourceLoader::GetInstance();
    for (int id : {962, 963, 964, 965, 966, 967, 968, 969, 970, 971, 972, 973, 974, 975, 976, 977, 978, 979, 980, 981,
                   982, 983, 984, 985, 986, 987, 988, 989, 990, 991}) {
        const QImage* key = package.GetBitmap("CPhoneKeyBoardDlg", std::to_string(id) + ".bmp");
        // Fatal, because the next line reads the size through this pointer.
        ASSERT_NE(key, nullptr) << id;
        EXPECT_EQ(key->size(), QSize(CPhoneKeyBoardDlg::kKey, CPhoneKeyBoardDlg::kKey)) << id;
    }
    for (const char* name : {"缩小1.bmp", "缩小2.bmp", "缩小3.bmp", "拨号.bmp"}) {
        EXPECT_NE(package.GetBitmap("COutDialAgentDlg", name), nullptr) << name;
    }
}
