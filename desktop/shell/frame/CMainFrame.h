#pragma once
// The agent's working window: frameless, created hidden at start, shown once the agent has logged in.
// From top to bottom: the tool bar, the address bar, the tab bar with the browser tab strip, the pages
// (one view per tab) and the status line. It takes the login window's messages and the pages'
// requests as numbered messages, keeps its tray icon, and hides to the tray instead of closing.
// The telephony behind the tool-bar buttons is not here: every button and accelerator raises
// command(id).

#include "desktop/shell/frame/CMuiExplorerTabCtrl.h"
#include "desktop/browsers_dialogs/chromeBrowser/ChromeBrowserView.h"
#include "desktop/controls/CMyMsgBoxDlg.h"

#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {
class window_message;
}
class AgentSession;
class CACDAutoLoginDlg;
class CCorvane;
class CDigistring;
class CFlashButton;
class CLoginDlg;
class CMyBkDialogBar;
class CallNotice;
class CMuiExplorerTabBar;
class COVEditCtrl;
class CPPToolTip;
class FrameDialogs;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QKeyEvent;
class QShortcut;
class QSystemTrayIcon;
class TelephonyCommands;

using PageView = ChromeBrowserView;

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kMinWorkWidth = 1024, kMinWorkHeight = 650;
    static constexpr int kSmallWidth = 1026, kSmallHeight = 768;
    static constexpr int kTrayTipChars = 127;
    static constexpr size_t kTitleWholeChars = 15, kTitleCutChars = 10;
    static constexpr int kExitDelayMs = 2000, kWebLoginDelayMs = 500, kTrayBlinkMs = 500;
    static constexpr int kNetResetMs = 10000, kRingBlinkMs = 500;
    // Commands of the frame itself.
    static constexpr int kCmdTrayExit = 620, kCmdFirstParkReason = 810, kCmdLastParkReason = 819;
    static constexpr int kCmdClose = 374, kCmdMinimize = 365, kCmdExit = 502, kCmdDataFolder = 459;
    static constexpr int kCmdFirstTab = 508, kCmdPrevTab = 507, kCmdNextTab = 493, kCmdLastTab = 511,
                         kCmdCloseOthers = 510, kCmdGo = 399, kCmdNewTab = 57600, kCmdCloseTab = 57602;

    // login: the window that hosts the control; session: the agent's data. Neither is owned.
    CMainFrame(CLoginDlg* login, AgentSession* session, QWidget* parent = nullptr);
    ~CMainFrame() override;

    // Tabs and pages.
    PageView* OpenUrlInNewView(const std::string& url, int page_kind);
    bool RemoveTabView(PageView* view);
    void SetTabTitle(PageView* view, const std::string& title);
    PageView* GetCurrentView() const;
    int AddTab(PageView* view, const std::string& title);
    void SelectTab(int index);
    bool SelectTabByView(PageView* view);
    std::vector<PageView*> Views() const;
    bool IsFixedView(const PageView* view) const;
    // Caption of a page title on its tab: whole under 15 characters, else 10 and "..", and never more
    // than the strip takes (20 bytes in the platform's code page).
    static std::string TabCaption(const std::string& title);

    // The window.
    // Logged out (false): the windows of this window close too.
    void SetLoggedIn(bool on);
    void CloseOwnedWindows();
    bool LoggedIn() const { return m_bLoggedIn; }
    void FitToWorkArea();
    void RestoreFromTray();
    // Shown, raised and given the keys; where the window system keeps them elsewhere, the window asks
    // for attention instead. activation_token: a token of the session's to take the keys with (Wayland).
    void BringForward(const QString& activation_token = QString());
    void ResetTrayIcon(bool add);
    void NotifyChatArrival(int bits);
    void OnTrayBlinkTick();  // timer 129
    void RemoveTrayIconAndClose();
    bool HasTray() const { return tray_ != nullptr; }
    QSystemTrayIcon* Tray() const { return tray_; }
    int TrayAlert() const { return m_nTrayAlert; }
    int TrayIconId() const { return tray_icon_; }  // 271, 291, 292, or 0 for the blank half of a blink
    // A window of the desktop has the keyboard focus (ends the tray blink).
    void SetFocusProbe(std::function<bool()> probe) { focus_probe_ = std::move(probe); }
    // Tests shorten the frame's waits.
    void SetExitDelay(std::chrono::milliseconds delay) { exit_timer_.setInterval(static_cast<int>(delay.count())); }
    void SetConfirm(std::function<bool(const std::string& text)> confirm) { confirm_ = std::move(confirm); }
    // The program that opens the log folder (the desktop's own "xdg-open" unless a test replaces it).
    void SetFolderOpener(std::string program) { folder_opener_ = std::move(program); }
    // A box with an OK button only (the skinned box unless a test replaces it).
    void SetNotice(std::function<void(const std::string& title, const std::string& text)> notice) { notice_ = std::move(notice); }

    // Messages from the login window and the pages.
    void PageEvent(const std::string& text, intptr_t state = -1);
    void ShowSystemMessage(const std::string& text, const std::string& sender = "system", int flag = 1);
    // In-process WM_COPYDATA records: the texts of the record, in its order.
    bool OnCopyData(uint32_t kind, const std::vector<std::string>& texts);
    // The page bridge's 2060-byte record (hasText1, hasText2, two 1024-byte arguments, command).
    // result: the window's answer to the command.
    bool OnBridgeCommand(const char* record, size_t size, intptr_t* result = nullptr);
    // A dial the control asks for (the ACD's ordered dial): handed to the telephony through dialText.
    void DialText(const std::string& target) { emit dialText(target); }
    static std::string UrlEncode(const std::string& text);
    static bool IsAllDigits(const std::string& text);

    // The state display.
    void SetAgentState(int state);
    int AgentState() const { return state_; }
    // The rest reason the agent chose for the break that follows; shown with the rest state.
    void SetParkReason(const QString& reason);
    void ShowQueueCount(int count);
    int ArrangeToolbar();
    void UpdateAgentLabel();
    int ToolbarMode() const { return m_nToolbarMode; }
    int NetLevel() const { return net_level_; }
    // Tests shorten the state clock's second.
    void SetClockTick(std::chrono::milliseconds tick) { clock_timer_.setInterval(static_cast<int>(tick.count())); }
    bool ClockOverTime() const { return clock_over_; }
    TelephonyCommands* Telephony() const { return telephony_; }
    CallNotice* Notice() const { return call_notice_; }

    // Web chat.
    bool WebChatPageIsCurrent() const;
    // The last web-chat message waiting for the web-chat page: its text and number (0: none).
    std::pair<std::string, int> WaitingChatMessage() const;
    void StartWebChatFlash(const std::string& key);
    std::string WebChatFlash() const;

    // The controls, by id; null for an id the bars do not have.
    QWidget* Control(int id) const;
    QString SystemMessageText() const;
    CMuiExplorerTabCtrl* TabCtrl() const { return tabs_; }
    QWidget* Bar(int id) const;
    CACDAutoLoginDlg* AutoLoginDlg() const { return auto_login_; }
    FrameDialogs* Dialogs() const { return dialogs_; }
    CPPToolTip* HtmlTip() const { return html_tip_; }
    // A help balloon for a control of the bars: under the tool bar at a tool-bar control (no caption of
    // the bar covered), next to the control elsewhere.
    void ShowBalloon(const QWidget* control, const QString& html);
    const std::string& StartUrl() const { return m_strStartUrl; }
    // Hot keys: grabbed globally under X11, else application shortcuts (see the README).
    int HotKeyCount() const;

    // Channels the agent may serve (event 18 type 50).
    bool m_bWebChatEnabled = false;
    bool m_bPhoneChannel = true;
    // Marks the control's notices set.
    bool m_bAutoRestTip = false;
    bool m_bHoldBanned = false;
    bool m_bDialGuard = false;
    bool m_bPageAskedFreeAgents = false;  // the next free-agent list answers a page, not the chooser
    std::string m_strWebBase;  // the business pages' base address

