#pragma once
// The drop-down of the last ten dialled numbers under the main window's number edit: one button per
// number (newest first) and the clear button under them. A click puts the number back into the
// number edit. The list lives in the history file, so it survives restarts. It closes when the focus
// leaves the number edit, and on Escape there.

#include "desktop/controls/CMyBkDialog.h"

#include <vector>

class CConfigFile;
class CMyShadeButtonST;
class QLineEdit;

class CPhoneNumHistoryDlg : public CMyBkDialog {
    Q_OBJECT
public:
    static constexpr int kTemplate = 237;
    static constexpr int kClearButton = 555;
    static constexpr int kFirstNumber = 21000;
    static constexpr int kRowHeight = 24;
    static constexpr int kExtra = 2;  // pixels under the last row

    // Neither the history file nor the number edit is owned.
    CPhoneNumHistoryDlg(CConfigFile& history, QLineEdit& number_edit, QWidget* parent = nullptr);

    void AddNumber(const std::string& number);
    void OnNumberClicked(int id);
    void OnClearAll();
    void OnRemoveNumber(int id);  // message 1675: the number button to remove

    int NumberCount() const { return static_cast<int>(buttons_.size()); }
    CMyShadeButtonST* NumberButton(int row) const { return buttons_.at(static_cast<size_t>(row)); }
    CMyShadeButtonST* ClearButton() const { return clear_; }

protected:
    void reject() override {}
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CMyShadeButtonST* make_button(int id, const QString& text);
    void lay_out(int extra);
    void show_texts();

    CConfigFile& history_;
    QLineEdit& number_edit_;
    std::vector<CMyShadeButtonST*> buttons_;
    CMyShadeButtonST* clear_;
    int row_width_;
};
