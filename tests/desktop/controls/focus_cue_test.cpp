// Every skinned button of the kit shows where the focus is once the keys brought it there: a cue on its
// edge that stands out from what the button draws without it, on a light panel and on the dark band
// alike, and a window that opens with the keys on one shows it there however it was opened. A click gives
// the focus without the cue.

#include "desktop/controls/CButtonST.h"
#include "desktop/controls/CFlashButton.h"
#include "desktop/controls/CShadeButtonST.h"
#include "desktop/controls/CXPBitmapButton.h"
#include "desktop/controls/CXPButton.h"
#include "kit_support.h"
#include "support/contrast.h"

#include <QDialog>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

using kit_test::shot;
using kit_test::solid;

namespace {

const QRgb kDarkBand = 0x1E2A38, kLightPanel = 0xFFFFFF, kSkinBlue = 0x1F6FEB;

// The strongest change, up to depth pixels in from the edge at the middle of one side, between two looks.
double edge_change(const QImage& before, const QImage& after, QPoint edge, QPoint inward, int depth = 3)
{
    double most = 1;
    for (int d = 0; d < depth; ++d) {
        const QPoint p = edge + inward * d;
        most = std::max(most, contrast(before.pixel(p), after.pixel(p)));
    }
    return most;
}

struct kind {
    const char* name;
    QSize size;
    std::function<QPushButton*(QWidget*, QRgb background)> make;
};

const kind kKinds[] = {
    {"CButtonST", {72, 28},
     [](QWidget* parent, QRgb background) {
         auto* b = new CButtonST(parent);
         b->SetColor(CButtonST::kBackOut, QColor::fromRgb(background));
         b->SetIcon(solid(16, 16, 0x59636E));
         b->setText("Go");
         return b;
     }},
    {"CXPButton", {72, 28},
     [](QWidget* parent, QRgb) {
         auto* b = new CXPButton(parent);
         b->setText("OK");
         return b;
     }},
    {"CXPBitmapButton", {72, 28},
     [](QWidget* parent, QRgb background) {
         auto* b = new CXPBitmapButton(parent);
         b->SetBkColor(QColor::fromRgb(background));
         b->SetBitmaps(solid(16, 12, 0xC4CCD6));
         return b;
     }},
    // The skin's check box: an image button in check mode, checked, its box filled with the focus blue.
    {"CXPBitmapButton_check_box", {16, 16},
     [](QWidget* parent, QRgb background) {
         auto* b = new CXPBitmapButton(parent);
         b->SetBkColor(QColor::fromRgb(background));
         b->SetBitmaps(solid(14, 14, 0xFFFFFF), {}, solid(14, 14, kSkinBlue));
         b->SetCheckMode(true);
         b->SetChecked(true);
         return b;
     }},
    {"CShadeButtonST", {72, 24},
     [](QWidget* parent, QRgb) {
         auto* b = new CShadeButtonST(parent);
         b->setText("7001");
         return b;
     }},
    {"CFlashButton", {28, 28},
     [](QWidget* parent, QRgb) {
         auto* b = new CFlashButton(parent);
         b->SetNormalBitmap(solid(16, 16, 0x59636E));
         return b;
     }},
};

struct on_background : testing::TestWithParam<std::tuple<int, QRgb>> {};

}  // namespace

TEST_P(on_background, TabShowsACueOnEveryEdgeThatReadsAndAClickShowsNone)
{
    kit_test::app();
    const kind& k = kKinds[std::get<0>(GetParam())];
    const QRgb background = std::get<1>(GetParam());
    SCOPED_TRACE(k.name);
    QDialog dialog;
    dialog.setStyleSheet(QString("QDialog { background: #%1; }").arg(background, 6, 16, QChar('0')));
    auto* first = new QPushButton("first", &dialog);
    first->setGeometry(4, 4, 60, 24);
    QPushButton* button = k.make(&dialog, background);
    button->setGeometry(QRect(QPoint(4, 40), k.size));
    dialog.resize(100, 80);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    first->setFocus(Qt::TabFocusReason);
    const std::string name = std::string("focus_cue_") + k.name + (background == kDarkBand ? "_dark" : "_light");
    const QImage rest = shot(*button, name + "_rest");

    QTest::keyClick(first, Qt::Key_Tab);
    ASSERT_TRUE(button->hasFocus());
    const QImage cued = shot(*button, name + "_tab");
    const int w = button->width(), h = button->height();
    EXPECT_GE(edge_change(rest, cued, {w / 2, 0}, {0, 1}), 3.0) << "top";
    EXPECT_GE(edge_change(rest, cued, {w / 2, h - 1}, {0, -1}), 3.0) << "bottom";
    EXPECT_GE(edge_change(rest, cued, {0, h / 2}, {1, 0}), 3.0) << "left";
    EXPECT_GE(edge_change(rest, cued, {w - 1, h / 2}, {-1, 0}), 3.0) << "right";

    // Tabbed away, the cue goes with the focus.
    QTest::keyClick(button, Qt::Key_Tab);
    ASSERT_FALSE(button->hasFocus());
    EXPECT_EQ(button->grab().toImage(), rest);

    // Given the focus by the mouse, the button shows no cue on its outer edge (the text button's own
    // focus frame, inside it, shows on any focus).
    button->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(button->hasFocus());
    const QImage by_mouse = shot(*button, name + "_mouse");
    EXPECT_LT(edge_change(rest, by_mouse, {w / 2, 0}, {0, 1}, 2), 1.5) << "top";
    EXPECT_LT(edge_change(rest, by_mouse, {0, h / 2}, {1, 0}, 2), 1.5) << "left";
}

