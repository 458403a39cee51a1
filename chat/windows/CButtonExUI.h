#pragma once
// A tool button that draws its icon over its status background, one pixel right and down while it
// is pushed. An icon that cannot be drawn is dropped after the first try.

#include <QIcon>
#include <QToolButton>

namespace parlone {

class CButtonExUI : public QToolButton {
    Q_OBJECT
public:
    explicit CButtonExUI(QWidget* parent = nullptr);

    void SetIconImage(const QIcon& icon);
    const QIcon& iconImage() const { return icon_; }
    QRect IconRect() const;  // where the icon is drawn in the current state

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QIcon icon_;
};

}  // namespace parlone
