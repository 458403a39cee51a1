#pragma once
// The out-dial line configuration: the caller numbers of the customer's trunks, offered and chosen.
// The service sends the trunks after login and on every change; the choice goes back with the
// command "UpdateTrunksFromGui", for this login only or saved.

#include "desktop/controls/CBkDialog.h"

#include <functional>
#include <string>

class IAgentPanel;
class QListWidget;

class CGatewaySettingsDlg : public CBkDialog {
    Q_OBJECT
public:
    static constexpr int kTemplate = 294;

    explicit CGatewaySettingsDlg(IAgentPanel& panel, QWidget* parent = nullptr);

    // The service's trunk text ("UpdateTrunksFromService"). The lists keep what they hold.
    void LoadTrunks(const std::string& text);
    // Buttons 1024 (save) and 1025: sends the choice (nothing for unusable trunks) and hides.
    void SaveTrunks(bool save);
    void MoveToChosen();   // ">>"
    void MoveToOffered();  // "<<"

    // Whether the main window is visible: the change tip shows only then.
    void SetMainWindowVisible(std::function<bool()> probe) { main_visible_ = std::move(probe); }
    QListWidget* Offered() const { return offered_; }
    QListWidget* Chosen() const { return chosen_; }

signals:
    // The service changed the active numbers on its own: the main window's help tip, with its text.
    void trunksChangedTip(const std::string& html);

protected:
    void reject() override { hide(); }
    void keyPressEvent(QKeyEvent* event) override;

private:
    IAgentPanel& panel_;
    std::string trunks_;
    QListWidget* offered_;
    QListWidget* chosen_;
    std::function<bool()> main_visible_;
};
