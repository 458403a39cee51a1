#pragma once
// One item of the out-dial agent chooser: a group header (kind 1) spanning the list, with an open or
// closed mark at its left, or an agent (kind 2); an agent shows its short text, a header its whole
// name (cut only where the row runs out), each with an 18 x 18 dial icon after it. A press on the icon dials the item; a press elsewhere on a header opens or closes it.

#include <QImage>
#include <QWidget>

#include <string>

class ChooserItem : public QWidget {
    Q_OBJECT
public:
    enum Kind { kHeader = 1, kAgent = 2 };
    static constexpr int kIcon = 18;
    static constexpr int kMark = 14;  // room for a header's open/closed mark

    ChooserItem(const std::string& text, const QRect& rect, Kind kind, QWidget* parent);

    Kind ItemKind() const { return kind_; }
    const std::string& WholeText() const { return whole_; }
    const std::string& DialText() const { return dial_; }
    const std::string& ShownText() const { return shown_; }
    std::string department;  // an agent's group, for the dial kind
    bool show_flag = true;
    bool expanded = true;
    QRect place;  // where it is, also while hidden

    void MoveAndShow(const QRect& where, bool show);
    QRect IconRect() const;

signals:
    void dialPressed(ChooserItem* item);
    void headerPressed(ChooserItem* item);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    int text_left() const { return kind_ == kHeader ? kMark + 4 : 4; }
    QString drawn_text() const;

    Kind kind_;
    std::string whole_, dial_, shown_;
    QImage icon_;
};
