// The browser tab strip on its own (items, layout and scrolling, notifications, dragging, copying,
// caption editing, highlights) and as the main window's tabs (opened, closed, scrolled, fixed views).

#include "frame_fixture.h"

#include "desktop/shell/frame/CMuiExplorerTabCtrl.h"

#include <QLineEdit>
#include <QShortcut>

using namespace frame_test;
using Tabs = CMuiExplorerTabCtrl;

namespace {

// Runs the strip with no main window round it. The handler stands in for the parent: each
// notification goes into seen in order of arrival, so a test clears seen before the step it wants
// to check alone.
struct strip_fixture : ::testing::Test {
    // Declared before strip, because members are built in order and a Qt widget needs the
    // application object to exist first.
    QApplication& app = shell_test::app();
    Tabs strip;
    std::vector<MuiTabNotify> seen;
    bool keep_editing = false;

    strip_fixture()
    {
        strip.ModifyStyle(0, Tabs::kFixedWidth | Tabs::kFitNoScroll | Tabs::kTop | Tabs::kCellsRight | Tabs::kToolTips);
        strip.resize(400, 22);
        strip.show();
        // The handler answers through the keep reference. Only the end of a caption edit can be
        // answered with true, and only while keep_editing is set; other notifications get false.
        QObject::connect(&strip, &Tabs::notify, [this](const MuiTabNotify& n, bool& keep) {
            seen.push_back(n);
            keep = n.code == Tabs::kEndLabelEdit && keep_editing;
        });
    }
    void add(std::initializer_list<const char*> captions)
    {
        // Inserting at the current count appends. The item data is that count plus 100, so in an
        // empty strip the first tab carries 100 and the second 101, which tells data and index
        // apart in the checks.
        for (const char* c : captions) strip.InsertItem(strip.GetItemCount(), c, strip.GetItemCount() + 100);
    }
    std::vector<int> codes() const
    {
        std::vector<int> out;
        for (const MuiTabNotify& n : seen) out.push_back(n.code);
        return out;
    }
    QPoint centre(int i) const { return strip.ItemTabRect(i).center(); }
    std::string caption(int i) const
    {
        std::string c;
        strip.GetItemText(i, c);
        return c;
    }
};

}  // namespace

// The limit is 20 bytes, with a Chinese character counted as two although it takes three in UTF-8:
// ten of them just fit, and one more Latin letter makes 21.
TEST_F(strip_fixture, CaptionsAreCountedInThePlatformsBytes)
{
    EXPECT_EQ(strip.InsertItem(0, std::string(20, 'a'), 1), 0);
    EXPECT_EQ(strip.InsertItem(0, std::string(21, 'a'), 1), Tabs::kCaptionTooLong);
    EXPECT_EQ(strip.InsertItem(0, "一二三四五六七八九十", 1), 0);     // 20 bytes there
    EXPECT_EQ(strip.InsertItem(0, "一二三四五六七八九十a", 1), Tabs::kCaptionTooLong);
    // An index equal to the count appends; one past that is refused.
    EXPECT_EQ(strip.InsertItem(strip.GetItemCount() + 1, "x", 1), Tabs::kBadIndex);
    // Only two of the earlier inserts succeeded, so the appended tab gets index 2: refused
    // captions left nothing behind.
    EXPECT_EQ(strip.InsertItem(strip.GetItemCount(), "x", 1), 2);  // appended
}

// The strip goes from a b c to z a b c with b selected at 2. Deleting b leaves z a c and selects
// c, deleting c leaves z a and selects a, and the emptied strip reports -1.
TEST_F(strip_fixture, SelectionFollowsInsertsAndDeletesWithoutNotifying)
{
    add({"a", "b", "c"});
    strip.SetCurSel(1);
    strip.InsertItem(0, "z", 9);
    EXPECT_EQ(caption(strip.GetCurSel()), "b");  // the same tab stays selected
    strip.DeleteItem(strip.GetCurSel());
    EXPECT_EQ(caption(strip.GetCurSel()), "c");  // the tab behind it
    strip.DeleteItem(strip.GetCurSel());
    EXPECT_EQ(caption(strip.GetCurSel()), "a");  // the last one's predecessor
    strip.DeleteItem(0);
    strip.DeleteItem(0);
    EXPECT_EQ(strip.GetCurSel(), -1);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(strip.SetItemTooltip(-6, "x"), Tabs::kBadIndex);
}

