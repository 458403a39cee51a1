/*
 * Exercises three widgets by driving them through their public setters, rendering each to an image
 * and checking single pixels or visibility. Each test calls kit_test::app() before it makes a
 * widget, because Qt widgets need an application object. The pixel positions checked depend on the
 * size given to resize(), so the two must change together.
 */
#include "desktop/controls/CButtonST.h"
#include "desktop/controls/CDigistring.h"
#include "desktop/controls/CPPToolTip.h"
#include "kit_support.h"

#include <QTest>

#include <gtest/gtest.h>

using kit_test::rgb_at;
using kit_test::shot;

TEST(LedDisplay, DigitsLightTheirSegments)
{
    kit_test::app();
    EXPECT_EQ(CDigistring::Segments('8'), "abcdefg");
    EXPECT_EQ(CDigistring::Segments('1'), "bc");
    EXPECT_EQ(CDigistring::Segments('-'), "g");
    EXPECT_EQ(CDigistring::Segments(':'), "");

    CDigistring clock;
    clock.resize(80, 30);
    clock.SetColor(QColor(0x20, 0, 0), QColor(0xFF, 0, 0));
    clock.SetBackColor(Qt::black);
    clock.SetText("1");
    clock.show();
    const QImage one = shot(clock, "led_one");
    // A single "1": its right side is lit, its top is off.
    bool right_lit = false, top_lit = false;
    // Only fully lit pixels count: an unlit segment is drawn in 0x200000 and is passed over. On
    // the 80 by 30 display, x > 60 is the right side and y < 6 the top bar.
    for (int x = 0; x < 80; ++x) {
        for (int y = 0; y < 30; ++y) {
            if (rgb_at(one, x, y) != 0xFF0000u) continue;
            if (x > 60) right_lit = true;
            if (y < 6 && x > 15 && x < 60) top_lit = true;
        }
    }
    EXPECT_TRUE(right_lit);
    EXPECT_FALSE(top_lit);
    clock.SetText("00:12:59");
    clock.resize(160, 30);
    shot(clock, "led_clock");
}

TEST(Balloon, ShowsMarkupAndHidesItself)
{
    kit_test::app();
    CPPToolTip balloon;
    balloon.ShowHelpTooltip(QPoint(10, 10), "<b>Incoming call</b><br>138****0000", 50);
    EXPECT_TRUE(balloon.isVisible());
    shot(balloon, "balloon");
    // The last argument is the showing time: 50 hides the balloon without a further call, while 0
    // below keeps it up until HideTooltip().
    EXPECT_TRUE(QTest::qWaitFor([&] { return !balloon.isVisible(); }, 5000));
    balloon.ShowHelpTooltip(QPoint(10, 10), "kept", 0);
    QTest::qWait(100);
    EXPECT_TRUE(balloon.isVisible());
    balloon.HideTooltip();
    EXPECT_FALSE(balloon.isVisible());
}

TEST(IconButton, ColoursAndImageFollowThePointer)
{
    kit_test::app();
    CButtonST button;
    button.resize(40, 30);
    button.SetIcon(kit_test::solid(10, 10, 0x00FF00), kit_test::solid(10, 10, 0x0000FF));
    button.SetColor(CButtonST::kBackOut, QColor(0xF1F1F1));
    button.SetColor(CButtonST::kBackIn, QColor(0xFFFFFF));
    button.show();
    // The second icon, blue, belongs to the pointer being outside, and the first, green, to it
    // being inside. (20, 15) is the button's centre and (2, 2) its background.
    QImage image = shot(button, "icon_button_out");
    EXPECT_EQ(rgb_at(image, 20, 15), 0x0000FFu);
    EXPECT_EQ(rgb_at(image, 2, 2), 0xF1F1F1u);
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(&button, &enter);
    image = shot(button, "icon_button_in");
    EXPECT_EQ(rgb_at(image, 20, 15), 0x00FF00u);
    EXPECT_EQ(rgb_at(image, 2, 2), 0xFFFFFFu);
}
