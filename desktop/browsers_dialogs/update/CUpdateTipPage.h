#pragma once
// The update wizard's first page: the release notes and whether to update now (Next is "Yes",
// Cancel "No").

#include <QWizardPage>

class QLabel;
class QTextEdit;

class CUpdateTipPage : public QWizardPage {
    Q_OBJECT
public:
    static constexpr size_t kMaxNotes = 1023;

    explicit CUpdateTipPage(QWidget* parent = nullptr);

    // At most kMaxNotes platform bytes of the notes, cut in whole characters.
    void SetNotes(const std::string& notes);
    void initializePage() override;

    int mustUpdate = 0;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* picture_;
    QLabel* tips_;
    QTextEdit* notes_;
    QLabel* question_;
};
