#pragma once
// The volume pop-ups' vertical slider: from four pictures, or from four colours without them. Every
// change of the position by the mouse or by the keys (Up and Down move the thumb a step) posts message
// 1708 to the parent, which reads GetPos.

#include <QImage>
#include <QWidget>

class XBitmapSlider : public QWidget {
    Q_OBJECT
public:
    static constexpr uint32_t kPositionChanged = 1708;
    static constexpr int kKeySteps = 20;  // Up or Down pressed this often crosses the whole range

    explicit XBitmapSlider(QWidget* parent = nullptr);

    void LoadBitmaps(const QImage& thumb, const QImage& channel, const QImage& filled, const QImage& background);
    void SwapChannelBitmaps();
    void SetSliderRect(const QRect& rect);
    void SetRange(int minimum, int maximum) { min_ = minimum, max_ = maximum; }
    void SetPos(int position) { pos_ = position; }
    int GetPos() const { return pos_; }
    int GetRangeMax() const { return max_; }
    void SetBkColor(QColor colour) { background_colour_ = thumb_colour_ = colour; }
    QRect ChannelRect() const { return channel_; }
    QRect ThumbRect() const;
    int PosFromPoint(int y) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void moved_to(int y);
    void set_moved(int position);

    QImage thumb_, channel_image_, filled_, background_;
    bool loaded_ = false;
    QColor background_colour_{0xF1, 0xF1, 0xF1}, channel_colour_{0x66, 0x66, 0x66}, filled_colour_{0x01, 0xCE, 0x59},
        thumb_colour_{0xF0, 0xF0, 0xF0};
    QRect channel_{0, 0, 5, 26};
    int pos_ = 0, min_ = 0, max_ = 100;
    bool dragging_ = false;
};
