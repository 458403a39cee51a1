// Each call dialog driven as the agent drives it, with a control that records what the dialog asks of it.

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
#include "desktop/browsers_dialogs/dialogs/ChooserItem.h"
#include "desktop/controls/CShadeButtonST.h"
#include "desktop/controls/CSkinScrollBar.h"
#include "desktop/controls/CXPBitmapButton.h"
#include "desktop/controls/CXPButton.h"
#include "desktop/foundation/ConfigFile.h"
#include "desktop/foundation/IniFile.h"
#include "platform/test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>

#include <json/json.h>

using namespace dialogs_test;
using namespace std::chrono_literals;

namespace {

// Drives the call dialogs through their methods and through simulated clicks and keys, then
// compares what came out: the calls noted by recording_panel, the message boxes noted by box_log,
// and the state of the controls. A language package is loaded first in each test, because many
// expected texts come from it. The recorders keep adding up, so steps that expect exact contents
// clear them or use new ones. This log does the same for agentChosen; its connection holds a
// pointer to it, so it must stay in place while the dialog can emit.
struct chosen_log {
    std::vector<std::pair<int32_t, std::string>> records;
    void watch(COutDialAgentDlg& dlg)
    {
        QObject::connect(&dlg, &COutDialAgentDlg::agentChosen,
                         [this](const COPYDATA_AGENT_CHOSEN& r) { records.emplace_back(r.kind, r.DialText()); });
    }
};

// Asks for each row's own hidden flag rather than its visibility on screen, so the result does not
// depend on whether the dialog itself is shown.
std::vector<std::string> shown_texts(const COutDialAgentDlg& dlg, bool visible_only)
{
    std::vector<std::string> out;
    for (ChooserItem* item : dlg.Items()) {
        if (!visible_only || !item->isHidden()) out.push_back(item->ShownText());
    }
    return out;
}

// Searches by the text that would be dialled, not by the name shown: 1002 finds the row that reads
// Wang. A group without its own number is found by its name. The first match wins, and null means
// there is none.
ChooserItem* item_named(const COutDialAgentDlg& dlg, const std::string& dial)
{
    for (ChooserItem* item : dlg.Items()) {
        if (item->DialText() == dial) return item;
    }
    return nullptr;
}

// Aims at the icon's centre, because a click elsewhere in the row does not dial: it opens a group
// and does nothing on an agent.
void press_icon(ChooserItem* item) { QTest::mouseClick(item, Qt::LeftButton, {}, item->IconRect().center()); }

}  // namespace

TEST(COutDialAgentDlg, MergedGroupAndTheChosenAgent)
{
    use_language("resource_en.zip");
    // The chosen agent is in the group Sales. The record's kind is 2 when the department passed in
    // is that same group, and 4 when it is another one.
    for (const auto& [department, kind] : std::vector<std::pair<std::string, int32_t>>{{"Other", 4}, {"Sales", 2}}) {
        SCOPED_TRACE(department);
        box_log boxes;
        COutDialAgentDlg dlg(boxes.function());
        chosen_log chosen;
        chosen.watch(dlg);
        dlg.show();
        // The empty piece before the first bar is skipped, and the two Sales pieces become one
        // group with a single header and its agents in the order they came.
        dlg.OnCopyData({1, department, "|Sales,1001(Li),1002(Wang)|Sales,1003(Zhao)"});
        EXPECT_EQ(shown_texts(dlg, false), (std::vector<std::string>{"Sales", "Li", "Wang", "Zhao"}));
        // Collapsed at arrival: only the header shows; a press beside its icon opens it.
        EXPECT_EQ(shown_texts(dlg, true), (std::vector<std::string>{"Sales"}));
        // This point lies beside the header's icon, so the click opens the group instead of
        // choosing it.
        QTest::mouseClick(dlg.Items()[0], Qt::LeftButton, {}, QPoint(4, 12));
        EXPECT_EQ(shown_texts(dlg, true), (std::vector<std::string>{"Sales", "Li", "Wang", "Zhao"}));
        // A press on an agent beside its icon does nothing; on the icon it dials.
        QTest::mouseClick(item_named(dlg, "1002"), Qt::LeftButton, {}, QPoint(3, 3));
        EXPECT_TRUE(chosen.records.empty());
        press_icon(item_named(dlg, "1002"));
        // Fatal, because the next line reads the first record.
        ASSERT_EQ(chosen.records.size(), 1u);
        EXPECT_EQ(chosen.records[0], std::make_pair(kind, std::string("1002")));
        // Choosing an agent also closes the list, without any message box.
        EXPECT_TRUE(dlg.isHidden());
        EXPECT_TRUE(boxes.shown.empty());
    }
}

