#pragma once
// A text notice a platform server pushed to the agent, with its sender, shown modally. For the login
// server's notices the agent can tick "do not show again", which skips that notice number later.

#include "desktop/controls/CBkDialog.h"

#include <cstdint>
#include <functional>
#include <string>

class CConfigFile;
class QCheckBox;
class QLineEdit;
class QPlainTextEdit;

class CSvrmsgShowDlg : public CBkDialog {
    Q_OBJECT
public:
    static constexpr int kTemplate = 726;

    CSvrmsgShowDlg(const std::string& sender, const std::string& message, bool with_check, QWidget* parent = nullptr);

    bool Checked() const;
    QCheckBox* CheckBox() const { return check_; }
    QPlainTextEdit* MessageEdit() const { return message_; }

private:
    QLineEdit* sender_;
    QPlainTextEdit* message_;
    QCheckBox* check_;
};

// Runs the dialog modally; true when "do not show again" was ticked.
bool ShowServerMessage(const std::string& sender, const std::string& text, bool with_check, QWidget* parent = nullptr);

// A login server's notice: shown unless the main window is closing or the agent skipped its number;
// a tick stores the number as the one to skip. dialog runs the window (ShowServerMessage by default).
using server_message_dialog = std::function<bool(const std::string& sender, const std::string& text, bool with_check)>;
void ShowLoginNotice(CConfigFile& history, bool closing, int32_t id, const std::string& sender, const std::string& text,
                     const server_message_dialog& dialog);