INSTANTIATE_TEST_SUITE_P(kit, on_background,
                         testing::Combine(testing::Range(0, static_cast<int>(std::size(kKinds))),
                                          testing::Values(kLightPanel, kDarkBand)));

// A button the keys reached loses the cue when it is clicked: the pointer took over.
TEST(focus_cue, AClickTakesTheCueOffAButtonTheKeysReached)
{
    kit_test::app();
    QDialog dialog;
    auto* first = new QPushButton("first", &dialog);
    first->setGeometry(4, 4, 60, 24);
    auto* button = new CFlashButton(&dialog);  // no look of its own for the pointer over it
    button->SetNormalBitmap(solid(16, 16, 0x59636E));
    button->setGeometry(4, 40, 28, 28);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    first->setFocus(Qt::TabFocusReason);
    const QImage rest = button->grab().toImage();
    QTest::keyClick(first, Qt::Key_Tab);
    ASSERT_TRUE(button->hasFocus());
    ASSERT_NE(button->grab().toImage(), rest);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(14, 14));
    ASSERT_TRUE(button->hasFocus());
    EXPECT_EQ(button->grab().toImage(), rest);
}

// Qt hands the focus on by itself too, as a Tab would (the next button when the focused one hides, a
// window's first button as it opens): the cue shows then only when the keys are in use.
TEST(focus_cue, AFocusHandedOnShowsTheCueOnlyWhenTheKeysAreInUse)
{
    kit_test::app();
    for (const bool keys : {false, true}) {
        SCOPED_TRACE(keys ? "after a key" : "after a click");
        QDialog dialog;
        auto* clicked = new CFlashButton(&dialog);
        clicked->SetNormalBitmap(solid(16, 16, 0x59636E));
        clicked->setGeometry(4, 4, 28, 28);
        auto* next = new CFlashButton(&dialog);
        next->SetNormalBitmap(solid(16, 16, 0x59636E));
        next->setGeometry(4, 40, 28, 28);
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        const QImage rest = next->grab().toImage();
        QTest::mouseClick(clicked, Qt::LeftButton, {}, QPoint(14, 14));
        ASSERT_TRUE(clicked->hasFocus());
        if (keys) QTest::keyClick(clicked, Qt::Key_Space);
        clicked->hide();  // as a command's button gives way to the next state's
        ASSERT_TRUE(next->hasFocus());
        EXPECT_EQ(next->grab().toImage() != rest, keys);
    }
}

// A window opened by a click, with the keys on its first check box: the box shows the cue at once, as
// the next key (Space) acts on it; its twin without the keys does not change.
TEST(focus_cue, AWindowOpenedByAClickShowsTheCueWhereItPutsTheKeys)
{
    kit_test::app();
    QDialog opener;
    auto* open_button = new CFlashButton(&opener);
    open_button->SetNormalBitmap(solid(16, 16, 0x59636E));
    open_button->setGeometry(4, 4, 28, 28);
    opener.show();
    QApplication::setActiveWindow(&opener);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&opener));
    QTest::mouseClick(open_button, Qt::LeftButton, {}, QPoint(14, 14));

    QDialog opened;
    CXPBitmapButton* boxes[2];
    for (int i = 0; i < 2; ++i) {
        boxes[i] = new CXPBitmapButton(&opened);
        boxes[i]->SetCheckMode(true);
        boxes[i]->SetBitmaps(solid(13, 13, 0xFFFFFF));
        boxes[i]->SetBkColor(QColor(0xE6, 0xEA, 0xEF));
        boxes[i]->setGeometry(4, 4 + 24 * i, 16, 16);
    }
    const QImage rest = boxes[1]->grab().toImage();
    boxes[0]->setFocus(Qt::TabFocusReason);
    opened.show();
    QApplication::setActiveWindow(&opened);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&opened));
    ASSERT_TRUE(boxes[0]->hasFocus());
    EXPECT_TRUE(boxes[0]->ShowsFocusCue());
    const QImage cued = boxes[0]->grab().toImage();
    EXPECT_GE(edge_change(rest, cued, QPoint(8, 0), QPoint(0, 1)), 3.0);
    EXPECT_EQ(boxes[1]->grab().toImage(), rest);
}

