#pragma once
// The LED-segment text display of the state clock: digits, '-', ':', '.' and spaces, each digit drawn
// as seven segments, lit in the on colour, the others in the off colour.

#include <QColor>
#include <QString>
#include <QWidget>

class CDigistring : public QWidget {
    Q_OBJECT
public:
    explicit CDigistring(QWidget* parent = nullptr);

    void SetText(const QString& text);
    const QString& GetText() const { return text_; }
    void SetColor(QColor off, QColor on);
    void SetBackColor(QColor back);

    // The segments ('a' top, clockwise to 'f', 'g' the middle) lit for a character; empty for one
    // drawn otherwise or not at all.
    static QString Segments(QChar c);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QColor off_{0x00, 0x40, 0x00};
    QColor on_{0x00, 0xFF, 0x00};
    QColor back_{Qt::black};
};
