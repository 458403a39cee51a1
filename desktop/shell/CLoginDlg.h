#pragma once
// The login window (dialog 240) as far as the start-up needs it: it hosts the agent-panel control
// (id 739), starts the service through it and opens the link at its set-up. Closing it ends the
// desktop.

#include "desktop/controls/CBkDialog.h"
#include "desktop/shell/CCorvane.h"

#include <string>
#include <vector>

class CLoginDlg : public CBkDialog {
    Q_OBJECT
public:
    static constexpr const char* kServiceProgram = "Quorvex";
    static constexpr const char* kTitle = "TAMBRA Client － 登录";

    // program_dir holds the service program; env_overrides go to the service's environment.
    CLoginDlg(const std::string& program_dir, std::vector<std::string> env_overrides, QWidget* parent = nullptr);

    // Starts the service and hands it the access code. False when the service program is missing or
    // cannot be started.
    bool SetUp(int32_t start_flags);

    CCorvane& Control() { return corvane_; }

signals:
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::string program_dir_;
    std::vector<std::string> env_overrides_;
    CCorvane corvane_;
};
