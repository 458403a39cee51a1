/*
 * Loads the faces of a list with all their frames and shows them as a grid. pictures_ and
 * pageFaces_ run in parallel, and their common index is the cell number that HitTest returns and
 * clicked carries. Mouse moves set hovered_, zoomBox_ and frame_, the timer advances frame_, and
 * paintEvent draws from that state alone. SetGrid has to come before SetFaceList, which uses the
 * rows and columns to count pages and load.
 */
#include "chat/windows/CFaceCtrl.h"

#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace parlone {
namespace {

const QColor kLineColor(223, 230, 246);
const QColor kHoverColor(0, 0, 255);
const QColor kZoomFrameColor(0, 138, 255);

// The image shrunk to fit the box when it is larger, centred in it.
QRect Fitted(const QImage& image, const QRect& box)
{
    QSize size = image.size();
    if (size.width() > box.width() || size.height() > box.height())
        size.scale(box.size(), Qt::KeepAspectRatio);
    // The + 1 rounds an odd remainder up: an image 21 wide in a box 26 wide gets 3 pixels on the
    // left and 2 on the right.
    return QRect(box.left() + (box.width() - size.width() + 1) / 2, box.top() + (box.height() - size.height() + 1) / 2,
                 size.width(), size.height());
}

}  // namespace

AnimatedPicture LoadAnimatedPicture(const QString& file)
{
    AnimatedPicture picture;
    QImageReader reader(file);
    for (int i = 0; i < 1000; ++i) {  // bounded: a broken file cannot keep it reading
        const QImage frame = reader.read();
        // A null frame means the end or a read error; the frames read before it are kept.
        if (frame.isNull())
            break;
        picture.frames.push_back(frame);
        // Raises short or missing delays, so a frame marked 40 ms stays for 100 and NextFrame
        // cannot restart the timer with 0.
        picture.delays.push_back(std::max(reader.nextImageDelay(), kMinFrameDelay));
        // A failed jump alone does not end the loop: with a reported count of 5 and 3 frames read
        // it goes on. A count of 0, given when the format cannot tell, ends it after the first
        // frame.
        if (!reader.jumpToNextImage() && reader.imageCount() <= static_cast<int>(picture.frames.size()))
            break;
    }
    return picture;
}

CFaceCtrl::CFaceCtrl(QWidget* parent) : QWidget(parent)
{
    // Without tracking, Qt sends move events just while a button is held, and hovering would do
    // nothing.
    setMouseTracking(true);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    // Single shot because frames have their own delays; NextFrame restarts it with the next one.
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &CFaceCtrl::NextFrame);
}

void CFaceCtrl::SetGrid(int rows, int columns, QSize item, QSize zoom)
{
    rows_ = rows;
    columns_ = columns;
    item_ = item;
    zoom_ = zoom;
}

void CFaceCtrl::SetFaceList(const FaceList* faces)
{
    // Just the pointer is kept, and pageFaces_ points at items inside the list, so the list must
    // outlive this control and stay unchanged while shown.
    faces_ = faces;
    const int perPage = rows_ * columns_;
    const int count = faces ? static_cast<int>(faces->faces.size()) : 0;
    // Rounds up: with 120 cells, 121 faces give (121 + 119) / 120 = 2 pages. A null list counts as
    // empty and gives 0, which keeps LoadPage from dereferencing it.
    pageCount_ = perPage > 0 ? (count + perPage - 1) / perPage : 0;
    if (pageCount_ > 0)
        LoadPage();
}

void CFaceCtrl::LoadPage()
{
    pictures_.clear();
    pageFaces_.clear();
    const size_t perPage = static_cast<size_t>(rows_ * columns_);
    // The limit counts list positions, not loaded pictures, so unreadable files leave free cells
    // at the end instead of drawing in later faces.
    for (size_t i = 0; i < faces_->faces.size() && i < perPage; ++i) {
        AnimatedPicture picture = LoadAnimatedPicture(faces_->faces[i].file);
        if (picture.frames.empty())
            continue;  // the faces after it move up one cell
        pictures_.push_back(std::move(picture));
        pageFaces_.push_back(&faces_->faces[i]);
    }
    update();
}