TEST(COutDialAgentDlg, GroupDialAndEmptyLists)
{
    use_language("resource_en.zip");
    box_log boxes;
    COutDialAgentDlg dlg(boxes.function());
    chosen_log chosen;
    chosen.watch(dlg);
    // The same distinction for a whole group: kind 1 when the department passed in is the group's
    // own number, kind 3 otherwise.
    for (const auto& [department, kind] : std::vector<std::pair<std::string, int32_t>>{{"", 3}, {"8001", 1}}) {
        // Shown again in each round, since a choice hides the dialog.
        dlg.show();
        // The part after the slash is the number to dial and the part before it is the name shown.
        dlg.OnCopyData({1, department, "ServiceDesk/8001,1001,1002"});
        ASSERT_EQ(dlg.Items()[0]->ShownText(), "ServiceDesk");  // a header has the row's width
        press_icon(dlg.Items()[0]);
        // The log runs over both rounds, so the newest record is the one to look at.
        EXPECT_EQ(chosen.records.back(), std::make_pair(kind, std::string("8001")));
    }
    // Only two fields: nothing built, the agent is told.
    dlg.OnCopyData({1, "", "|Sales,1001"});
    EXPECT_TRUE(dlg.Items().empty());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0], std::make_pair(std::string("Notice"), std::string("No agent is free at the moment.")));
    // An empty list clears the old items and says nothing.
    dlg.OnCopyData({1, "", "A,1,2"});
    EXPECT_EQ(dlg.OnCopyData({1, "", ""}), 1);
    EXPECT_TRUE(dlg.Items().empty());
    // Still the one box from the two-field list above: an empty list is no reason for a notice.
    EXPECT_EQ(boxes.shown.size(), 1u);
    // What the platform lists is shown as text, not markup, also in the tool tip.
    dlg.OnCopyData({1, "", "G,<b>7</b>(x),2"});
    // Row 0 is the header, so the agent is row 1. The name in brackets is not part of what is
    // dialled.
    EXPECT_EQ(dlg.Items()[1]->DialText(), "<b>7</b>");
    EXPECT_TRUE(dlg.Items()[1]->toolTip().contains("&lt;b&gt;7&lt;/b&gt;"));
    // A dial text is cut to 255 bytes in the record.
    EXPECT_EQ(COPYDATA_AGENT_CHOSEN::Make(4, std::string(300, '7')).DialText(), std::string(255, '7'));
    // Each character takes three bytes in UTF-8, 300 in all; 85 of them make exactly the 255 bytes
    // that fit.
    std::string chinese;
    for (int i = 0; i < 100; ++i) chinese += "号";
    EXPECT_EQ(COPYDATA_AGENT_CHOSEN::Make(4, chinese).DialText(), chinese.substr(0, 85 * 3));  // whole characters
}

TEST(COutDialAgentDlg, CollapseMovesTheNextGroupAndScrollingRevealsHiddenAgents)
{
    use_language("resource_en.zip");
    COutDialAgentDlg dlg(box_log().function());
    dlg.show();
    dlg.OnCopyData({1, "", "A,1,2,3|B,4,5"});
    ChooserItem* a = dlg.Items()[0];
    ChooserItem* b = item_named(dlg, "B");
    ASSERT_NE(b, nullptr);
    // With A collapsed, B sits directly under A's header. This position is what the second toggle
    // must bring back.
    const int collapsed_top = b->place.y();
    // The bottom of a QRect is its last row inside, so one is added to reach the first row below
    // it before the gap.
    EXPECT_EQ(collapsed_top, a->place.bottom() + 1 + COutDialAgentDlg::kGap);
    dlg.ToggleGroup(a);
    EXPECT_GT(b->place.y(), collapsed_top);
    // Opened, the group pushes B down to one gap below A's last agent.
    EXPECT_EQ(b->place.y(), item_named(dlg, "3")->place.bottom() + 1 + COutDialAgentDlg::kGap);
    dlg.ToggleGroup(a);
    EXPECT_EQ(b->place.y(), collapsed_top);

    // Sixty agents: those below the area hide, the range covers them plus 100, steps of 30.
    std::string list = "Many";
    for (int i = 0; i < 60; ++i) list += "," + std::to_string(1000 + i);
    dlg.OnCopyData({1, "", list});
    dlg.ToggleGroup(dlg.Items()[0]);
    ChooserItem* last = dlg.Items().back();
    EXPECT_TRUE(last->isHidden());
    const int area_bottom = dlg.ListArea().y() + dlg.ListArea().height();
    // The part of the last row that lies below the area, plus 100. If the row ended at 900 and the
    // area at 400, the maximum would be 600. It is read before any scrolling, because scrolling
    // moves the rows' places.
    EXPECT_EQ(dlg.ScrollMaximum(), last->place.y() + last->place.height() - area_bottom + 100);
    const int first_top = dlg.Items()[1]->place.y();
    // The skinned bar's arrows scroll, and the bar shows the position and range.
    CSkinScrollBar& bar = *dlg.ScrollBar();
    EXPECT_EQ(bar.width(), 13);  // one cell of its skin
    // Sends both halves of a click, so the bar is not left with a button held down. The x of 5
    // lies within its width of 13.
    const auto press = [&bar](int y) {
        QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(5, y));
        QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(5, y));
    };
    // Five pixels above the bar's lower end is its down arrow; five below the top, used further
    // on, is the up arrow.
    press(bar.height() - 5);
    EXPECT_EQ(dlg.ScrollPosition(), 30);
    // Scrolling moves the rows themselves: 30 down the range means 30 up for each place.
    EXPECT_EQ(dlg.Items()[1]->place.y(), first_top - 30);
    EXPECT_EQ(bar.GetScrollInfo().pos, 30);
    EXPECT_EQ(bar.GetScrollInfo().max, dlg.ScrollMaximum());
    EXPECT_EQ(bar.GetScrollInfo().page, COutDialAgentDlg::kScrollPage);
    press(5);
    EXPECT_EQ(dlg.ScrollPosition(), 0);
    EXPECT_EQ(dlg.Items()[1]->place.y(), first_top);
    // More steps than the list needs; the position must stop at the maximum instead of running
    // past it.
    for (int i = 0; i < 100; ++i) dlg.LineDown();
    EXPECT_EQ(dlg.ScrollPosition(), dlg.ScrollMaximum());
    // The row that was hidden below the area at the start must be within reach at the end of the
    // range.
    EXPECT_FALSE(last->isHidden());
    // Releasing the thumb sets the position outright, here from the end straight back to the top.
    dlg.ThumbReleased(0);
    EXPECT_EQ(dlg.Items()[1]->place.y(), first_top);
}

