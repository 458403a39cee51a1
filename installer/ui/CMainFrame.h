#pragma once
// The full-screen frame behind the wizard: its caption and borders lie outside the screen, and its
// view paints the package's background picture stretched over it (dark grey without one).

#include <QImage>
#include <QRect>
#include <QWidget>

class CChildView : public QWidget {
public:
    explicit CChildView(QWidget* parent = nullptr);
    void LoadBackground();  // the package's "back.bmp" of folder "Installer"
    bool HasBackground() const { return !background_.isNull(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage background_;
};

class CMainFrame : public QWidget {
public:
    static constexpr int kMarginX = 25;
    static constexpr int kMarginY = 50;

    CMainFrame();
    CChildView* View() const { return view_; }
    // (-25, -50) with the screen's size grown by 50 x 100.
    static QRect FrameGeometry(const QSize& screen);

private:
    CChildView* view_;
};