TEST_F(strip_fixture, PressesAndDoubleClicksNotifyTheParent)
{
    add({"a", "b"});
    strip.SetCurSel(0);
    QTest::mouseClick(&strip, Qt::LeftButton, {}, centre(1));
    // The order counts: the press is reported first, then the change of selection it caused.
    EXPECT_EQ(codes(), (std::vector<int>{Tabs::kClick, Tabs::kSelChange}));
    EXPECT_EQ(seen.back().index, 1);
    EXPECT_EQ(seen.back().data, 101);
    seen.clear();
    QTest::mouseClick(&strip, Qt::LeftButton, {}, centre(1));  // already selected
    EXPECT_EQ(codes(), std::vector<int>{Tabs::kClick});
    seen.clear();
    QTest::mouseClick(&strip, Qt::LeftButton, {}, strip.CloseBoxRect(0).center());
    // The strip only reports the close box and leaves the removal to its parent. Had it deleted
    // tab 0 itself, the selected tab would have moved to index 0 instead of staying at 1.
    EXPECT_EQ(codes(), (std::vector<int>{Tabs::kClick, Tabs::kCloseItem}));
    EXPECT_EQ(strip.GetCurSel(), 1);  // a close box does not select
    seen.clear();
    QTest::mouseClick(&strip, Qt::LeftButton, {}, strip.NewPageRect().center());
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].index, Tabs::kNewPageItem);
    seen.clear();
    // The point lies to the right of both tabs. A simulated double click also sends single
    // presses, so only the last notification is checked.
    QTest::mouseDClick(&strip, Qt::LeftButton, {}, QPoint(390, 10));
    EXPECT_EQ(seen.back().code, Tabs::kDblClick);
    EXPECT_EQ(seen.back().index, Tabs::kNowhere);
}

TEST_F(strip_fixture, TabsScrollOutAtTheLeftWhenTheyDoNotFit)
{
    add({"one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten"});
    strip.SetCurSel(5);
    // Ten tabs do not fit in 400 pixels, so the selected tab becomes the first visible one, with
    // just an edge of tab 4 left showing and tab 3 not drawn at all.
    EXPECT_EQ(strip.FirstVisible(), 5);
    EXPECT_EQ(strip.ItemShape(4), 2);  // the edge of the tab before it
    EXPECT_EQ(strip.ItemShape(3), 0);
    // Starting at the last tab would leave free space behind it, so the first visible index must
    // drop below 9 while tab 9 still ends inside the strip.
    strip.SetCurSel(9);  // earlier tabs come back until the strip is full
    EXPECT_LT(strip.FirstVisible(), 9);
    EXPECT_LE(strip.ItemTabRect(9).right(), strip.width() - 3);
    strip.resize(2000, 22);  // everything fits: nothing is scrolled
    EXPECT_EQ(strip.FirstVisible(), 0);
}