TEST(CPhoneKeyBoardDlg, KeysSendTonesAndEditTheNumber)
{
    use_language("resource_en.zip");
    recording_panel panel;
    QLineEdit number;
    // The field holds its prompt text, which must count as empty: the first key gives "5" and not
    // the prompt followed by a 5.
    number.setText(QString::fromStdString(GetDesktopString("PUBLIC", "EDIT_PHONE_NUMBER")));  // the prompt: no number
    CPhoneKeyBoardDlg pad(panel, number);
    std::vector<int> commands;
    QObject::connect(&pad, &CPhoneKeyBoardDlg::command, [&](int id) { commands.push_back(id); });
    // The tones recorded below are character codes: key 445 sends 53 for "5", 450 sends 42 for
    // "*", 452 sends 35 for "#" and 441 sends 49 for "1".
    pad.Key(445)->click();
    EXPECT_EQ(number.text(), "5");
    pad.Key(450)->click();
    pad.Key(452)->click();
    pad.Key(441)->click();
    EXPECT_EQ(number.text(), "5*#1");
    EXPECT_EQ(number.cursorPosition(), 4);
    // The plus of the number pad stands for "#", so it adds that character and sends tone 35.
    QTest::keyClick(&pad, Qt::Key_Plus, Qt::KeypadModifier);
    QTest::keyClick(&pad, Qt::Key_7, Qt::KeypadModifier);
    QTest::keyClick(&pad, Qt::Key_Asterisk, Qt::KeypadModifier);
    EXPECT_EQ(number.text(), "5*#1#7*");
    EXPECT_EQ(panel.calls, (std::vector<std::string>{"dtmf 53", "dtmf 42", "dtmf 35", "dtmf 49", "dtmf 35", "dtmf 55", "dtmf 42"}));
    // Key 747 takes off the last character and key 748 empties the field.
    pad.Key(747)->click();
    EXPECT_EQ(number.text(), "5*#1#7");
    pad.Key(748)->click();
    EXPECT_EQ(number.text(), "");
    // Clearing a field that is already empty must do no harm.
    pad.Key(748)->click();
    EXPECT_EQ(number.text(), "");
    // Key 746 does not act on the number; it emits command 337 for the dialog's owner to handle.
    pad.Key(746)->click();
    EXPECT_EQ(commands, std::vector<int>{337});
    EXPECT_EQ(panel.calls.size(), 7u);  // the editing keys send no tone
}

// What an agent types at the pad acts as its keys: tone and number for a dial key, Backspace as its
// key; keys held with Ctrl or Alt, letters and Enter are not the pad's.
TEST(CPhoneKeyBoardDlg, TypedKeysActAsItsKeys)
{
    use_language("resource_en.zip");
    struct typed {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* number;  // after the key
        const char* tone;    // "" for none
    };
    // The rows share one number field and build on each other, so each expected number includes
    // the keys before it and the order cannot be changed. Plus counts as "#" only from the number
    // pad; with Shift on the main keys it is ignored.
    const typed cases[] = {
        {Qt::Key_5, Qt::NoModifier, "5", "dtmf 53"},
        {Qt::Key_0, Qt::KeypadModifier, "50", "dtmf 48"},
        {Qt::Key_Asterisk, Qt::ShiftModifier, "50*", "dtmf 42"},
        {Qt::Key_NumberSign, Qt::ShiftModifier, "50*#", "dtmf 35"},
        {Qt::Key_Plus, Qt::KeypadModifier, "50*##", "dtmf 35"},
        {Qt::Key_Backspace, Qt::NoModifier, "50*#", ""},
        {Qt::Key_Plus, Qt::ShiftModifier, "50*#", ""},
        {Qt::Key_1, Qt::ControlModifier, "50*#", ""},
        {Qt::Key_2, Qt::AltModifier, "50*#", ""},
        {Qt::Key_A, Qt::NoModifier, "50*#", ""},
        {Qt::Key_Return, Qt::NoModifier, "50*#", ""},
    };
    recording_panel panel;
    QLineEdit number;
    CPhoneKeyBoardDlg pad(panel, number);
    for (const typed& t : cases) {
        // Only the tone of the current key is compared, while the number keeps growing.
        panel.calls.clear();
        QTest::keyClick(&pad, t.key, t.modifiers);
        EXPECT_EQ(number.text(), t.number) << QKeySequence(t.key | t.modifiers).toString().toStdString();
        // An empty tone text means that the key must make no call at all.
        EXPECT_EQ(panel.calls, *t.tone ? std::vector<std::string>{t.tone} : std::vector<std::string>{}) << t.number;
    }
}