QRect CFaceCtrl::CellRect(int cell) const
{
    // Cells run row by row: with 15 columns of 28 pixels, cell 17 is column 2 of row 1, at (56,
    // 28).
    return QRect((cell % columns_) * item_.width(), (cell / columns_) * item_.height(), item_.width(), item_.height());
}

int CFaceCtrl::HitTest(QPoint point) const
{
    // Tests filled cells only, so a point on an empty cell gives -1, like one outside the grid.
    for (int cell = 0; cell < static_cast<int>(pictures_.size()); ++cell) {
        if (CellRect(cell).contains(point))
            return cell;
    }
    return -1;
}

const FaceItem* CFaceCtrl::FaceAt(int cell) const
{
    return cell >= 0 && cell < static_cast<int>(pageFaces_.size()) ? pageFaces_[static_cast<size_t>(cell)] : nullptr;
}

void CFaceCtrl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(kLineColor);
    for (int r = 0; r < rows_; ++r)
        painter.drawLine(0, r * item_.height(), width(), r * item_.height());
    for (int c = 0; c < columns_; ++c)
        painter.drawLine(c * item_.width(), 0, c * item_.width(), height());
    for (int i = 0; i < static_cast<int>(pictures_.size()); ++i) {
        // front() relies on LoadPage having left out pictures without frames.
        const QImage& image = pictures_[static_cast<size_t>(i)].frames.front();
        painter.drawImage(Fitted(image, CellRect(i).adjusted(1, 1, -1, -1)), image);
    }
    if (hovered_ < 0)
        return;
    painter.setPen(kHoverColor);
    painter.drawRect(CellRect(hovered_).adjusted(1, 1, -1, -1));
    painter.setPen(kZoomFrameColor);
    painter.fillRect(zoomBox_, Qt::white);
    // drawRect with a thin pen reaches one pixel further right and down than its rectangle, so
    // this keeps the frame inside zoomBox_.
    painter.drawRect(zoomBox_.adjusted(0, 0, -1, -1));
    const AnimatedPicture& picture = pictures_[static_cast<size_t>(hovered_)];
    const QImage& image = picture.frames[static_cast<size_t>(frame_) % picture.frames.size()];
    painter.drawImage(Fitted(image, zoomBox_.adjusted(1, 1, -1, -1)), image);
}

void CFaceCtrl::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    const int cell = HitTest(point);
    if (cell == hovered_)
        return;  // within one cell: no redraw, the animation runs on
    QToolTip::hideText();
    timer_.stop();
    frame_ = 0;
    hovered_ = cell;
    if (cell >= 0) {
        setToolTip(pageFaces_[static_cast<size_t>(cell)]->tip);
        // The box goes to the side away from the pointer. In a grid 420 wide, a pointer at x 100
        // puts an 84 wide box at 336, and a pointer at 300 puts it at 1.
        const int left = point.x() < width() / 2 ? width() - zoom_.width() : 1;
        zoomBox_ = QRect(left, 1, zoom_.width(), zoom_.height());
        const AnimatedPicture& picture = pictures_[static_cast<size_t>(cell)];
        if (picture.frames.size() > 1)
            timer_.start(picture.delays.front());
    }
    update();
}

void CFaceCtrl::leaveEvent(QEvent*)
{
    hovered_ = -1;
    timer_.stop();
    update();
}

void CFaceCtrl::mousePressEvent(QMouseEvent* event)
{
    const int cell = HitTest(event->position().toPoint());
    // A click on an empty cell emits nothing, so it does not close the picker.
    if (cell >= 0)
        emit clicked(cell);
}

void CFaceCtrl::NextFrame()
{
    if (hovered_ < 0)
        return;
    const AnimatedPicture& picture = pictures_[static_cast<size_t>(hovered_)];
    // Wraps round, so three frames run 0, 1, 2, 0; the timer then takes the delay of the frame now
    // shown.
    frame_ = (frame_ + 1) % static_cast<int>(picture.frames.size());
    timer_.start(picture.delays[static_cast<size_t>(frame_)]);
    update();
}

}  // namespace parlone
