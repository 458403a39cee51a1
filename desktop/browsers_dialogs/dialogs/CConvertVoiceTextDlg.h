#pragma once
// The speech-to-text window: the sentences the service's engine recognised in the call, the agent's
// right-aligned in red, the customer's left-aligned in blue, others centred in green. Which side is
// recognised, the pause that ends a sentence and the audio's transport go to the service at once as
// named commands.

#include "desktop/controls/CBkDialog.h"

#include <map>
#include <string>

class IAgentPanel;
class QCheckBox;
class QRadioButton;
class QTextEdit;

class CConvertVoiceTextDlg : public CBkDialog {
    Q_OBJECT
public:
    static constexpr int kTemplate = 293;

    // Opening sends the transport, the pause and the sides, and marks what it sent.
    explicit CConvertVoiceTextDlg(IAgentPanel& panel, QWidget* parent = nullptr);

    // The data of the control's information "ATTEngineOnResult".
    void AppendResult(const std::string& text);
    void ChangeEngineState();

    QTextEdit* Transcript() const { return transcript_; }
    QCheckBox* AgentSide() const { return agent_; }
    QCheckBox* CustomerSide() const { return customer_; }
    QRadioButton* Radio(int id) const { return radios_.at(id); }

protected:
    void reject() override { hide(); }  // Escape: as its hide button
    void keyPressEvent(QKeyEvent* event) override;

private:
    void send(const char* name, const std::string& value);

    IAgentPanel& panel_;
    QCheckBox* agent_;
    QCheckBox* customer_;
    std::map<int, QRadioButton*> radios_;
    QTextEdit* transcript_;
    bool agent_state_ = false, customer_state_ = true;  // remembered between openings
};