// Escape hides the pad and the keys go back to the widget that had them when it opened.
TEST(CPhoneKeyBoardDlg, EscapeHidesItAndGivesTheKeysBack)
{
    use_language("resource_en.zip");
    recording_panel panel;
    QWidget window;
    QLineEdit number(&window);
    QLineEdit other(&window);
    other.move(0, 40);
    window.show();
    window.activateWindow();
    // Windows become active asynchronously; without this wait the focus set below might not count
    // yet when the pad opens.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // A widget other than the number field holds the focus, so getting it back proves that the pad
    // remembers the former holder and does not simply pick its number field.
    other.setFocus();
    CPhoneKeyBoardDlg pad(panel, number, &window);
    pad.show();
    pad.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&pad));
    QTest::keyClick(&pad, Qt::Key_5);
    EXPECT_EQ(number.text(), "5");
    QTest::keyClick(&pad, Qt::Key_Escape);
    EXPECT_FALSE(pad.isVisible());
    // Activation takes time here too, so this polls for up to five seconds instead of checking
    // once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isActiveWindow() && other.hasFocus(); }, 5000));
}

TEST(CPhoneNumHistoryDlg, TenNumbersInTheHistoryFile)
{
    use_language("resource_en.zip");
    test_support::temp_dir dir;
    CConfigFile history;
    history.path = dir.path() + "/" + kHistoryFileName;
    // Key 2 is empty on purpose: the dialog skips it and closes the gap, so 111 moves from key 3
    // to key 2 when the file is written back.
    test_support::write_file(history.path, "[PhoneNumHistory]\n1=222\n2=\n3=111\n");
    QLineEdit number;
    // Numbers of an earlier start carry the mark, and the file keeps it.
    CPhoneNumHistoryDlg dlg(history, number);
    ASSERT_EQ(dlg.NumberCount(), 2);
    EXPECT_EQ(dlg.NumberButton(0)->text(), "[>>]222");
    // Two number rows and the row with the clear button, plus 2 pixels.
    EXPECT_EQ(dlg.height(), 3 * CPhoneNumHistoryDlg::kRowHeight + 2);
    // A separate reader on the same file, so the checks see what was really written and not what
    // the dialog holds in memory.
    CIniFile ini(history.path);
    ASSERT_TRUE(ini.ReadFile());
    EXPECT_EQ(ini.GetValue("PhoneNumHistory", "2"), "[>>]111");
    dlg.show();
    // The handlers take control ids, not positions: the first number plus 1 is the second row.
    dlg.OnNumberClicked(CPhoneNumHistoryDlg::kFirstNumber + 1);
    // The mark is only for display and storage; the field gets the bare number.
    EXPECT_EQ(number.text(), "111");
    EXPECT_TRUE(dlg.isHidden());
    dlg.AddNumber("111");  // dialled again: no second entry
    EXPECT_EQ(dlg.NumberCount(), 2);
    // New numbers go to the front. The list becomes n9 down to n1, then 222 as the tenth, and 111
    // drops out. Had dialling 111 again moved it to the front, 222 would have been dropped
    // instead.
    for (int i = 1; i <= 9; ++i) dlg.AddNumber("n" + std::to_string(i));
    EXPECT_EQ(dlg.NumberCount(), 10);
    EXPECT_EQ(dlg.NumberButton(0)->text(), "n9");
    // Read again, because the dialog has rewritten the file since the last read.
    ASSERT_TRUE(ini.ReadFile());
    // The eleventh distinct number pushed the oldest out; key 10 holds the former ninth.
    EXPECT_EQ(ini.GetValue("PhoneNumHistory", "10"), "[>>]222");
    EXPECT_EQ(ini.GetValue("PhoneNumHistory", "9"), "n1");
    // Removes the tenth entry, which is 222.
    dlg.OnRemoveNumber(CPhoneNumHistoryDlg::kFirstNumber + 9);
    EXPECT_EQ(dlg.NumberCount(), 9);
    // The buttons' names follow their position, so the ninth is 21008 after the removal too.
    EXPECT_EQ(dlg.NumberButton(8)->objectName(), "21008");
    dlg.OnClearAll();
    EXPECT_EQ(dlg.NumberCount(), 0);
    // With no numbers left, only the row of the clear button remains.
    EXPECT_EQ(dlg.height(), CPhoneNumHistoryDlg::kRowHeight + 2);
    ASSERT_TRUE(ini.ReadFile());
    // Clearing empties the values but keeps all ten keys. The default "<missing>" in the next
    // check tells an empty key from an absent one.
    EXPECT_EQ(ini.KeyCount("PhoneNumHistory"), 10);
    EXPECT_EQ(ini.GetValue("PhoneNumHistory", "1", "<missing>"), "");
    EXPECT_EQ(dlg.ClearButton()->y(), 0);
}

