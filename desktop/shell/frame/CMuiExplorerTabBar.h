#pragma once
// The tab bar: the tab strip and, at its right end, the first/previous/next/last buttons and the
// close-others button, placed again at every size change; a double click on its free area asks for a
// new tab.

#include <QWidget>

class CMuiExplorerTabBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kId = 217;

    explicit CMuiExplorerTabBar(int height, QWidget* parent = nullptr);

signals:
    void doubleClicked();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};
