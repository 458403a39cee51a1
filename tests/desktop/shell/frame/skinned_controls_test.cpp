// The skinned scroll bar and the bitmap slider of the pop-up dialogs.

#include "frame_fixture.h"

#include "desktop/controls/CSkinScrollBar.h"
#include "desktop/controls/XBitmapSlider.h"

using namespace frame_test;

namespace {

// A 117 x 39 skin: cells of 13.
QImage skin()
{
    QImage i(117, 39, QImage::Format_ARGB32);
    i.fill(Qt::gray);
    return i;
}

struct scroll_bar : ::testing::Test {
    QApplication& app = shell_test::app();
    QWidget parent;
    CSkinScrollBar bar{Qt::Vertical, &parent};
    std::vector<std::pair<int, int>> sent;

    scroll_bar()
    {
        bar.resize(20, 226);  // 200 pixels of track
        bar.SetBitmap(skin());
        bar.SetScrollInfo({0, 99, 10, 0, -1});
        bar.SetRepeatTimes(30, 10);
        parent.show();
        QObject::connect(&bar, &CSkinScrollBar::scrolled, [this](int code, int pos) { sent.emplace_back(code, pos); });
    }
};

}  // namespace

TEST_F(scroll_bar, GeometryFollowsTheSkinAndTheScrollData)
{
    EXPECT_EQ(bar.width(), 13);  // one cell thick
    // Drawn thumb: 10 x 200 / 100 + 60; the mouse's thumb is 10 pixels shorter.
    EXPECT_EQ(bar.PartRect(CSkinScrollBar::kThumbTrack), QRect(0, 13, 13, 80));
    EXPECT_EQ(bar.HitTest(QPoint(5, 13 + 75)), CSkinScrollBar::kPageDown);
    EXPECT_EQ(bar.HitTest(QPoint(5, 13 + 65)), CSkinScrollBar::kThumbTrack);
    EXPECT_EQ(bar.HitTest(QPoint(5, 5)), CSkinScrollBar::kLineUp);
    EXPECT_EQ(bar.HitTest(QPoint(5, 220)), CSkinScrollBar::kLineDown);
    EXPECT_EQ(bar.HitTest(QPoint(5, -1)), CSkinScrollBar::kOutside);
    // A page as large as the range draws no thumb.
    bar.SetScrollInfo({0, 99, 100, 0, -1});
    EXPECT_TRUE(bar.PartRect(CSkinScrollBar::kThumbTrack).isEmpty());
    EXPECT_EQ(bar.HitTest(QPoint(5, 113)), CSkinScrollBar::kThumbTrack);
    // A list that fits (range 0, page 90): the thumb fills the track and leaves the last arrow free.
    bar.SetScrollInfo({0, 0, 90, 0, -1});
    EXPECT_EQ(bar.PartRect(CSkinScrollBar::kThumbTrack), QRect(0, 13, 13, 200));
    EXPECT_EQ(bar.HitTest(QPoint(5, 220)), CSkinScrollBar::kLineDown);
}

TEST_F(scroll_bar, ArrowsRepeatWhileHeldAndTheThumbDragsWithinTheRange)
{
    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(5, 220));
    ASSERT_EQ(sent.size(), 1u);  // at once
    EXPECT_EQ(sent[0].first, CSkinScrollBar::kLineDown);
    EXPECT_TRUE(run_until([&] { return sent.size() >= 3; }, std::chrono::milliseconds(500)));
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(5, 220));
    const size_t after = sent.size();
    run_until([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(sent.size(), after);

    sent.clear();
    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(5, 20));  // on the thumb
    EXPECT_TRUE(sent.empty());
    QTest::mouseMove(&bar, QPoint(5, 400));  // past the end
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(5, 400));
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent.front(), std::make_pair(int(CSkinScrollBar::kThumbTrack), 90));  // max - min - page + 1
    EXPECT_EQ(sent.back(), std::make_pair(int(CSkinScrollBar::kThumbPosition), 90));
    EXPECT_EQ(bar.GetScrollInfo().track_pos, -1);
}

namespace {

// The volume pop-up: counts the slider's position messages.
struct popup_window : QWidget {
    int moves = 0;
    bool event(QEvent* e) override
    {
        if (e->type() != platform::window_message::type()) return QWidget::event(e);
        moves += static_cast<platform::window_message*>(e)->message() == XBitmapSlider::kPositionChanged;
        return true;
    }
};

}  // namespace

TEST(bitmap_slider, ThumbAndPositionFollowTheChannel)
{
    shell_test::app();
    popup_window popup;
    popup.resize(43, 130);
    XBitmapSlider slider(&popup);
    slider.SetSliderRect(QRect(10, 10, 29, 90));
    slider.SetRange(0, 65535);
    popup.show();
    EXPECT_EQ(slider.ChannelRect(), QRect(QPoint(8, 3), QPoint(11, 86)));
    slider.SetPos(0);
    EXPECT_EQ(slider.ThumbRect().height(), 18);
    slider.SetPos(65535);
    EXPECT_EQ(slider.ThumbRect().height(), 17);  // near the bottom
    EXPECT_EQ(slider.PosFromPoint(3 + 5), 0);    // snaps to the ends
    EXPECT_EQ(slider.PosFromPoint(87 - 5), 65535);
    // A press outside the channel starts dragging without moving; a move inside moves.
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(1, 40));
    EXPECT_EQ(slider.GetPos(), 65535);
    QTest::mouseMove(&slider, QPoint(10, 45));
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(10, 45));
    EXPECT_EQ(slider.GetPos(), 65535 * 42 / 84);
    QApplication::processEvents();
    EXPECT_EQ(popup.moves, 1);
}
