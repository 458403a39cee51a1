#pragma once
// The tool bar's number entry. While it holds no number its text is the hint ("PUBLIC"
// "EDIT_PHONE_NUMBER"), in grey: coming into it empties it, and a click into it asks for the
// dialled-number history (Tab does not); leaving it empty puts the hint back. A number too long for the
// edit is drawn smaller, so that all of it stays readable.

#include <QLineEdit>

class NumberEdit : public QLineEdit {
    Q_OBJECT
public:
    static constexpr int kFontPixels = 27, kSmallestFontPixels = 12;

    explicit NumberEdit(QWidget* parent = nullptr);

    bool ShowsPlaceholder() const;
    void ShowPlaceholder();

signals:
    void historyWanted();  // clicked or put into while it showed the hint

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void on_text();

    QColor number_colour_;
};
