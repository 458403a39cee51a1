#pragma once
// One line of the free-agent list: kind 1 an entry the agent can pick (a person box, bold text, an
// action picture and a chevron), kind 2 a heading. The pointer over it shows a soft highlight; a press
// on a kind-1 entry's picture asks the owner to act on the entry.

#include <QImage>
#include <QWidget>

#include <string>

class CMyStatic : public QWidget {
    Q_OBJECT
public:
    enum Kind { kEntry = 1, kHeading = 2 };
    static constexpr int kMaxShown = 8;  // display texts longer than this are cut with "..."

    CMyStatic(const std::string& text, const QRect& rect, int kind, QWidget* parent = nullptr);

    void SetText(const std::string& text);
    const std::string& DisplayText() const { return display_; }
    const std::string& NamePart() const { return name_; }
    const std::string& FullText() const { return full_; }
    bool GetShowFlag() const { return show_flag_; }
    void SetShowFlag(bool on) { show_flag_ = on; }
    void MoveAndShow(const QRect& rect, bool show);
    bool Hovered() const { return hovered_; }
    QRect PictureRect() const { return picture_; }

    // The pattern images of the picture (767), the hovered box (788) and the box at rest (791).
    void SetImages(const QImage& picture, const QImage& box_hovered, const QImage& box);

signals:
    // The kind-1 entry's action picture was pressed (the display text names the entry).
    void actionPressed(const QString& display_text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void Layout();

    std::string full_, name_, display_;
    int kind_;
    bool hovered_ = false;
    bool show_flag_ = true;
    bool laid_out_ = false;
    QRect box_, text_, picture_;
    QImage picture_image_, box_hovered_image_, box_image_;
};
