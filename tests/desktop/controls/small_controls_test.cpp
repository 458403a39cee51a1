/*
 * Checks a list entry, a progress bar and a flat edit box through the text they derive, the signal
 * they emit and the pixels they paint. The list entry tests feed "name(number)" texts and look at
 * the parts taken from them. The other tests set colours and a size first, then sample points on
 * either side of a painted border.
 */
#include "desktop/controls/CGradientProgressCtrl.h"
#include "desktop/controls/CMyStatic.h"
#include "desktop/controls/COVEditCtrl.h"
#include "kit_support.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using kit_test::rgb_at;
using kit_test::shot;

TEST(ListEntry, DisplayText)
{
    kit_test::app();
    const struct {
        const char* text;
        const char* shown;
        const char* name;
    } rows[] = {
        {"name(1001)", "1001", "name"},  {"name()", "name", "name"},          {"plain", "plain", "plain"},
        {"a(123456789012)", "12345678...", "a"}, {"a(12345678)", "12345678", "a"}, {"open(only", "open(only", "open(only"},
    };
    // The text in parentheses is shown, cut to eight characters plus "..." when longer: 12 digits
    // become "12345678...", exactly eight stay whole. Empty parentheses fall back to the name, and
    // an unclosed one leaves the text unsplit.
    for (const auto& r : rows) {
        CMyStatic item(r.text, QRect(0, 0, 160, 24), CMyStatic::kEntry);
        EXPECT_EQ(item.DisplayText(), r.shown) << r.text;
        EXPECT_EQ(item.NamePart(), r.name) << r.text;
        EXPECT_EQ(item.FullText(), r.text);
    }
}

TEST(ListEntry, PicturePressAsksTheOwner)
{
    kit_test::app();
    CMyStatic item("Alice(7002)", QRect(0, 0, 160, 24), CMyStatic::kEntry);
    item.show();
    shot(item, "list_entry");
    QSignalSpy pressed(&item, &CMyStatic::actionPressed);
    // A click at the left edge misses the picture and must stay silent; only the click on the
    // picture reports the number 7002.
    QTest::mouseClick(&item, Qt::LeftButton, {}, QPoint(1, 12));
    EXPECT_EQ(pressed.count(), 0);
    QTest::mouseClick(&item, Qt::LeftButton, {}, item.PictureRect().center());
    ASSERT_EQ(pressed.count(), 1);
    EXPECT_EQ(pressed.at(0).at(0).toString(), "7002");
}

TEST(ProgressBar, BandsUpToThePosition)
{
    kit_test::app();
    CGradientProgressCtrl bar;
    bar.resize(200, 8);
    bar.m_clrStart = QColor(0xCD, 0, 0);
    bar.m_clrBkGround = QColor(0xF4, 0xCF, 0xCE);
    bar.SetRange(0, 100);
    bar.SetPos(50);
    bar.show();
    QImage image = shot(bar, "progress_half");
    // Position 50 of 0 to 100 fills half of the 200 pixels, so x = 20 is filled and x = 190 still
    // shows the background.
    EXPECT_EQ(rgb_at(image, 20, 4), 0xCD0000u);
    EXPECT_EQ(rgb_at(image, 190, 4), 0xF4CFCEu);
    bar.SetPos(100);
    image = shot(bar, "progress_full");
    EXPECT_EQ(rgb_at(image, 199, 4), 0xCD0000u);

    CGradientProgressCtrl vertical(nullptr, Qt::Vertical);
    vertical.resize(10, 100);
    vertical.m_clrStart = QColor(0, 0, 0);
    vertical.m_clrEnd = QColor(200, 0, 0);
    vertical.SetPos(100);
    vertical.show();
    image = shot(vertical, "progress_vertical");
    // Red runs from 0 to 200 down the bar, so the pixel near the top must be darker than the one
    // near the bottom.
    EXPECT_LT(qRed(image.pixel(5, 2)), qRed(image.pixel(5, 97)));  // the colour steps from the top
}

TEST(FlatEdit, FrameColours)
{
    kit_test::app();
    COVEditCtrl edit;
    edit.resize(120, 22);
    edit.SetColors(QColor(0xFF0000), QColor(0x00FF00), QColor(0x656E75), QColor(0x656E75));
    edit.setText("7001");
    edit.show();
    const QImage image = shot(edit, "flat_edit");
    // The first two colours differ from the last two, so these pixels show that the frame is drawn
    // from the last pair in this state.
    EXPECT_EQ(rgb_at(image, 0, 10), 0x656E75u);
    EXPECT_EQ(rgb_at(image, 60, 21), 0x656E75u);
    EXPECT_EQ(rgb_at(image, 60, 10) , 0xFFFFFFu);
}
