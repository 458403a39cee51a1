#pragma once
// Asks which administrator account confirms the steps that need an administrator's rights (dialog 762).
// No password is asked here: the system's own elevation (pkexec) asks the administrator when such a step
// runs, and this program keeps no administrator password anywhere.

#include "desktop/browsers_dialogs/dialogs/dialog_look.h"
#include "desktop/controls/CBkDialog.h"

#include <string>
#include <vector>

class QComboBox;

class CPrivilegeDlg : public CBkDialog {
    Q_OBJECT
public:
    static constexpr int kTemplate = 762;
    static constexpr const char* kSection = "CPrivilegeDlg";

    // The accounts offered, the given one selected when it is among them, else the first.
    CPrivilegeDlg(const std::vector<std::string>& accounts, const std::string& selected, QWidget* parent = nullptr);

    std::string Account() const;
    QComboBox* Accounts() const { return accounts_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QComboBox* accounts_;
    dialog_look::dragger drag_;
};
