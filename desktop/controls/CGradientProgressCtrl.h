#pragma once
// A progress bar painted in colour bands, with an optional percentage text. Its colours and the
// percentage flag are set by writing the fields.

#include <QColor>
#include <QWidget>

class CGradientProgressCtrl : public QWidget {
    Q_OBJECT
public:
    explicit CGradientProgressCtrl(QWidget* parent = nullptr, Qt::Orientation orientation = Qt::Horizontal);

    void SetRange(int lower, int upper);
    void SetPos(int position);
    void SetStep(int step) { step_ = step; }
    void StepIt() { SetPos(position_ + step_); }
    int GetPos() const { return position_; }

    QColor m_clrStart{0xFF, 0, 0};  // 0x0000FF as the window system writes it: red
    QColor m_clrEnd{0, 0, 0xFF};
    QColor m_clrBkGround;
    QColor m_clrText{Qt::white};
    bool m_bShowPercent = false;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::Orientation orientation_;
    int lower_ = 0;
    int upper_ = 100;
    int step_ = 10;
    int position_ = 0;
};
