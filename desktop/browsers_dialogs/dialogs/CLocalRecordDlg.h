#pragma once
// The local recordings folder: shows where the service puts the agent's call recordings, lets the agent
// choose another folder, opens the recordings ("RecordFiles" below the folder) in the desktop's file
// manager, and stores the choice as [RecSettings] RecPath of Config.ini when closed with its X. Enter
// closes it without storing; Escape does nothing.

#include "desktop/browsers_dialogs/dialogs/dialog_look.h"
#include "desktop/controls/CBkDialog.h"

#include <functional>
#include <string>

class CShadeButtonST;
class CXPButton;
class QLabel;
class QPlainTextEdit;

class CLocalRecordDlg : public CBkDialog {
    Q_OBJECT
public:
    static constexpr int kTemplate = 284;
    static constexpr const char* kSection = "CLocalRecordDlg";
    static constexpr const char* kRecordFolder = "RecordFiles";

    // The folder browser: the owner, its title and the folder it starts in; an empty text when the
    // agent chose none.
    using folder_chooser = std::function<std::string(QWidget* owner, const std::string& title, const std::string& start)>;

    // config_path is Config.ini; the history file is the process's (g_ConfigFile).
    explicit CLocalRecordDlg(const std::string& config_path, QWidget* parent = nullptr);

    void SetFolderChooser(folder_chooser chooser) { chooser_ = std::move(chooser); }
    const std::string& Folder() const { return folder_; }
    QPlainTextEdit* Content() const { return content_; }

    void OnChangeFolder();
    void OnOpenFolder();
    void OnSave();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void show_folder();

    std::string config_path_;
    std::string folder_;
    folder_chooser chooser_;
    QPlainTextEdit* content_;
    dialog_look::dragger drag_;
};
