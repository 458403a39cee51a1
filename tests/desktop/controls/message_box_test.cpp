/*
 * Checks the message box: the answer each key gives, the line breaks in its texts, and the place
 * of its buttons with and without Cancel. Captions come from one text source shared by the whole
 * program, so a test that installs its own puts nullptr back at the end. The layout test depends
 * on this, as it expects the not-found text on OK.
 */
#include "desktop/controls/CMyMsgBoxDlg.h"
#include "desktop/controls/CXPButton.h"
#include "desktop/controls/DesktopTexts.h"
#include "kit_support.h"

#include <QLabel>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Presses the key in the modal box once it is up, after a screenshot of it.
void answer_with(Qt::Key key, const std::string& screenshot)
{
    // Has to be queued before the box opens, since ShowMyMsgBox returns only once the box is
    // answered; the box's own event loop then runs it. The captures are copies because this
    // function has returned by that time.
    QTimer::singleShot(0, [key, screenshot] {
        QWidget* box = QApplication::activeModalWidget();
        if (box == nullptr) return;
        kit_test::shot(*box, screenshot);
        QTest::keyClick(box, key);
    });
}

}  // namespace

TEST(MessageBox, AnswersByKey)
{
    kit_test::app();
    SetDesktopTextSource([](const std::string& section, const std::string& key) {
        if (section == "PUBLIC" && key == "IDOK") return std::string("OK");
        if (section == "PUBLIC" && key == "IDCANCEL") return std::string("取消");
        return std::string(kTextNotFound);
    });
    struct row {
        int with_cancel;
        Qt::Key key;
        int answer;
    };
    // Enter answers 1 and Escape 2 in both forms, so a caller can get 2 even from a box with no
    // Cancel button.
    for (const row& r : {row{0, Qt::Key_Return, 1}, row{0, Qt::Key_Escape, 2}, row{1, Qt::Key_Return, 1},
                         row{1, Qt::Key_Escape, 2}}) {
        answer_with(r.key, "message_box_" + std::to_string(r.with_cancel));
        EXPECT_EQ(ShowMyMsgBox("提示", "A long message that wraps over more than one line of the box", r.with_cancel),
                  r.answer);
    }
    SetDesktopTextSource(nullptr);
}

// A package writes a line break as backslash-n: every text shown breaks its line there.
TEST(MessageBox, ALanguageTextsWrittenLineBreakBreaksTheLine)
{
    kit_test::app();
    // Hands back the key as the text, so each test string passes straight through the lookup. In
    // the source "\\n" is two characters, a backslash and an n, as in a package.
    SetDesktopTextSource([](const std::string&, const std::string& key) { return key; });
    EXPECT_EQ(GetDesktopString("S", "leave?\\nCalls end.\\n"), "leave?\nCalls end.\n");
    CMyMsgBoxDlg box("Exit", GetDesktopString("CMainFrame", "Do you want to leave?\\nCalls in progress will end."), 1);
    EXPECT_EQ(box.findChild<QLabel*>("528")->text(), "Do you want to leave?\nCalls in progress will end.");
    SetDesktopTextSource(nullptr);
}

TEST(MessageBox, LayoutAndCaptions)
{
    kit_test::app();
    CMyMsgBoxDlg alone("Title", "Text", 0);
    alone.show();
    EXPECT_EQ(alone.size(), QSize(DluX(187), DluY(94)));
    EXPECT_TRUE(alone.CancelButton()->isHidden());
    EXPECT_EQ(alone.OkButton()->x(), (alone.width() - alone.OkButton()->width()) / 2);
    EXPECT_EQ(alone.OkButton()->text().toStdString(), kTextNotFound);  // no language package yet
    EXPECT_EQ(alone.findChild<QLabel*>("529")->text(), "Title");
    EXPECT_EQ(alone.findChild<QLabel*>("528")->text(), "Text");
    EXPECT_EQ(kit_test::rgb_at(kit_test::shot(alone, "message_box_alone"), 5, 80), 0xF1F1F1u);

    CMyMsgBoxDlg both("", "", 1);
    both.show();
    EXPECT_FALSE(both.CancelButton()->isHidden());
    // With Cancel shown, OK gives up the centre: the two start at 21 and 108 of the box's 187
    // units of width.
    EXPECT_EQ(both.OkButton()->x(), DluX(21));
    EXPECT_EQ(both.CancelButton()->x(), DluX(108));
    EXPECT_NE(both.findChild<CXPButton*>("2"), nullptr);
}
