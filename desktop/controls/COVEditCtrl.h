#pragma once
// A line edit with a flat two-colour frame around it and a white background.

#include <QColor>
#include <QLineEdit>

class COVEditCtrl : public QLineEdit {
    Q_OBJECT
public:
    explicit COVEditCtrl(QWidget* parent = nullptr);
    // Top-left and bottom-right of the outer frame, then of the frame drawn over it.
    void SetColors(QColor c1, QColor c2, QColor c3, QColor c4);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor colours_[4];
};
