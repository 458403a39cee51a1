#pragma once
// The pop-up from which the agent picks a free colleague or a skill group to call or transfer to:
// one header per group and, under it, one small item per free agent. The main window shows it with
// the free-agent list; a press on a dial icon hands the target back (agentChosen) and hides it.

#include "desktop/browsers_dialogs/dialogs/DialogKit.h"
#include "desktop/controls/CBkDialog.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class ChooserItem;
class CSkinScrollBar;
class CXPBitmapButton;

// The in-process record the login window builds when the control reports all free agents.
struct COPYDATA_FREE_AGENTS {
    static constexpr uint32_t kId = 257;
    int32_t flag = 1;
    std::string department;  // the logged-in agent's
    std::string list;
};

// The chosen target, as the main window takes it (WM_COPYDATA 256, 260 bytes).
struct COPYDATA_AGENT_CHOSEN {
    static constexpr uint32_t kId = 256;
    static constexpr size_t kMaxDial = 255;
    int32_t kind = 0;  // DialTargetKind
    std::array<char, kMaxDial + 1> dial{};

    static COPYDATA_AGENT_CHOSEN Make(int32_t kind, const std::string& dial);
    std::string DialText() const { return std::string(dial.data()); }
};
static_assert(sizeof(COPYDATA_AGENT_CHOSEN) == 260);

class COutDialAgentDlg : public CBkDialog {
    Q_OBJECT
public:
    static constexpr int kTemplate = 766;
    static constexpr int kItemWidth = 100, kItemHeight = 25, kGap = 5, kMargin = 5;
    static constexpr int kScrollStep = kItemHeight + kGap;
    static constexpr int kScrollPage = 90;
    static constexpr int kScrollExtra = 100;
    static constexpr int kFirstItemId = 2000;

    explicit COutDialAgentDlg(call_dialogs::message_box box = call_dialogs::DefaultMessageBox(), QWidget* parent = nullptr);

    // WM_COPYDATA 257: replaces every item by the list's groups and agents. 1 for an empty list.
    int OnCopyData(const COPYDATA_FREE_AGENTS& record);
    void OnAgentClicked(int id);
    void OnDialGroup(const std::string& header_text);  // message 2056
    void ToggleGroup(ChooserItem* header);
    void LineUp();
    void LineDown();
    void ThumbReleased(int position);

    const std::vector<ChooserItem*>& Items() const { return items_; }
    QRect ListArea() const { return area_; }
    int ScrollPosition() const { return position_; }
    int ScrollMaximum() const { return maximum_; }
    CSkinScrollBar* ScrollBar() const { return scroll_; }

signals:
    void agentChosen(const COPYDATA_AGENT_CHOSEN& record);

protected:
    void reject() override { hide(); }

private:
    void clear_items();
    ChooserItem* add_item(const std::string& text, int kind);
    void move_items(int dy, size_t from = 0);
    void choose(int32_t kind, const std::string& target);
    void sync_scroll_bar();

    call_dialogs::message_box box_;
    std::string department_;
    std::vector<std::string> group_names_;
    std::vector<ChooserItem*> items_;  // in creation order; ids from kFirstItemId
    QRect area_;
    CSkinScrollBar* scroll_;
    CXPBitmapButton* close_;
    int position_ = 0, maximum_ = 0;
};