TEST(CTransferToIVRDlg, ChoicesAndTheTransfer)
{
    use_language("resource_cn.zip");
    recording_panel panel;
    // The entry "3" has no name and "4,a,b" has one field too many; both are skipped, which leaves
    // two languages.
    panel.ivr_params = "1,中文;2,English;3;4,a,b#.#10,查询;11,投诉";
    CTransferToIVRDlg dlg(panel);
    ASSERT_EQ(dlg.Languages()->count(), 2);
    EXPECT_EQ(dlg.Languages()->currentText(), "中文");
    EXPECT_EQ(dlg.BusinessTypes()->itemText(1), "投诉");
    EXPECT_TRUE(dlg.Refusal()->isHidden());
    dlg.FreeTextEdit()->setPlainText("a;b");  // the label only asks not to use ";"
    dlg.OnOK();
    // The choices are read after the dialog has been accepted, as a caller would read them.
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.FreeText(), "a;b");
    EXPECT_EQ(dlg.Language(), "中文");
    EXPECT_EQ(dlg.BusinessType(), "查询");

    // The tool bar's command with the dialog: accepted as it came.
    QTimer::singleShot(0, [] {
        // TransferToIVR blocks in the open dialog, so the timer set before the call is what
        // accepts it from within. The visibility test passes over the first dialog, which still
        // exists but is hidden.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* open = qobject_cast<CTransferToIVRDlg*>(w); open && open->isVisible()) open->OnOK();
        }
    });
    panel.calls.clear();
    EXPECT_TRUE(TransferToIVR(panel, true, nullptr));
    // Without the dialog the transfer goes out at once, with language and business type left
    // empty.
    EXPECT_TRUE(TransferToIVR(panel, false, nullptr));
    EXPECT_TRUE(SecondVerification(panel));
    // The last field is 1 only for the second verification and 0 for both transfers.
    EXPECT_EQ(panel.calls, (std::vector<std::string>{"ivr  1 中文 查询 0", "ivr  1   0", "ivr  1   1"}));

    // No lists: both empty, and a control that refuses the lists says so in the dialog.
    for (const std::optional<std::string>& params : {std::optional<std::string>(""), std::optional<std::string>()}) {
        // An empty text is an answer without lists, while no value at all is a refusal; only the
        // second shows the refusal text. Accepting must work in both cases and give empty choices.
        panel.ivr_params = params;
        CTransferToIVRDlg empty(panel);
        EXPECT_EQ(empty.Languages()->count(), 0);
        EXPECT_EQ(empty.BusinessTypes()->count(), 0);
        EXPECT_EQ(empty.Refusal()->isHidden(), params.has_value());
        empty.OnOK();
        EXPECT_EQ(empty.Language(), "");
        EXPECT_EQ(empty.BusinessType(), "");
    }
}

TEST(CGatewaySettingsDlg, TrunksInChoiceOut)
{
    use_language("resource_en.zip");
    recording_panel panel;
    CGatewaySettingsDlg dlg(panel);
    bool main_visible = false;
    // The dialog asks through this function at each load, so changing the variable later is enough
    // to switch the tip on.
    dlg.SetMainWindowVisible([&] { return main_visible; });
    std::vector<std::string> tips;
    QObject::connect(&dlg, &CGatewaySettingsDlg::trunksChangedTip, [&](const std::string& t) { tips.push_back(t); });
    // 456 belongs to both trunks but is active only in the second; it must appear once, as chosen.
    // 10123 ends in 123, which would expose a comparison by part of the text.
    const std::string trunks = R"({"modified":"1","trunks":[{"callerNumbers":"10123;456","callerNumbersActive":""},)"
                               R"({"callerNumbers":"123;456","callerNumbersActive":"456"}]})";
    dlg.LoadTrunks(trunks);
    EXPECT_TRUE(tips.empty());  // the main window is hidden
    ASSERT_EQ(dlg.Offered()->count(), 2);  // 456 once, chosen
    ASSERT_EQ(dlg.Chosen()->count(), 1);
    EXPECT_EQ(dlg.Chosen()->item(0)->text(), "456");
    // The offered list is 10123, 123, so index 1 is 123.
    dlg.Offered()->item(1)->setSelected(true);  // 123
    dlg.MoveToChosen();
    // Moved numbers go to the end, so 456 is still first in the chosen list; sending it back
    // leaves 123 alone.
    dlg.Chosen()->item(0)->setSelected(true);
    dlg.MoveToOffered();
    EXPECT_EQ(dlg.Chosen()->item(0)->text(), "123");
    dlg.show();
    dlg.SaveTrunks(true);
    EXPECT_TRUE(dlg.isHidden());
    ASSERT_EQ(panel.calls.size(), 1u);
    const std::string prefix = "cmd UpdateTrunksFromGui ";
    // Fatal, because the rest of the call after this prefix is parsed as JSON.
    ASSERT_EQ(panel.calls[0].compare(0, prefix.size(), prefix), 0);
    Json::Value sent;
    ASSERT_TRUE(Json::Reader().parse(panel.calls[0].substr(prefix.size()), sent));
    EXPECT_EQ(sent["save"].asString(), "1");
    // Each trunk gets only those chosen numbers that it owns as whole entries, so the choice 123
    // makes the second trunk active and leaves the first one empty.
    EXPECT_EQ(sent["trunks"][0]["callerNumbersActive"].asString(), "");  // 10123 is not 123
    EXPECT_EQ(sent["trunks"][1]["callerNumbersActive"].asString(), "123");

    main_visible = true;
    // The data still names 456 as active, yet the agent's own choice wins over it. The total of
    // three is 10123, 123 and 456, each once.
    dlg.LoadTrunks(trunks);  // loaded again: nothing twice, 123 stays chosen
    EXPECT_EQ(dlg.Offered()->count() + dlg.Chosen()->count(), 3);
    // Exactly one tip: the first load gave none, since the main window was hidden then.
    ASSERT_EQ(tips.size(), 1u);
    EXPECT_NE(tips[0].find("The caller numbers have changed"), std::string::npos);

    // Too big or unreadable: the lists keep what they had and nothing goes out.
    for (const char* bad : {"TooBigData", "{"}) {
        panel.calls.clear();
        dlg.LoadTrunks(bad);
        EXPECT_EQ(dlg.Offered()->count() + dlg.Chosen()->count(), 3);
        // After a load that failed, saving sends nothing, although the lists still show the
        // earlier numbers.
        dlg.SaveTrunks(false);
        EXPECT_TRUE(panel.calls.empty());
    }
}