TEST_F(strip_fixture, DraggingMovesAndCtrlDraggingCopies)
{
    strip.ModifyStyle(0, Tabs::kDragMove | Tabs::kDragCopy);
    const QCursor move(Qt::SizeHorCursor), copy(Qt::DragCopyCursor);
    strip.SetDragCursors(&move, &copy);
    // The shortest times let the drag begin almost at once. The test still has to wait for the
    // drop target to appear, since moves sent before that would not belong to a drag.
    strip.SetDragTimes(1, 1);
    add({"a", "b", "c"});
    strip.SetCurSel(0);
    QTest::mousePress(&strip, Qt::LeftButton, {}, centre(0));
    ASSERT_TRUE(run_until([&] { return strip.DropTarget() == 0; }, std::chrono::milliseconds(500)));
    // The pointer travels in small steps to 20 pixels past the last tab, so a lands behind c and
    // the order becomes b c a, with the selection following the moved tab.
    for (int x = centre(0).x(); x < strip.ItemTabRect(2).right() + 20; x += 4)
        QTest::mouseMove(&strip, QPoint(x, 10));
    QTest::mouseRelease(&strip, Qt::LeftButton, {}, QPoint(strip.ItemTabRect(2).right() + 20, 10));
    EXPECT_EQ(caption(2), "a");
    EXPECT_EQ(strip.GetCurSel(), 2);
    EXPECT_EQ(seen.back().code, Tabs::kItemMoved);
    // A release before the drag began moves nothing.
    strip.SetDragTimes(10000, 1);
    QTest::mousePress(&strip, Qt::LeftButton, {}, centre(0));
    QTest::mouseRelease(&strip, Qt::LeftButton, {}, centre(2));
    EXPECT_EQ(caption(0), "b");
    // Copies are numbered from 2 on.
    struct copy_case {
        const char* source;
        const char* existing;
        const char* copy;
    };
    // A trailing number from 2 up counts as a copy number and is replaced by the lowest free one,
    // keeping the spacing before the bracket: Page(9) gives Page(2). A trailing (1) is taken as
    // part of the name, so Page (1) gives Page (1) (2).
    for (const copy_case& c : {copy_case{"Page", nullptr, "Page (2)"}, copy_case{"Page", "Page (2)", "Page (3)"},
                               copy_case{"Page(9)", nullptr, "Page(2)"}, copy_case{"Page (1)", nullptr, "Page (1) (2)"},
                               copy_case{"Page (10)", nullptr, "Page (2)"}}) {
        strip.DeleteAllItems();
        add({c.source});
        if (c.existing) add({c.existing});
        const int i = strip.CopyItem(0, strip.GetItemCount());
        ASSERT_GE(i, 0) << c.source;
        EXPECT_EQ(caption(i), c.copy);
        EXPECT_EQ(strip.GetCurSel(), i);
    }
    strip.DeleteAllItems();
    add({"abcdefghijklmnopq"});  // 17 bytes: the copy's 21 do not fit
    EXPECT_EQ(strip.CopyItem(0, 1), Tabs::kCaptionTooLong);
    // With a single tab, the position behind it is accepted and the tab stays at 0.
    EXPECT_EQ(strip.MoveItem(0, 1), 0);
}

TEST_F(strip_fixture, CaptionsAreEditedInPlaceAndHighlightsKept)
{
    add({"a", "b"});
    strip.SetCurSel(0);
    // The refusals are checked one by one: the style is missing, the tab is not the selected one,
    // an editor is already open.
    EXPECT_EQ(strip.EditLabel(0), Tabs::kNoEditLabels);
    strip.ModifyStyle(0, Tabs::kEditLabels);
    EXPECT_EQ(strip.EditLabel(1), Tabs::kNotSelected);
    ASSERT_EQ(strip.EditLabel(0), Tabs::kOk);
    EXPECT_EQ(strip.EditLabel(0), Tabs::kEditorOpen);
    // The typed text replaces the old caption rather than adding to it, so the tab reads xyz and
    // not axyz.
    QTest::keyClicks(strip.Editor(), "xyz");
    EXPECT_EQ(caption(0), "xyz");  // the tab follows the typing
    keep_editing = true;
    // The parent answers true here, so Return leaves the editor open.
    QTest::keyClick(strip.Editor(), Qt::Key_Return);
    EXPECT_TRUE(strip.Editing());
    // Escape closes the editor although keep_editing is still set, and it brings back the caption
    // from before the edit.
    QTest::keyClick(strip.Editor(), Qt::Key_Escape);
    EXPECT_FALSE(strip.Editing());
    EXPECT_EQ(caption(0), "a");
    keep_editing = false;
    strip.EditLabel(0);
    QTest::keyClicks(strip.Editor(), "new");
    QTest::keyClick(strip.Editor(), Qt::Key_Return);
    EXPECT_EQ(caption(0), "new");

    strip.ModifyStyle(0, Tabs::kMultiHighlight);
    add({"c"});
    seen.clear();
    // A Ctrl click highlights another tab without selecting it, so a highlight change is reported
    // in place of a selection change.
    QTest::mouseClick(&strip, Qt::LeftButton, Qt::ControlModifier, centre(2));
    EXPECT_EQ(strip.GetItemHighlight(2), 1);
    EXPECT_EQ(strip.GetCurSel(), 0);
    EXPECT_EQ(codes(), (std::vector<int>{Tabs::kClick, Tabs::kHighlightChange}));
    seen.clear();
    QTest::mouseClick(&strip, Qt::LeftButton, Qt::ControlModifier, centre(0));  // the selected tab: nothing
    EXPECT_EQ(codes(), std::vector<int>{Tabs::kClick});
}

