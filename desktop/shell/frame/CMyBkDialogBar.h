#pragma once
// One of the main window's bars: a row of the window with its background picture (or the bar's colour
// when the skin has none) and the controls of its template at their places.

#include <QImage>
#include <QWidget>

class CMyBkDialogBar : public QWidget {
    Q_OBJECT
public:
    CMyBkDialogBar(int id, QColor colour, int height, QWidget* parent = nullptr);

    void SetBackground(const QImage& image) { background_ = image; update(); }
    QColor Colour() const { return colour_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor colour_;
    QImage background_;
};