TEST(CSendSMSDlg, ChecksTheSendAndItsAnswer)
{
    use_language("resource_en.zip");
    recording_panel panel;
    box_log boxes;
    CSendSMSDlg dlg(panel, boxes.function());
    // Clears the recorded boxes first, so that index 0 is the box of the latest send.
    const auto send = [&](const QString& numbers, const QString& text) {
        boxes.shown.clear();
        dlg.Numbers()->setText(numbers);
        dlg.Message()->setPlainText(text);
        dlg.OnSend();
    };
    send("", "hi");
    EXPECT_EQ(boxes.shown.at(0).second, "Please enter the message.");
    // The bar is what the dialog itself puts between numbers for the control, so one typed by the
    // agent is refused.
    send("13800000001|2", "hi");
    EXPECT_EQ(boxes.shown.at(0), std::make_pair(std::string("Error"), std::string("The number is not valid.")));
    send("1", QString(200, QChar(0x77ED)));  // 200 Chinese characters: 400 bytes
    EXPECT_EQ(boxes.shown.at(0).second, "The message is too long.");
    // None of the refused inputs above may have reached the control.
    EXPECT_TRUE(panel.calls.empty());

    // The full-width comma parts numbers too and goes out as a bar.
    send("13800000001，13800000002", "短信");
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(panel.calls, std::vector<std::string>{"sms 13800000001|13800000002 短信"});
    // The button stays off until a result arrives or the wait runs out, so the same message cannot
    // be sent twice meanwhile.
    EXPECT_FALSE(dlg.SendButton()->isEnabled());
    EXPECT_EQ(dlg.Numbers()->text(), "13800000001，13800000002");  // the edits keep their texts
    dlg.OnSendResult(true);
    EXPECT_TRUE(dlg.SendButton()->isEnabled());
    EXPECT_EQ(boxes.shown.at(0).second, "The message was sent.");

    // No answer at all: the button comes back after the wait, and the agent is told.
    dlg.SetResultWait(50ms);
    send("1", "x");
    EXPECT_FALSE(dlg.SendButton()->isEnabled());
    EXPECT_TRUE(QTest::qWaitFor([&] { return dlg.SendButton()->isEnabled(); }, 2000));
    EXPECT_EQ(boxes.shown.at(0).second, "No answer came for the text message; it may not have been sent.");

    // A late failure notice after that still tells the agent; a failure list arrives while hidden.
    boxes.shown.clear();
    dlg.OnSendResult(false);
    EXPECT_EQ(boxes.shown.at(0).second, "The message could not be sent.");
    dlg.hide();
    dlg.OnFailedNumbers("13800000002");
    // Index 1, because the failure notice just before it is box 0; the list of numbers gets its
    // own box even though the dialog is hidden.
    const std::string& failed = boxes.shown.at(1).second;
    // The text starts with nine characters that differ from run to run. Only their number is
    // checked here, through the total size, and the next line compares the rest.
    EXPECT_EQ(failed.size(), 9 + std::string("The message could not be sent.\nNot sent to these numbers::13800000002").size());
    EXPECT_EQ(failed.substr(9), "The message could not be sent.\nNot sent to these numbers::13800000002");

    // A control that cannot send text messages: refused at once, the button stays.
    panel.sms_served = false;
    send("1", "x");
    EXPECT_EQ(boxes.shown.at(0).second, "Text messages cannot be sent: the agent service does not offer them.");
    EXPECT_TRUE(dlg.SendButton()->isEnabled());
}

