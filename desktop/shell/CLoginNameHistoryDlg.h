#pragma once
// The login-name drop-down under the account box (dialog 380): up to ten accounts that logged in on
// this computer, newest first, and a button that clears them. The list lives in "TAMBRA_Client.ini"
// ([LoginNameHistory], keys "1" to "10"). It holds names only: a password is never written there.
// By keys it opens on the first name: Up and Down move among the names, Enter or Space picks one, and
// Tab goes down the list to the clear button last.

#include "desktop/controls/CMyBkDialog.h"
#include "desktop/foundation/ConfigFile.h"

#include <string>
#include <vector>

class CMyShadeButtonST;

class CLoginNameHistoryDlg : public CMyBkDialog {
    Q_OBJECT
public:
    static constexpr int kMaxEntries = 10;
    static constexpr int kFirstNameId = 23000;
    static constexpr int kWidth = 278;

    CLoginNameHistoryDlg(const std::string& data_dir, QWidget* parent = nullptr);

    // Puts the account at the top of the saved list (shown from the next start). False, and nothing
    // saved, for a name the file cannot hold as one entry: empty, with "|" or a control character, or
    // longer than the file's value limit in the platform's bytes.
    bool AddLoginNameToHistory(const std::string& name);
    void Clear();

    std::vector<std::string> Names() const;
    static bool Acceptable(const std::string& name);

signals:
    void picked(const QString& name);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layout_rows();

    CConfigFile file_;
    CMyShadeButtonST* clear_;
    std::vector<CMyShadeButtonST*> names_;
    int row_height_ = 24;
};
