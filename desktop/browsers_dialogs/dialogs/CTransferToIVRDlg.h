#pragma once
// The modal dialog that collects what goes with a transfer to the voice menu: a language and a
// business type from the lists the control reports, and a free text.

#include "desktop/controls/CBkDialog.h"

#include <string>

class IAgentPanel;
class QComboBox;
class QLabel;
class QPlainTextEdit;

class CTransferToIVRDlg : public CBkDialog {
    Q_OBJECT
public:
    static constexpr int kTemplate = 28;

    explicit CTransferToIVRDlg(IAgentPanel& panel, QWidget* parent = nullptr);

    // Button 725: takes the texts and closes with accept.
    void OnOK();

    const std::string& FreeText() const { return text_; }
    const std::string& Language() const { return language_; }
    const std::string& BusinessType() const { return business_type_; }
    QComboBox* Languages() const { return languages_; }
    QComboBox* BusinessTypes() const { return types_; }
    QPlainTextEdit* FreeTextEdit() const { return free_text_; }
    // Shown when the control has no lists to offer.
    QLabel* Refusal() const { return refusal_; }

protected:
    void reject() override {}
    void keyPressEvent(QKeyEvent* event) override;

private:
    QComboBox* languages_;
    QComboBox* types_;
    QPlainTextEdit* free_text_;
    QLabel* refusal_;
    std::string text_, language_, business_type_;
};

// The tool bar's transfer to the voice menu (command 578): with the dialog when [OutDialMode]
// TransferToIVR is set, else with empty texts. False when the control refused the transfer.
bool TransferToIVR(IAgentPanel& panel, bool with_dialog, QWidget* parent);
// The second verification (command 756).
bool SecondVerification(IAgentPanel& panel);
