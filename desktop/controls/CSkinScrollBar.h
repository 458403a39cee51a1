#pragma once
// A scroll bar drawn from one skin picture of 9 x 3 square cells (columns: the vertical bar's arrows,
// thumb and track, then the horizontal bar's; rows: normal, hover, pressed). It keeps its own scroll
// data and only reports to its parent through scrolled(); the parent changes the data in answer.

#include <QImage>
#include <QTimer>
#include <QWidget>

class CSkinScrollBar : public QWidget {
    Q_OBJECT
public:
    // Scroll codes and parts.
    static constexpr int kLineUp = 0, kLineDown = 1, kPageUp = 2, kPageDown = 3, kThumbPosition = 4,
                         kThumbTrack = 5, kOutside = -1;
    static constexpr int kFirstRepeatMs = 500, kRepeatMs = 100;

    struct ScrollInfo {
        int min = 0, max = 0, page = 0, pos = 0, track_pos = -1;
    };

    CSkinScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

    void SetBitmap(const QImage& skin);
    void SetScrollInfo(const ScrollInfo& info, bool redraw = true);
    const ScrollInfo& GetScrollInfo() const { return info_; }
    void SetRepeatTimes(int first_ms, int repeat_ms);
    // The part's place along the bar, [begin, end), as drawn; HitTest uses the mouse's thumb.
    QRect PartRect(int part) const;
    int HitTest(QPoint point) const;

signals:
    // WM_VSCROLL/WM_HSCROLL: the code and, for the thumb codes, the position.
    void scrolled(int code, int position);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent*) override {}  // swallowed
    void leaveEvent(QEvent* event) override;

private:
    int length() const;
    int along(QPoint p) const;
    // Thumb length with the extra the drawing (60) or the mouse (50) adds.
    int thumb_length(int extra, bool empty_when_no_range) const;
    QRect part_rect(int part, int extra) const;
    QRect cell(int column, int row) const;
    int column(int part) const;
    void on_repeat();
    void draw_part(QPainter& p, int part, int row);

    Qt::Orientation orientation_;
    QImage skin_;
    int s_ = 0;
    ScrollInfo info_;
    bool dragging_ = false;
    int press_along_ = 0, pos_at_press_ = 0;
    int pressed_ = kOutside, hot_ = kOutside;
    bool outside_ = false;
    QTimer first_timer_, repeat_timer_;
};
