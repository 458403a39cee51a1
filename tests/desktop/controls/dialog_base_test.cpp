#include "desktop/controls/CMyBkDialog.h"
#include "desktop/controls/DesktopTexts.h"
#include "kit_support.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using kit_test::rgb_at;
using kit_test::shot;

TEST(SkinnedDialog, TiledBackgroundAndFrame)
{
    kit_test::app();
    CBkDialog dialog;
    dialog.resize(200, 70);
    // A tile with a red first column shows the red column again every 10 pixels from the left edge.
    QImage tile = kit_test::solid(10, 8, 0x00FF00);
    for (int y = 0; y < 8; ++y) tile.setPixel(0, y, 0xFF0000);
    ASSERT_TRUE(dialog.SetBitmap(tile));
    QImage image = shot(dialog, "skinned_dialog_tiles");
    EXPECT_EQ(rgb_at(image, 10, 5), 0xFF0000u);
    EXPECT_EQ(rgb_at(image, 190, 60), 0xFF0000u);  // the last row of tiles is cut at the bottom
    EXPECT_EQ(rgb_at(image, 15, 5), 0x00FF00u);
    for (const QPoint& edge : {QPoint(0, 0), QPoint(100, 0), QPoint(0, 35), QPoint(199, 69), QPoint(100, 69)}) {
        EXPECT_EQ(rgb_at(image, edge.x(), edge.y()), CBkDialog::kDefaultBorder) << edge.x() << "," << edge.y();
    }

    ASSERT_TRUE(dialog.SetBitmap(ProgramBitmap(274)));
    dialog.SetBorderColor(QColor::fromRgb(0xD3DEC0));
    image = shot(dialog, "skinned_dialog_274");
    EXPECT_EQ(rgb_at(image, 100, 35), 0xF1F1F1u);
    EXPECT_EQ(rgb_at(image, 0, 10), 0xD3DEC0u);

    EXPECT_FALSE(dialog.SetBitmap(QImage()));  // a missing image: no background
    EXPECT_FALSE(dialog.HasBitmap());
    EXPECT_EQ(ProgramBitmap(198).size(), QSize(96, 29));
    EXPECT_TRUE(ProgramBitmap(1).isNull());
}

// A press outside the pop-up and its anchor hides it; one on either keeps it.
TEST(SkinnedDialog, PopupHiddenByOutsidePress)
{
    kit_test::app();
    QWidget main;
    main.resize(400, 300);
    auto* anchor = new QPushButton("anchor", &main);
    anchor->setGeometry(10, 10, 80, 24);
    auto* elsewhere = new QPushButton("elsewhere", &main);
    elsewhere->setGeometry(200, 200, 80, 24);
    main.show();

    CMyBkDialog popup(&main);
    popup.setGeometry(500, 10, 120, 80);
    CMyBkDialog::SetAnchor(anchor);
    popup.show();
    EXPECT_TRUE(CMyBkDialog::WatcherInstalled());
    QTest::mousePress(anchor, Qt::LeftButton);
    EXPECT_TRUE(popup.isVisible());
    QTest::mousePress(&popup, Qt::RightButton);
    EXPECT_TRUE(popup.isVisible());

    // A second pop-up shown meanwhile gets no watcher of its own.
    CMyBkDialog second(&main);
    second.setGeometry(500, 200, 60, 40);
    second.show();
    EXPECT_EQ(CMyBkDialog::WatchedPopup(), &popup);

    QTest::mousePress(elsewhere, Qt::RightButton);
    EXPECT_FALSE(popup.isVisible());
    EXPECT_FALSE(CMyBkDialog::WatcherInstalled());
    EXPECT_EQ(CMyBkDialog::Anchor(), nullptr);
    QTest::mousePress(elsewhere, Qt::LeftButton);
    EXPECT_TRUE(second.isVisible());  // nothing watches it now
    second.hide();

    // Destroying a watched pop-up removes the watcher.
    {
        CMyBkDialog third(&main);
        third.show();
        EXPECT_TRUE(CMyBkDialog::WatcherInstalled());
    }
    EXPECT_FALSE(CMyBkDialog::WatcherInstalled());
}
