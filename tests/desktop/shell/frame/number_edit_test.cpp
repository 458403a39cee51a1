// The tool bar's number edit by keyboard: its hint is its own grey text, which Ctrl+Enter reaches as
// no number (a balloon, and the focus into the edit, which empties it and opens the history); leaving
// it empty puts the hint back; a long number is drawn smaller, never cut.

#include "frame_fixture.h"

#include "desktop/browsers_dialogs/dialogs/CPhoneNumHistoryDlg.h"
#include "desktop/controls/CPPToolTip.h"
#include "desktop/shell/frame/NumberEdit.h"

using namespace frame_test;

namespace {

const QColor kHintGrey(201, 201, 201);

}  // namespace

TEST_F(frame_window, CtrlEnterOnTheUntouchedNumberEditAsksForANumberThere)
{
    CMainFrame& f = *frame();
    auto* edit = static_cast<NumberEdit*>(f.Control(518));
    CPhoneNumHistoryDlg& history = *dlg->Dialogs()->NumberHistory();
    f.SetLoggedIn(true);
    dlg->Session().m_bLoggedOn = true;
    emit control().OnClientStateChange(1);
    f.show();
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    f.Control(398)->setFocus();  // the address edit
    EXPECT_EQ(edit->text(), "Number");
    EXPECT_EQ(edit->palette().color(QPalette::Text), kHintGrey);
    const int numbers = history.NumberCount();

    QTest::keyClick(&f, Qt::Key_Return, Qt::ControlModifier);
    settle();
    EXPECT_EQ(f.HtmlTip()->text().toStdString(), GetDesktopString("HelpTooltip", "HELP_TOOLTIP_INPUTRIGHTNUMBER"));
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_EQ(edit->text(), "");
    EXPECT_TRUE(history.isVisible());
    EXPECT_EQ(history.NumberCount(), numbers);  // the hint was not dialled, nor kept as a number

    // Typed digits are a number in the normal colour; leaving the edit empty brings the hint back.
    QTest::keyClicks(edit, "139");
    EXPECT_NE(edit->palette().color(QPalette::Text), kHintGrey);
    edit->clear();
    f.Control(398)->setFocus();
    EXPECT_EQ(edit->text(), "Number");
    EXPECT_TRUE(edit->ShowsPlaceholder());
}

TEST_F(frame_window, ALongNumberIsDrawnSmallerToFitTheEdit)
{
    auto* edit = static_cast<NumberEdit*>(frame()->Control(518));
    const auto fits = [edit] {
        return QFontMetrics(edit->font()).horizontalAdvance(edit->text()) <= edit->contentsRect().width() - 4;
    };
    edit->setText("13900001111");
    EXPECT_EQ(edit->font().pixelSize(), NumberEdit::kFontPixels);
    EXPECT_TRUE(fits());
    for (const char* number : {"139000000005", "008613900001111", "T12:008613900001111"}) {
        edit->setText(number);
        EXPECT_LT(edit->font().pixelSize(), NumberEdit::kFontPixels) << number;
        EXPECT_TRUE(fits()) << number;
    }
    edit->setText("1");
    EXPECT_EQ(edit->font().pixelSize(), NumberEdit::kFontPixels);
}

// The history drops down on a click into the edit, not when Tab passes it; it closes when the focus
// leaves the edit, and Escape closes it without reaching the window's own Escape (hang up).
TEST_F(frame_window, TheNumberHistoryOpensOnAClickAndClosesWithTheEditsFocus)
{
    CMainFrame& f = *frame();
    auto* edit = static_cast<NumberEdit*>(f.Control(518));
    QWidget* address = f.Control(398);
    CPhoneNumHistoryDlg& history = *dlg->Dialogs()->NumberHistory();
    f.show();
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    const auto focus = [&](QWidget* w, Qt::FocusReason reason) {
        w->setFocus(reason);
        settle();
    };

    focus(edit, Qt::TabFocusReason);
    EXPECT_EQ(edit->text(), "") << "ready for the number";
    EXPECT_FALSE(history.isVisible());
    focus(address, Qt::BacktabFocusReason);
    focus(edit, Qt::BacktabFocusReason);
    EXPECT_FALSE(history.isVisible());

    for (Qt::FocusReason away : {Qt::TabFocusReason, Qt::MouseFocusReason, Qt::ActiveWindowFocusReason}) {
        focus(address, Qt::TabFocusReason);
        focus(edit, Qt::MouseFocusReason);
        ASSERT_TRUE(history.isVisible());
        if (away == Qt::ActiveWindowFocusReason) {
            QFocusEvent out(QEvent::FocusOut, away);  // another window took the keys
            QApplication::sendEvent(edit, &out);
        } else {
            focus(address, away);
        }
        EXPECT_FALSE(history.isVisible()) << away;
    }

    focus(address, Qt::TabFocusReason);
    focus(edit, Qt::MouseFocusReason);
    ASSERT_TRUE(history.isVisible());
    commands.clear();
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_FALSE(history.isVisible());
    EXPECT_TRUE(commands.empty()) << "Escape only closed the list";
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_EQ(commands, std::vector<int>{485}) << "with the list shut, Escape is the window's again";
}
