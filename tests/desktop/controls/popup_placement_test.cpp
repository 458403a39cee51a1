// Where a pop-up opens: next to its control, inside the work area, never over the control when there
// is room on either side.

#include "desktop/controls/PopupPlacement.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* what;
    QRect anchor;
    QSize popup;
    QPoint expected;
};

const QRect kWorkArea(0, 0, 1280, 800);

const Case kCases[] = {
    {"under the control, left edges aligned", {333, 31, 27, 21}, {207, 242}, {333, 52}},
    {"no room under it: above it", {333, 700, 27, 21}, {207, 242}, {333, 458}},
    {"at the right edge: moved left into the area", {1250, 31, 24, 24}, {207, 242}, {1073, 55}},
    {"left of the area: moved right into it", {-40, 31, 24, 24}, {100, 50}, {0, 55}},
    {"room on neither side: at the area's bottom", {10, 300, 20, 200}, {100, 400}, {10, 400}},
    {"larger than the area: its top-left corner shows", {10, 10, 20, 20}, {1400, 900}, {0, 0}},
    {"an empty anchor is a point", {500, 790, 0, 0}, {100, 40}, {500, 750}},
};

}  // namespace

TEST(popup_placement, NextToItsControlInsideTheWorkArea)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const QPoint at = PopupPlace(c.anchor, c.popup, kWorkArea);
        EXPECT_EQ(at, c.expected);
        const QRect placed(at, c.popup);
        if (c.popup.width() <= kWorkArea.width() && c.popup.height() <= kWorkArea.height()) {
            EXPECT_TRUE(kWorkArea.contains(placed));
        }
    }
}

TEST(popup_placement, AWorkAreaThatDoesNotStartAtTheOrigin)
{
    const QRect area(100, 30, 800, 600);  // a panel at the top and one at the left
    EXPECT_EQ(PopupPlace(QRect(120, 40, 30, 20), QSize(200, 100), area), QPoint(120, 60));
    EXPECT_EQ(PopupPlace(QRect(50, 40, 30, 20), QSize(200, 100), area), QPoint(100, 60));
    EXPECT_EQ(PopupPlace(QRect(120, 600, 30, 20), QSize(200, 100), area), QPoint(120, 500));
}
