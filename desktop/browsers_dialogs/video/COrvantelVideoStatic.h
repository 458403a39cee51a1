#pragma once
// One pane of the video window: the stream's latest picture stretched over the pane, or, without one,
// a blank pane in a 2-pixel grey frame (light grey for the first stream's pane, white for the second's)
// that says so in its middle.
// A click on the pane is its command.

#include <QWidget>

#include <cstdint>

class COrvantelVideoStatic : public QWidget {
    Q_OBJECT
public:
    explicit COrvantelVideoStatic(QWidget* parent = nullptr);

    void SetRole(int role);
    void SetBlankText(const QString& text);
    // With a frame, converts the I420 frame buffer into the image buffer and paints it at once; the
    // caller has checked that both buffers hold a picture of that size.
    void SetFrame(bool has_frame, const uint8_t* frame, uint8_t* image, uint16_t width, uint16_t height);
    bool HasFrame() const { return has_frame_; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool has_frame_ = false;
    const uint8_t* frame_ = nullptr;
    uint8_t* image_ = nullptr;
    uint16_t width_ = 0, height_ = 0;
    int role_ = 0;
    QString blank_text_;
};