TEST(CTextParlone, HistoryLinesAndTheSend)
{
    use_language("resource_en.zip");
    recording_panel panel;
    CTextParlone chat;
    // With 0 as third argument the sender stands on a line of its own above the text; with 1, as
    // in the next message, both share one line.
    chat.AppendMessage("Li:", "<b>hello</b>", 0, 0, 0);  // hidden: still added, shown as text
    EXPECT_EQ(chat.History()->toPlainText(), "Li:\n<b>hello</b>\n");
    chat.AppendMessage("Wang:", "hi", 1, 0, 0);
    EXPECT_EQ(chat.History()->toPlainText(), "Li:\n<b>hello</b>\n\nWang:hi\n");
    const auto colour_at = [&](int position) {
        QTextCursor c(chat.History()->document());
        // A cursor reports the format of the character before it, so one is added to look at the
        // character at the given position.
        c.setPosition(position + 1);
        return c.charFormat().foreground().color();
    };
    EXPECT_EQ(colour_at(0), QColor(0, 0, 255));
    EXPECT_EQ(colour_at(4), QColor(Qt::black));
    // The first message takes 4 characters for the sender's line and 12 for the text, followed by
    // two line breaks, so position 18 is the W of Wang.
    EXPECT_EQ(colour_at(18), QColor(245, 0, 0));

    EXPECT_FALSE(chat.SendButton()->isEnabled());
    chat.Input()->setPlainText("ok");
    EXPECT_TRUE(chat.SendButton()->isEnabled());
    int sends = 0;
    // The window only signals that the agent wants to send; the sending is done by whoever is
    // connected, here through SendTextChat.
    QObject::connect(&chat, &CTextParlone::sendTextChat, [&] {
        ++sends;
        SendTextChat(chat, panel, "Me");
    });
    chat.SendButton()->click();
    EXPECT_EQ(sends, 1);
    EXPECT_EQ(panel.calls, std::vector<std::string>{"chat ok"});
    EXPECT_TRUE(chat.History()->toPlainText().endsWith("\nMe:ok\n"));
    // A send that worked empties the input, and that in turn disables the button.
    EXPECT_EQ(chat.Input()->toPlainText(), "");
    EXPECT_FALSE(chat.SendButton()->isEnabled());
    // Ctrl+Enter makes a new line; Enter sends; Enter on nothing sends nothing.
    chat.Input()->setPlainText("a");
    QTest::keyClick(chat.Input(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(chat.Input()->toPlainText(), "a\n");
    // The input is "a" with a line break, but the break at the end is trimmed before the send.
    QTest::keyClick(chat.Input(), Qt::Key_Return);
    EXPECT_EQ(panel.calls.back(), "chat a");
    // The input is empty after the last send, so this key must not raise the count above 2.
    QTest::keyClick(chat.Input(), Qt::Key_Return);
    EXPECT_EQ(sends, 2);
}

// What the send makes of the input, and what it refuses: 900 bytes of the platform's code page or
// more (where a Chinese character takes two), and a send the control cannot make.
TEST(CTextParlone, TheSendTrimsAndRefusesWhatCannotGo)
{
    use_language("resource_en.zip");
    struct refusing_panel : recording_panel {
        bool ActionSendChat(const std::string&) override { return false; }
    };
    // The limit is counted in bytes: 449 Chinese characters and an x make 2 × 449 + 1 = 899 and
    // pass, while 450 make 900 and are refused. In the second row the outer blanks go and a space
    // follows the inner line break.
    const struct {
        QString input;
        const char* sent;  // the control's call, "" for none
        const char* box;   // the box's text, "" for none
    } cases[] = {
        {"  \n ", "", ""},
        {"  one\ntwo\n\n", "chat one\n two", ""},
        {QString(899, 'x'), "", ""},  // sent: checked by size below
        {QString(900, 'x'), "", "The text is too long."},
        {QString(449, QChar(0x4E2D)) + "x", "", ""},
        {QString(450, QChar(0x4E2D)), "", "The text is too long."},
    };
    for (const auto& c : cases) {
        recording_panel panel;
        box_log boxes;
        CTextParlone chat;
        chat.Input()->setPlainText(c.input);
        const bool sent = SendTextChat(chat, panel, "Me", boxes.function());
        // The row's box text decides whether a refusal is expected. A blank input is neither sent
        // nor refused: no call and no box.
        const bool refused = *c.box != 0;
        const bool empty = c.input.trimmed().isEmpty();
        EXPECT_EQ(sent, !refused && !empty) << c.input.size();
        EXPECT_EQ(panel.calls.size(), sent ? 1u : 0u) << c.input.size();
        if (*c.sent) {
            EXPECT_EQ(panel.calls.at(0), c.sent);
        }
        EXPECT_EQ(boxes.shown.size(), refused ? 1u : 0u) << c.input.size();
        if (refused) {
            EXPECT_EQ(boxes.shown.at(0).second, c.box);
        }
        // The input is emptied exactly when the send worked, so refused text can still be
        // shortened by the agent.
        EXPECT_EQ(chat.Input()->toPlainText().isEmpty(), sent) << "the input stays unless sent";
    }
    // A control that does not serve the send tells the agent; the input stays.
    refusing_panel panel;
    box_log boxes;
    CTextParlone chat;
    chat.Input()->setPlainText("hi");
    // Here the text itself is fine and the control turns it down; the box must name that reason
    // and not the length.
    EXPECT_FALSE(SendTextChat(chat, panel, "Me", boxes.function()));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown.at(0).second, "This cannot be done: the service does not offer it.");
    EXPECT_EQ(chat.Input()->toPlainText(), "hi");
}

TEST(CSvrmsgShowDlg, SkippedLoginNotices)
{
    use_language("resource_en.zip");
    test_support::temp_dir dir;
    CConfigFile history;
    history.path = dir.path() + "/" + kHistoryFileName;
    std::vector<std::string> shown;
    bool tick = true;
    // Stands in for the window: it notes each notice, with a plus where the box is offered, and
    // returns whether the box was ticked.
    const server_message_dialog dialog = [&](const std::string& sender, const std::string& text, bool with_check) {
        shown.push_back(sender + ":" + text + (with_check ? "+" : ""));
        return tick;
    };
    // Shown and ticked, so id 7 is stored; the next call with the same id shows nothing.
    ShowLoginNotice(history, false, 7, "login", "seven", dialog);
    tick = false;
    ShowLoginNotice(history, false, 7, "login", "seven", dialog);  // skipped
    ShowLoginNotice(history, false, 8, "login", "eight", dialog);
    // Notice 8 was shown but not ticked, so the stored id stays 7.
    EXPECT_EQ(history.GetMessageId(), 7);
    tick = true;
    ShowLoginNotice(history, false, 8, "login", "eight", dialog);  // ticked: 8 replaces 7
    // Only one id is kept. Since 8 has replaced 7, notice 7 is shown again, and the tick stores 7
    // once more.
    ShowLoginNotice(history, false, 7, "login", "seven", dialog);
    ShowLoginNotice(history, true, 9, "login", "nine", dialog);  // closing
    EXPECT_EQ(shown, (std::vector<std::string>{"login:seven+", "login:eight+", "login:eight+", "login:seven+"}));
    // Id 7 is the stored one at this point, yet with this setting the notice is shown all the
    // same, as the fifth entry.
    history.SetMessageShow(1);
    ShowLoginNotice(history, false, 7, "login", "seven", dialog);
    EXPECT_EQ(shown.size(), 5u);

    // The window: the texts as they came, the box only where it is offered.
    CSvrmsgShowDlg dlg("acd", "<i>line</i>", false);
    EXPECT_EQ(dlg.MessageEdit()->toPlainText(), "<i>line</i>");
    EXPECT_TRUE(dlg.CheckBox()->isHidden());
    // A tick set on a box that was never offered must not count as the agent's choice.
    dlg.CheckBox()->setChecked(true);
    EXPECT_FALSE(dlg.Checked());
    CSvrmsgShowDlg login("login", "text", true);
    login.CheckBox()->setChecked(true);
    EXPECT_TRUE(login.Checked());
}

TEST(CConvertVoiceTextDlg, CommandsAndTheTranscript)
{
    use_language("resource_en.zip");
    recording_panel panel;
    CConvertVoiceTextDlg dlg(panel);
    // Building the dialog already sends these three commands, in this order, so the calls are
    // cleared before the clicks are checked.
    EXPECT_EQ(panel.calls, (std::vector<std::string>{"cmd ATTEngineSetAudioTransfer tcp", "cmd ATTEngineSetCutTime 1000",
                                                     "cmd ATTEngineChangeState 01"}));
    // What is marked is what was sent.
    EXPECT_TRUE(dlg.Radio(1022)->isChecked());
    EXPECT_TRUE(dlg.Radio(1014)->isChecked());
    EXPECT_FALSE(dlg.Radio(1015)->isChecked());
    panel.calls.clear();
    // Turning the customer's side off changes the state sent from 01 to 00.
    dlg.CustomerSide()->click();
    dlg.Radio(1021)->click();
    dlg.Radio(1015)->click();
    EXPECT_EQ(panel.calls, (std::vector<std::string>{"cmd ATTEngineChangeState 00", "cmd ATTEngineSetAudioTransfer udp",
                                                     "cmd ATTEngineSetCutTime 2000"}));

    dlg.AppendResult(R"({"role":"Agent","content":" 您好 "})");
    // The blanks around the content are removed and the text is set in by three spaces. The
    // transcript ends with a further line of three spaces, so one result makes three blocks.
    EXPECT_EQ(dlg.Transcript()->toPlainText(), "[Agent]\n   您好\n   ");
    QTextDocument* doc = dlg.Transcript()->document();
    // The alignment value can also carry vertical flags, so only the horizontal part is compared.
    EXPECT_EQ(doc->firstBlock().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    QTextCursor c(doc);
    c.setPosition(2);
    EXPECT_EQ(c.charFormat().foreground().color(), QColor(230, 0, 0));
    // A role that is not a text and a JSON text that breaks off are both dropped: the count stays
    // at the three blocks of the first result.
    dlg.AppendResult(R"({"role":1,"content":"x"})");
    dlg.AppendResult("{");
    EXPECT_EQ(doc->blockCount(), 3);
    dlg.AppendResult(R"({"role":"Customer","content":"<b>hi</b>"})");
    EXPECT_EQ(dlg.Transcript()->toPlainText(), "[Agent]\n   您好\n   \n[Customer]\n   <b>hi</b>\n   ");
    // Block 2 is the last line of the agent's entry and block 3 the customer's heading; the new
    // alignment must not reach back into the entry before it.
    EXPECT_EQ(doc->findBlockByNumber(2).blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_EQ(doc->findBlockByNumber(3).blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    dlg.AppendResult(R"({"role":"Robot","content":"x"})");
    // A role other than agent or customer is centred, where the agent's text is on the right and
    // the customer's on the left.
    EXPECT_EQ(doc->lastBlock().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
}