signals:
    // A tool-bar button, accelerator, menu item or posted command; its action lives elsewhere.
    void command(int id);
    // A page's request (1687, 1690-1716) that this window passes on.
    void pageMessage(uint32_t message, intptr_t wparam, intptr_t lparam);
    // A hot key by its id (2690, 2691, 2693, 2694).
    void hotKey(int id);
    void dialText(const std::string& target);
    // An in-process record this window passes on (256 agent chosen, 268 page dial).
    void record(uint32_t kind, const std::vector<std::string>& texts);
    // The free agents for the chooser (record 257 that no page asked for).
    void freeAgents(const std::string& department, const std::string& list);
    void loggedOut();  // SetLoggedIn(false): logged out, or the service lost
    void exiting();  // the agent confirmed the exit: the window closes after its delay
    void closed();  // exit: the desktop ends
    void chatMessage(const std::string& sender, const std::string& text, int alert);  // for the text chat

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void build_bars();
    void build_tray();
    void register_hot_keys();
    void layout_bar_controls(int screen_width);
    int fit_agent_label();
    void place_slots();
    void on_command(int id);
    void open_log_folder();
    void begin_exit();
    bool focus_on_title_button() const;
    void focus_work_place();
    void on_tab_notify(const MuiTabNotify& n, bool& keep);
    void close_tab(int index);
    void new_blank_tab();
    void on_window_message(platform::window_message* m);
    void deliver_page_event(const std::string& text);
    void open_initial_pages();
    void screen_pop();
    void load_or_open(QPointer<PageView>& view, const std::string& url, int page_kind);
    // The pages' side (CMainFrame_pages.cpp).
    void connect_page_host();
    void wire_page(PageView* view);
    // The page's address in the address bar, and whether it can go back and forward.
    void show_address(const PageView& view, const std::string& url);
    bool page_command(int id);
    bool page_request(platform::window_message* m);
    void open_out_dial_page(const std::string& call_id);
    void open_main_web();
    void open_web_chat_page();
    void verify_merchant(const std::string& text);
    void close_view(PageView* view);
    void close_monitor_tabs();
    void on_net_status(const std::string& rate);
    void show_no_network_report();
    void show_network(const std::string& text_key, const std::string& tip_key, int bitmap);
    void show_state_lamp(const char* lamp);
    void on_ring_blink();
    void on_clock_tick();
    bool key_in_edit(QObject* watched, QKeyEvent* key);
    CCorvane* control() const;

    CLoginDlg* login_;
    AgentSession* session_;
    CMyBkDialogBar* tool_bar_;
    CMyBkDialogBar* address_bar_;
    CMuiExplorerTabBar* tab_bar_;
    CMyBkDialogBar* status_bar_;
    CMuiExplorerTabCtrl* tabs_;
    QStackedWidget* pages_;
    std::map<int, QWidget*> controls_;
    QLineEdit* number_edit_ = nullptr;
    COVEditCtrl* address_edit_ = nullptr;
    CDigistring* state_clock_ = nullptr;
    QLabel* state_lamp_ = nullptr;
    QLabel* agent_label_ = nullptr;
    QLabel* queue_label_ = nullptr;
    QLabel* net_label_ = nullptr;
    QLabel* net_picture_ = nullptr;
    QLabel* system_line_ = nullptr;
    CFlashButton* chat_button_ = nullptr;
    CPPToolTip* html_tip_;
    CACDAutoLoginDlg* auto_login_;
    FrameDialogs* dialogs_ = nullptr;  // the video window, settings, volumes and screen recorder
    QSystemTrayIcon* tray_ = nullptr;
    std::vector<QShortcut*> hot_keys_;
    class GlobalHotKeys* global_keys_ = nullptr;

    bool m_bLoggedIn = false;
    bool closing_ = false;
    int m_nTrayAlert = 0, m_nTrayBlink = 0;
    int tray_icon_ = 0;
    int m_nToolbarMode = 0;
    std::vector<std::vector<int>> slot_places_;  // the tool bar's slots, left to right, chosen at login
    int slots_left_ = 0;
    int state_ = 0;
    int clock_seconds_ = 0;
    bool clock_over_ = false;
    int net_level_ = 0;
    bool ring_lit_ = false;
    QString park_reason_;
    QSize work_area_;
    std::string m_strStartUrl, m_strSecondStartBase, m_strSecondPopBase, m_strThirdBase;
    QPointer<PageView> m_pPageView, m_pCurrentView, m_pStartView, m_pWebChatView, m_pSecondStartView,
        m_pCustomPopView, m_pSecondPopView;
    QTimer exit_timer_, web_login_timer_, tray_timer_, clock_timer_, ring_timer_, net_timer_;
    std::function<bool()> focus_probe_;
    std::function<bool(const std::string&)> confirm_;
    std::string folder_opener_ = "xdg-open";
    std::function<void(const std::string&, const std::string&)> notice_ = [](const std::string& title, const std::string& text) {
        ShowMyMsgBox(title, text, 0);
    };
    TelephonyCommands* telephony_ = nullptr;
    CallNotice* call_notice_ = nullptr;  // the ringing call as a notification of the session
    mutable std::mutex m_chatMutex;  // the waiting chat message
    std::string m_strChatMessage;
    int m_nChatNumber = 0;
};

// The one main window of the process, null before it exists and after it is gone.
extern CMainFrame* g_pMainFrame;
