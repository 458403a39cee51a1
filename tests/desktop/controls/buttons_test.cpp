/*
 * Renders the kit's buttons into images and compares single pixels with the colour expected at
 * rest, hovered, focused, pressed, checked, disabled or flashing; the shade buttons are asked only
 * for their hover state. Each test calls app() first, because no widget can exist without a
 * QApplication. Most states are set directly, by setDown, setFocus or a hand-made enter event, so
 * the results do not hang on where the real pointer is.
 */
#include "desktop/controls/CFlashButton.h"
#include "desktop/controls/CShadeButtonST.h"
#include "desktop/controls/CXPBitmapButton.h"
#include "desktop/controls/CXPButton.h"
#include "kit_support.h"

#include <QDialog>
#include <QTest>

#include <gtest/gtest.h>

using kit_test::rgb_at;
using kit_test::shot;
using kit_test::solid;

namespace {

// A button that can be put in the hovered state without a pointer.
struct hover_xp : CXPButton {
    using CXPButton::CXPButton;
    // Calls the handlers directly instead of sending events; they are protected in QWidget, so
    // only a derived type can reach them.
    void hover(bool on)
    {
        if (on) {
            QEnterEvent e(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
            enterEvent(&e);
        } else {
            QEvent e(QEvent::Leave);
            leaveEvent(&e);
        }
    }
};

}  // namespace

TEST(XPButton, OutlineGradientAndStateFrames)
{
    kit_test::app();
    QDialog dialog;
    auto* button = new hover_xp(&dialog);
    button->setText("&OK");
    button->setGeometry(10, 10, 88, 26);
    auto* other = new CXPButton(&dialog);
    other->setGeometry(10, 50, 88, 26);
    other->setText("Cancel");
    dialog.resize(120, 90);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    // The focus has to sit on another button here, or the rest picture would already carry the
    // focus look tested further down.
    other->setFocus();

    QImage rest = shot(*button, "xp_button_rest");
    EXPECT_EQ(rgb_at(rest, 40, 0), 0x000000u);  // the outline
    EXPECT_GE(qRed(rest.pixel(40, 2)), 250);  // the face starts near white
    const QRgb bottom = rgb_at(rest, 40, 23);
    EXPECT_LT(qRed(bottom), 255);
    EXPECT_GT(qBlue(bottom), qRed(bottom));  // and ends pale blue-grey

    button->hover(true);
    const QImage hovered = shot(*button, "xp_button_hover");
    // qRgb puts 0xFF in the alpha byte and rgb_at strips it, so the expected value is masked too:
    // 0xFFFAC458 becomes 0xFAC458.
    EXPECT_EQ(rgb_at(hovered, 3, 13), qRgb(250, 196, 88) & 0xFFFFFF);  // the orange left side

    button->hover(false);
    button->setFocus();
    const QImage focused = shot(*button, "xp_button_focus");
    EXPECT_EQ(rgb_at(focused, 3, 13), qRgb(153, 198, 252) & 0xFFFFFF);  // the blue left side
    button->hover(true);
    // The button still has the focus, yet the same pixel is orange again: hover wins over focus.
    EXPECT_EQ(rgb_at(shot(*button, "xp_button_focus_hover"), 3, 13), qRgb(250, 196, 88) & 0xFFFFFF);
    shot(dialog, "xp_buttons");
}

TEST(XPBitmapButton, FourImagesAndCheckMode)
{
    kit_test::app();
    CXPBitmapButton button;
    button.resize(40, 30);
    const QImage normal = solid(20, 20, 0x0000FF), hover = solid(20, 20, 0x00FF00), pressed = solid(20, 20, 0xFF0000),
                 disabled = solid(20, 20, 0x808080);
    button.SetBitmaps(normal, hover, pressed, disabled);
    button.show();
    // Takes a new picture on each call, so it shows the state set just before. A 20 by 20 image
    // centred in the 40 by 30 button covers x 10 to 29 and y 5 to 24: (20, 15) falls on it and (2,
    // 2) outside.
    auto centre = [&](const char* name) { return rgb_at(shot(button, name), 20, 15); };
    EXPECT_EQ(centre("bitmap_button_normal"), 0x0000FFu);
    EXPECT_EQ(rgb_at(shot(button, "bitmap_button_normal"), 2, 2), 0xFFFFFFu);  // the background colour
    button.setDown(true);
    EXPECT_EQ(centre("bitmap_button_pressed"), 0xFF0000u);
    button.setDown(false);
    button.setEnabled(false);
    EXPECT_EQ(centre("bitmap_button_disabled"), 0x808080u);
    button.setEnabled(true);

    // A missing image is the normal one.
    button.SetBitmaps(normal, hover, hover, QImage());
    button.setEnabled(false);
    EXPECT_EQ(centre("bitmap_button_disabled_missing"), 0x0000FFu);
    button.setEnabled(true);

    // In check mode a press changes nothing until the owner sets the state.
    button.SetBitmaps(normal, hover, pressed, disabled);
    button.SetCheckMode(true);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_FALSE(button.GetChecked());
    EXPECT_EQ(centre("bitmap_button_unchecked"), 0x0000FFu);
    // Plays the owner's part, which the click above left undone since nothing is connected to the
    // button.
    button.SetChecked(!button.GetChecked());
    EXPECT_EQ(centre("bitmap_button_checked"), 0xFF0000u);
    button.setEnabled(false);
    // Checked outranks disabled: the pressed image is drawn although a grey disabled one was
    // given.
    EXPECT_EQ(centre("bitmap_button_checked_disabled"), 0xFF0000u);
}

TEST(FlashButton, AlternatesOnlyWithAKnownKey)
{
    kit_test::app();
    CFlashButton button;
    button.resize(30, 30);
    button.SetNormalBitmap(solid(10, 10, 0x0000FF));
    button.SetFlashBitmap(940, solid(10, 10, 0xFF0000));
    button.show();
    // Only key 940 has a picture, so starting with -1 or 7 must leave the button still.
    button.StartFlash(20, -1);
    button.StartFlash(20, 7);
    EXPECT_EQ(button.FlashingKey(), CFlashButton::kNotFlashing);
    EXPECT_EQ(rgb_at(shot(button, "flash_button_still"), 2, 2), CFlashButton::kBackground);

    button.StartFlash(20, 940);
    // The flash picture is drawn on odd ticks. qWaitFor runs the event loop the ticks need and
    // returns once the count is odd; the picture is then taken without going back to the loop, so
    // no tick can slip in between.
    EXPECT_TRUE(QTest::qWaitFor([&] { return button.Ticks() % 2 == 1; }, 5000));
    EXPECT_EQ(rgb_at(shot(button, "flash_button_flash"), 15, 15), 0xFF0000u);
    button.StopFlash();
    // Stopping also resets the count, and zero is even, so the normal picture is back whichever
    // one was showing.
    EXPECT_EQ(button.Ticks(), 0);
    EXPECT_EQ(rgb_at(shot(button, "flash_button_stopped"), 15, 15), 0x0000FFu);
}

TEST(ShadeButton, OnlyOneShowsTheHoverLook)
{
    kit_test::app();
    CMyShadeButtonST first, second;
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(&first, &enter);
    EXPECT_TRUE(first.Hovered());
    // The first button is sent no leave event, so it can lose the hover look only because the
    // second one takes it over.
    QApplication::sendEvent(&second, &enter);
    EXPECT_FALSE(first.Hovered());
    EXPECT_TRUE(second.Hovered());
    EXPECT_EQ(CMyShadeButtonST::HoveredButton(), &second);
}