TEST_F(frame_window, TabsOpenCloseAndKeepTheirFixedViews)
{
    CMainFrame& f = *frame();
    f.resize(1026, 768);
    f.show();
    CMuiExplorerTabCtrl& strip = *f.TabCtrl();
    // The strip ends 15 pixels before the tab buttons at the bar's right end.
    EXPECT_EQ(f.Control(510)->geometry().right(), f.Bar(217)->width() - 3);
    // The right edge of a QRect is its last pixel, so ending at x - 16 leaves the 15 pixels from x
    // - 15 to x - 1 free.
    EXPECT_EQ(strip.geometry().right(), f.Control(508)->x() - 16);

    platform::send_message(&f, frame_msg::WM_WEB_REDIRECT, 1);  // the initial page: a fixed view
    ASSERT_EQ(f.Views().size(), 1u);
    // Kept to show by its address that the fixed view survives the closing steps below.
    PageView* start = f.Views()[0];
    QTest::mouseClick(&strip, Qt::LeftButton, {}, strip.NewPageRect().center());
    ASSERT_EQ(f.Views().size(), 2u);
    EXPECT_EQ(f.GetCurrentView(), f.Views()[1]);
    f.repaint();
    // The start page's tab keeps its view; an ordinary tab closes.
    QTest::mouseDClick(&strip, Qt::LeftButton, {}, strip.ItemTabRect(0).center());
    EXPECT_EQ(f.Views().size(), 2u);
    QTest::mouseDClick(&strip, Qt::LeftButton, {}, strip.ItemTabRect(1).center());
    ASSERT_EQ(f.Views().size(), 1u);
    EXPECT_EQ(f.GetCurrentView(), start);
    // Titles: whole under 15 characters, else 10 and "..", and never over 20 bytes.
    f.SetTabTitle(start, "Fourteen chars");
    std::string caption;
    strip.GetItemText(0, caption);
    EXPECT_EQ(caption, "Fourteen chars");
    f.SetTabTitle(start, "Fifteen chars!!");
    strip.GetItemText(0, caption);
    EXPECT_EQ(caption, "Fifteen ch..");
    // Ten Chinese characters and the two dots would take 22 bytes, so the cut falls after nine: 18
    // + 2 = 20.
    EXPECT_EQ(CMainFrame::TabCaption("一二三四五六七八九十一二三四五"), "一二三四五六七八九..");
    // Scrolling through the tab commands; close the others.
    for (int i = 0; i < 12; ++i) f.OpenUrlInNewView("https://pages.example/" + std::to_string(i), PageView::kOtherPage);
    // The shortcuts are triggered by their signal, without real key events. The start page and
    // twelve opened pages make 13 tabs, so 508 goes to index 0 and 511 to index 12.
    f.findChild<QShortcut*>("accel_508")->activated();
    EXPECT_EQ(strip.GetCurSel(), 0);
    f.findChild<QShortcut*>("accel_511")->activated();
    EXPECT_EQ(strip.GetCurSel(), 12);
    EXPECT_GT(strip.FirstVisible(), 0);
    // Close the others: from the last tab down to as many as there are fixed pages, whichever is selected.
    f.SelectTab(5);
    QTest::mouseClick(f.Control(510), Qt::LeftButton);
    ASSERT_EQ(f.Views().size(), 1u);
    EXPECT_EQ(f.Views()[0], start);
    EXPECT_TRUE(f.IsFixedView(start));
    // With only the fixed page left, a second press closes nothing.
    QTest::mouseClick(f.Control(510), Qt::LeftButton);
    EXPECT_EQ(f.Views().size(), 1u);
    // A double click on the bar's free area opens a blank tab.
    QTest::mouseDClick(f.Bar(217), Qt::LeftButton, {}, QPoint(f.Control(510)->x() - 5, 5));
    EXPECT_EQ(f.Views().size(), 2u);
}
