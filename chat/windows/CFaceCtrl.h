#pragma once
// The face grid: one page of faces in cells, the cell under the pointer framed, and a zoom box that
// shows it larger and animates it frame by frame.

#include "chat/windows/FaceList.h"

#include <QImage>
#include <QTimer>
#include <QWidget>

#include <vector>

namespace parlone {

struct AnimatedPicture {
    std::vector<QImage> frames;
    std::vector<int> delays;  // ms, at least kMinFrameDelay
};

constexpr int kMinFrameDelay = 100;

// Every frame of a picture file with its delay; no frames when it cannot be read.
AnimatedPicture LoadAnimatedPicture(const QString& file);

class CFaceCtrl : public QWidget {
    Q_OBJECT
public:
    explicit CFaceCtrl(QWidget* parent = nullptr);

    void SetFaceList(const FaceList* faces);
    void SetGrid(int rows, int columns, QSize item, QSize zoom);
    int hoveredCell() const { return hovered_; }
    int frame() const { return frame_; }
    int pageCount() const { return pageCount_; }
    int HitTest(QPoint point) const;
    const FaceItem* FaceAt(int cell) const;

signals:
    void clicked(int cell);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void LoadPage();
    void NextFrame();
    QRect CellRect(int cell) const;

    const FaceList* faces_ = nullptr;
    int rows_ = 8, columns_ = 15;
    QSize item_{28, 28}, zoom_{84, 84};
    int pageCount_ = 0;
    int hovered_ = -1;
    int frame_ = 0;
    QRect zoomBox_;
    std::vector<AnimatedPicture> pictures_;
    std::vector<const FaceItem*> pageFaces_;
    QTimer timer_;
};

}  // namespace parlone
