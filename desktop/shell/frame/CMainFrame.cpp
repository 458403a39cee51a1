#include "desktop/shell/frame/CMainFrame.h"

#include "desktop/shell/frame/BarControls.h"
#include "desktop/shell/frame/CallNotice.h"
#include "desktop/shell/frame/CMuiExplorerTabBar.h"
#include "desktop/shell/frame/CMyBkDialogBar.h"
#include "desktop/shell/frame/FrameButton.h"
#include "desktop/shell/frame/FrameDialogs.h"
#include "desktop/shell/frame/FrameImages.h"
#include "desktop/shell/frame/GlobalHotKeys.h"
#include "desktop/shell/frame/NumberEdit.h"
#include "desktop/shell/frame/StateDisplay.h"
#include "desktop/shell/frame/TelephonyCommands.h"
#include "desktop/shell/CACDAutoLoginDlg.h"
#include "desktop/shell/CLoginDlg.h"
#include "desktop/shell/session/AgentSession.h"

#include "desktop/controls/CDigistring.h"
#include "desktop/controls/CFlashButton.h"
#include "desktop/controls/CMyMsgBoxDlg.h"
#include "desktop/controls/COVEditCtrl.h"
#include "desktop/controls/CPPToolTip.h"
#include "desktop/controls/CXPButton.h"
#include "desktop/controls/DesktopTexts.h"
#include "desktop/foundation/Environment.h"
#include "desktop/foundation/Globals.h"
#include "desktop/foundation/SkinResources.h"
#include "desktop/foundation/Utilities.h"
#include "platform/qt/window_message.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QShortcut>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QVBoxLayout>
#include <QWebEngineView>

CMainFrame* g_pMainFrame = nullptr;

namespace {

constexpr const char* kSection = "CMainFrame";
constexpr const char* kTipSection = "CToolTipCtrl";
const QColor kToolBand(0x1E, 0x2A, 0x38);
const QColor kPanel(0xFF, 0xFF, 0xFF);
const QColor kStripColour(0xF1, 0xF1, 0xF1);
const QColor kText(0x1F, 0x23, 0x28);
const QColor kSecondary(0x59, 0x63, 0x6E);
constexpr int kToolBarHeightDlu = 40, kAddressBarHeightDlu = 22, kStatusBarHeightDlu = 16, kTabBarHeight = 24;
constexpr int kTemplateScreenWidth = 1024;  // the status line's template places fit this width
constexpr int kFlashKeys[] = {7, 8, 9, 10, 11, 12};
constexpr const char* kFlashImages[] = {"msg_app.bmp", "msg_wechat.bmp", "msg_im.bmp",
                                        "msg_weibo.bmp", "msg_email.bmp", "msg_note.bmp"};

struct HotKey {
    int id;
    const char* keys;
};
// Screen capture, speech-to-text window, video window, screen recorder. Ctrl+Alt+F (2692, a firewall
// rule for the service) is not taken: a key press must not change the system's firewall.
constexpr HotKey kHotKeys[] = {{2690, "Alt+C"}, {2691, "Ctrl+Alt+T"}, {2693, "Alt+V"}, {2694, "Ctrl+Alt+S"}};

QString text(const char* section, const std::string& key)
{
    return QString::fromStdString(GetDesktopString(section, key));
}

// The button's four images: "<word>1.bmp".."<word>4.bmp" of "CMainFrame" (or of the folder before
// a "/"), or the program images named by "a/b/c/d".
void dress(FrameButton* b, const BarControl& c)
{
    if (c.image == nullptr) return;
    const QString picture = QString::fromUtf8(c.image);
    if (c.kind == ControlKind::ResButton || c.kind == ControlKind::KitButton) {
        QImage images[4];
        const QStringList ids = picture.split('/');
        for (int i = 0; i < ids.size() && i < 4; ++i)
            if (ids[i] != "0") images[i] = ProgramImage(ids[i].toInt());
        b->SetBitmaps(images[0], images[1], images[2], images[3]);
        return;
    }
    const int slash = static_cast<int>(picture.indexOf('/'));
    const std::string folder = slash < 0 ? kSection : picture.left(slash).toStdString();
    const std::string word = (slash < 0 ? picture : picture.mid(slash + 1)).toStdString();
    b->SetBitmaps(PackageImage(folder, word + "1.bmp"), PackageImage(folder, word + "2.bmp"),
                  PackageImage(folder, word + "3.bmp"), PackageImage(folder, word + "4.bmp"));
}

}  // namespace

CMainFrame::CMainFrame(CLoginDlg* login, AgentSession* session, QWidget* parent)
    : QMainWindow(parent), login_(login), session_(session), html_tip_(new CPPToolTip(this)),
      auto_login_(new CACDAutoLoginDlg(this))
{
    g_pMainFrame = this;
    m_strWebBase = g_JumpPageUrl;  // until a login or the platform names the pages' site
    setObjectName("CMainFrame");
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setWindowTitle(QString::fromStdString(g_ProductName));
    const QImage icon = GetSkinIcon("Main");
    setWindowIcon(QIcon(QPixmap::fromImage(icon.isNull() ? TrayImage(271) : icon)));
    QFont frame_font("SimSun");
    frame_font.setPixelSize(12);
    setFont(frame_font);
    LoadGlobalBitmaps();
    auto_login_->hide();

    build_bars();
    build_tray();
    connect_page_host();
    register_hot_keys();
    dialogs_ = new FrameDialogs(this, login_, GetDataDirectory() + "/" + kConfigFileName);
    // Laid out before any login too: a web login page shows this window first.
    ArrangeToolbar();

    exit_timer_.setSingleShot(true);
    exit_timer_.setInterval(kExitDelayMs);
    connect(&exit_timer_, &QTimer::timeout, this, &CMainFrame::RemoveTrayIconAndClose);
    web_login_timer_.setSingleShot(true);
    connect(&web_login_timer_, &QTimer::timeout, this, [this] {
        const std::string url = CEnvironment::GetInstance().WebLoginFirstUrl;
        if (m_pPageView) {
            m_pPageView->LoadURL(url);
            SelectTabByView(m_pPageView);
        } else {
            m_pPageView = m_pStartView = OpenUrlInNewView(url, 0);
        }
        // The login window stays hidden: the page is what the agent sees.
        show();
        raise();
        activateWindow();
    });
    if (!CEnvironment::GetInstance().WebLoginFirstUrl.empty()) web_login_timer_.start(kWebLoginDelayMs);
    tray_timer_.setInterval(kTrayBlinkMs);
    connect(&tray_timer_, &QTimer::timeout, this, &CMainFrame::OnTrayBlinkTick);
    clock_timer_.setInterval(1000);
    connect(&clock_timer_, &QTimer::timeout, this, &CMainFrame::on_clock_tick);
    ring_timer_.setInterval(kRingBlinkMs);
    connect(&ring_timer_, &QTimer::timeout, this, &CMainFrame::on_ring_blink);
    net_timer_.setInterval(kNetResetMs);
    connect(&net_timer_, &QTimer::timeout, this, &CMainFrame::show_no_network_report);
    focus_probe_ = [] { return QApplication::activeWindow() != nullptr; };
    confirm_ = [this](const std::string& t) {
        return ShowMyMsgBox(text(kSection, "STRING_EXIT_TITLE").toStdString(), t, 1) == 1;
    };
    FitToWorkArea();
    telephony_ = new TelephonyCommands(*this, *session_, [this] { return control(); });
    telephony_->ApplyStates();  // before any login too: a button that cannot act yet looks so
    call_notice_ = new CallNotice(this, session_);
}

CMainFrame::~CMainFrame()
{
    if (tray_) tray_->hide();
    FreeGlobalBitmaps();
    if (g_pMainFrame == this) g_pMainFrame = nullptr;
}

QWidget* CMainFrame::Bar(int id) const
{
    for (QWidget* b : std::initializer_list<QWidget*>{tool_bar_, address_bar_, tab_bar_, status_bar_})
        if (b->objectName() == QString::number(id)) return b;
    return nullptr;
}

QWidget* CMainFrame::Control(int id) const
{
    const auto found = controls_.find(id);
    return found == controls_.end() ? nullptr : found->second;
}

// The bars, top to bottom, and every control of their templates (ids as object names).
void CMainFrame::build_bars()
{
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    tool_bar_ = new CMyBkDialogBar(static_cast<int>(BarId::Tool), kToolBand, BarPixels(kToolBarHeightDlu), central);
    address_bar_ = new CMyBkDialogBar(static_cast<int>(BarId::Address), kStripColour, BarPixels(kAddressBarHeightDlu), central);
    tab_bar_ = new CMuiExplorerTabBar(kTabBarHeight, central);
    connect(tab_bar_, &CMuiExplorerTabBar::doubleClicked, this, &CMainFrame::new_blank_tab);
    status_bar_ = new CMyBkDialogBar(static_cast<int>(BarId::Status), kPanel, BarPixels(kStatusBarHeightDlu), central);
    pages_ = new QStackedWidget(central);
    pages_->setObjectName("pages");
    column->addWidget(tool_bar_);
    column->addWidget(address_bar_);
    column->addWidget(tab_bar_);
    column->addWidget(pages_, 1);
    column->addWidget(status_bar_);
    setCentralWidget(central);

    for (const BarControl& c : BarControls()) {
        QWidget* bar = Bar(static_cast<int>(c.bar));
        const bool dark = bar == tool_bar_;
        const QColor bar_colour = dark ? kToolBand : bar == status_bar_ ? kPanel : kStripColour;
        QWidget* w = nullptr;
        switch (c.kind) {
        case ControlKind::ImageButton:
        case ControlKind::ResButton:
        case ControlKind::KitButton: {
            auto* b = new FrameButton(bar);
            // Opaque: buttons that share a slot cover each other, as their pictures did.
            b->SetCaptionColors(dark ? QColor(Qt::white) : kText, bar_colour);
            b->SetCaptionUnderIcon(c.kind == ControlKind::ImageButton && dark && c.id != kCmdClose);
            b->setText(ButtonCaption(c.id));
            dress(b, c);
            connect(b, &QPushButton::clicked, this, [this, id = c.id] { on_command(id); });
            w = b;
            break;
        }
        case ControlKind::TextButton: {
            auto* b = new CXPButton(bar);
            b->setText(ButtonCaption(c.id));
            connect(b, &QPushButton::clicked, this, [this, id = c.id] { on_command(id); });
            w = b;
            break;
        }
        case ControlKind::FlashButton: {
            chat_button_ = new CFlashButton(bar);
            chat_button_->SetNormalBitmap(PackageImage(kSection, "msg_bg.bmp"));
            for (size_t k = 0; k < std::size(kFlashKeys); ++k)
                chat_button_->SetFlashBitmap(kFlashKeys[k], PackageImage(kSection, kFlashImages[k]));
            connect(chat_button_, &QPushButton::clicked, this, [this] { on_command(940); });
            w = chat_button_;
            break;
        }
        case ControlKind::NumberEdit: {
            auto* number = new NumberEdit(bar);
            number->installEventFilter(this);
            // Into the edit that shows its hint: the dialled-number history opens under it.
            connect(number, &NumberEdit::historyWanted, this, [this] { platform::post_message(this, 1708); });
            w = number_edit_ = number;
            break;
        }
        case ControlKind::AddressEdit: {
            address_edit_ = new COVEditCtrl(bar);
            address_edit_->SetColors(kStripColour, kStripColour, kStripColour, kStripColour);
            QFont f("Verdana");
            f.setPixelSize(16);
            address_edit_->setFont(f);
            address_edit_->installEventFilter(this);
            w = address_edit_;
            break;
        }
        case ControlKind::Clock: {
            state_clock_ = new CDigistring(bar);
            state_clock_->SetBackColor(Qt::white);
            state_clock_->SetColor(kClockOff, kClockOn);
            state_clock_->SetText("00:00:00");
            w = state_clock_;
            break;
        }
        case ControlKind::Picture:
        case ControlKind::Label: {
            auto* l = new QLabel(bar);
            l->setAlignment(c.id == 938 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
            QPalette pal = l->palette();
            pal.setColor(QPalette::WindowText, dark ? QColor(Qt::white) : kSecondary);
            l->setPalette(pal);
            w = l;
            break;
        }
        case ControlKind::Line: {
            auto* l = new QLabel(bar);
            l->setStyleSheet("background: #D0D7DE;");
            w = l;
            break;
        }
        }
        w->setObjectName(QString::number(c.id));
        w->setGeometry(BarPixels(c.dlu));
        w->setVisible(!c.hidden);
        if (auto* b = qobject_cast<FrameButton*>(w)) {
            if (c.tip != nullptr) b->SetCommandTip(text(kTipSection, c.tip));
        } else if (c.tip != nullptr) {
            w->setToolTip(text(kTipSection, c.tip));
        }
        if (c.accel != nullptr) {
            auto* key = new QShortcut(QKeySequence(QString::fromUtf8(c.accel)), this);
            key->setObjectName(QString("accel_%1").arg(c.id));
            connect(key, &QShortcut::activated, this, [this, id = c.id] { on_command(id); });
        }
        controls_[c.id] = w;
    }
    // The tab bar's buttons are hidden at set-up; only the close-others button stays.
    for (int id : {kCmdFirstTab, kCmdPrevTab, kCmdNextTab, kCmdLastTab}) controls_[id]->hide();

    // The tool bar keeps the style's band colour: the built-in picture 376 is not of this skin.
    state_lamp_ = static_cast<QLabel*>(controls_[457]);
    agent_label_ = static_cast<QLabel*>(controls_[437]);
    agent_label_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    queue_label_ = static_cast<QLabel*>(controls_[519]);
    ShowQueueCount(0);
    net_label_ = static_cast<QLabel*>(controls_[549]);
    net_picture_ = static_cast<QLabel*>(controls_[838]);
    show_no_network_report();
    system_line_ = static_cast<QLabel*>(controls_[938]);
    auto* title = static_cast<QLabel*>(controls_[543]);
    const QImage title_image = GetSkinImage("FrameTitleBg");
    if (!title_image.isNull()) title->setPixmap(QPixmap::fromImage(title_image));
    show_state_lamp(LookOf(kNoLoginState)->lamp);
    number_edit_->setToolTip(text("HelpTooltip", "HELP_TOOLTIP_INPUTCALLNUMBER"));

    tabs_ = new CMuiExplorerTabCtrl(tab_bar_);
    tabs_->setObjectName("512");
    tabs_->ModifyStyle(0, CMuiExplorerTabCtrl::kFixedWidth);
    tabs_->ModifyStyle(0, CMuiExplorerTabCtrl::kFitNoScroll);
    tabs_->ModifyStyle(CMuiExplorerTabCtrl::kVertical, CMuiExplorerTabCtrl::kTop);
    tabs_->ModifyStyle(0, CMuiExplorerTabCtrl::kCellsRight);
    tabs_->ModifyStyle(0, CMuiExplorerTabCtrl::kToolTips);
    tabs_->SetTabFont(font());
    controls_[512] = tabs_;
    connect(tabs_, &CMuiExplorerTabCtrl::notify, this, &CMainFrame::on_tab_notify);
    QFont bold("SimSun");
    bold.setPixelSize(12);
    bold.setBold(true);
    agent_label_->setFont(bold);
}

// Places for a bar of width w, from the templates' places; the tool and status bars' templates fit a
// 1024-pixel bar.
void CMainFrame::layout_bar_controls(int w)
{
    const auto templ = [](int id) { return BarPixels(FindBarControl(id)->dlu); };
    controls_[457]->setGeometry(64, 8, 77, 20);
    controls_[460]->setGeometry(64, 30, 77, 22);
    controls_[365]->setGeometry(w - 3 * (templ(365).width() + 5), templ(365).top(), 24, 24);
    controls_[502]->setGeometry(w - templ(502).width() - 15, templ(502).top(), 24, 24);
    controls_[374]->setGeometry(w - 2 * templ(374).width() - 15, templ(374).top(), 24, 24);
    const QRect label = templ(437);
    agent_label_->setGeometry(w - label.width() - 15, label.top(), label.width(), label.height());
    controls_[518]->setGeometry(152, 16, 180, 36);
    controls_[545]->setGeometry(152, 9, 180, 43);
    controls_[337]->setGeometry(333, 31, 27, 21);
    controls_[787]->setGeometry(333, 9, 27, 21);
    for (int id : {355, 356, 383, 384}) controls_[id]->setGeometry(QRect(templ(id).topLeft(), QSize(id == 355 ? 27 : 26, 21)));
    const QRect go = templ(kCmdGo);
    controls_[kCmdGo]->setGeometry(w - 6 - go.width(), go.top(), go.width(), go.height());
    QRect address = templ(398);
    address.setRight(w - 35 - 1);
    address_edit_->setGeometry(address);
    const int d = w - kTemplateScreenWidth;
    QRect line = templ(938);
    line.setRight(line.right() + d);
    system_line_->setGeometry(line);
    for (int id : {459, 571, 519, 572, 950, 1086, 549, 838}) controls_[id]->setGeometry(templ(id).translated(d, 0));
    chat_button_->setGeometry(QRect(templ(940).topLeft() + QPoint(d, 0), QSize(20, 20)));
}

// Global under X11; elsewhere, and for a key another program holds, an application shortcut.
void CMainFrame::register_hot_keys()
{
    global_keys_ = new GlobalHotKeys(this);
    connect(global_keys_, &GlobalHotKeys::activated, this, &CMainFrame::hotKey);
    for (const HotKey& k : kHotKeys) {
        const QKeyCombination combo = QKeySequence(QString::fromUtf8(k.keys))[0];
        if (global_keys_->Register(k.id, combo.keyboardModifiers(), combo.key())) continue;
        auto* key = new QShortcut(QKeySequence(QString::fromUtf8(k.keys)), this);
        key->setContext(Qt::ApplicationShortcut);
        key->setObjectName(QString("hotkey_%1").arg(k.id));
        connect(key, &QShortcut::activated, this, [this, id = k.id] { emit hotKey(id); });
        hot_keys_.push_back(key);
    }
}

int CMainFrame::HotKeyCount() const
{
    return global_keys_->Count() + static_cast<int>(hot_keys_.size());
}

// Logged out (also by the service's notices), no button of the tool bar acts any longer.
void CMainFrame::SetLoggedIn(bool on)
{
    m_bLoggedIn = on;
    if (!on) SetAgentState(0);
    telephony_->ApplyStates();
    if (on) return;
    // Nothing opened for the session stays behind the login window, or comes back with this window.
    CloseOwnedWindows();
    emit loggedOut();
}

// Each window of this window's closes as its own close would (the settings cancel, a page's dialog
// hands its value back); one that takes no close (the pop-ups) is hidden.
void CMainFrame::CloseOwnedWindows()
{
    QList<QPointer<QWidget>> shown;
    for (QWidget* w : findChildren<QWidget*>())
        if (w->isWindow() && w->isVisible()) shown.append(w);
    for (const QPointer<QWidget>& w : shown) {
        if (w) w->close();
        if (w && w->isVisible()) w->hide();
    }
}

// The work area from (0, 0); small screens get the size the pages need and scroll.
void CMainFrame::FitToWorkArea()
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    if (area.size() == work_area_) return;
    work_area_ = area.size();
    const int w = area.width() < kMinWorkWidth ? kSmallWidth : area.width();
    const int h = area.height() < kMinWorkHeight ? kSmallHeight : area.height();
    setGeometry(0, 0, w, h);
    // The bars' right-hand controls follow the width the window gets, not the screen's: on a screen
    // narrower than the window they would otherwise sit in the middle of the bar.
    layout_bar_controls(w);
    hide();
}

void CMainFrame::BringForward(const QString& activation_token)
{
    // A Wayland window takes the keys only with the compositor's token, which the platform plugin
    // takes from there at the next activation, once.
    if (!activation_token.isEmpty() && QGuiApplication::platformName().startsWith("wayland"))
        qputenv("XDG_ACTIVATION_TOKEN", activation_token.toUtf8());
    if (!isVisible() || isMinimized()) RestoreFromTray();
    raise();
    activateWindow();
    if (!isActiveWindow()) QApplication::alert(this);
}

void CMainFrame::RestoreFromTray()
{
    if (!m_bLoggedIn) {
        // Also back from the task bar, where its own minimise button put it.
        if (login_) {
            login_->showNormal();
            login_->raise();
            login_->activateWindow();
        }
        return;
    }
    FitToWorkArea();
    showNormal();
    raise();
    activateWindow();
    ResetTrayIcon(false);
}

// The window opens, or comes back, with the keys where the agent works: on a title-bar button the
// agent's first Space would minimise, hide or exit the window.
void CMainFrame::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (focusWidget() == nullptr || focus_on_title_button()) focus_work_place();
}

bool CMainFrame::focus_on_title_button() const
{
    const QWidget* focus = focusWidget();
    return focus != nullptr && (focus == Control(kCmdMinimize) || focus == Control(kCmdClose) || focus == Control(kCmdExit));
}

// The page of the selected tab (its engine's view takes the keys into the page), else the empty page
// area: the number edit would drop its history down unasked.
void CMainFrame::focus_work_place()
{
    PageView* view = GetCurrentView();
    QWidget* place = pages_;
    if (view != nullptr) place = view->Browser() != nullptr ? static_cast<QWidget*>(view->Browser()) : view;
    place->setFocus(Qt::OtherFocusReason);
}

void CMainFrame::on_command(int id)
{
    if (page_command(id)) return;
    if (id >= kCmdFirstParkReason && id <= kCmdLastParkReason) {
        if (CCorvane* c = control()) {
            SetParkReason(telephony_->ReasonMenu()->actions().value(id - kCmdFirstParkReason)->text());
            c->SetParkReason(static_cast<int16_t>(id - kCmdFirstParkReason));
            c->ActionPark();
        }
        return;
    }
    switch (id) {
    case kCmdClose: close(); return;
    case kCmdMinimize: showMinimized(); return;
    case kCmdTrayExit: RemoveTrayIconAndClose(); return;
    case kCmdExit:
        if (!confirm_(text(kSection, "STRING_EXIT_CONFIRM").toStdString())) return;
        begin_exit();
        return;
    case kCmdDataFolder: open_log_folder(); return;
    case kCmdFirstTab: SelectTab(0); return;
    case kCmdLastTab: SelectTab(tabs_->GetItemCount() - 1); return;
    case kCmdPrevTab: SelectTab(tabs_->GetCurSel() - 1); return;
    case kCmdNextTab: SelectTab(tabs_->GetCurSel() + 1); return;
    case kCmdCloseOthers: {
        // From the last tab down, until only as many tabs are left as there are fixed pages.
        const int fixed = (m_pStartView ? 1 : 0) + (m_pWebChatView ? 1 : 0);
        SelectTab(tabs_->GetItemCount() - 1);
        for (int count = tabs_->GetItemCount(); tabs_->GetCurSel() > 0 && count > fixed; count = tabs_->GetItemCount()) {
            close_tab(tabs_->GetCurSel());
            if (tabs_->GetItemCount() == count) break;  // a tab that would not close
        }
        return;
    }
    case kCmdGo: {
        const std::string url = address_edit_->text().trimmed().toStdString();
        if (url.empty()) return;
        PageView* current = GetCurrentView();
        if (current && tabs_->GetCurSel() != 0 && !CEnvironment::GetInstance().OpenWebpageInNewTag) current->LoadURL(url);
        else OpenUrlInNewView(url, PageView::kOtherPage);
        return;
    }
    default: emit command(id); return;
    }
}

// The folder opens in the file manager; where none opens it, the status line says so and where it is.
void CMainFrame::open_log_folder()
{
    const QString folder = QString::fromStdString(g_LogDir);
    const auto cannot = [this, folder] {
        ShowSystemMessage(text(kSection, "STRING_NO_FILE_MANAGER").arg(folder).toStdString());
    };
    auto* opener = new QProcess;  // no parent: a file manager that stays open may outlive the window
    connect(opener, &QProcess::errorOccurred, this, [opener, cannot](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) return;
        cannot();
        opener->deleteLater();
    });
    connect(opener, &QProcess::finished, this, [opener, cannot](int code, QProcess::ExitStatus how) {
        if (how != QProcess::NormalExit || code != 0) cannot();
        opener->deleteLater();
    });
    opener->start(QString::fromStdString(folder_opener_), {folder});
}

// Keys of the number and address edits, before the edits see them.
bool CMainFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && key_in_edit(watched, static_cast<QKeyEvent*>(event))) return true;
    return QMainWindow::eventFilter(watched, event);
}

bool CMainFrame::key_in_edit(QObject* watched, QKeyEvent* key)
{
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (watched == address_edit_ && enter) {
        on_command(kCmdGo);
        return true;
    }
    if (watched != number_edit_) return false;
    if (key->matches(QKeySequence::Paste)) {
        // The number is pasted without the blanks around it, and the clipboard keeps it so.
        QClipboard* clip = QGuiApplication::clipboard();
        const QString trimmed = clip->text().trimmed();
        clip->setText(trimmed);
        number_edit_->insert(trimmed);
        return true;
    }
    const bool keypad = (key->modifiers() & Qt::KeypadModifier) != 0;
    const bool talking = state_ == 4 || state_ == 12;
    if (keypad && talking && control()) {
        QString digit = key->text();
        if (digit == "+") digit = "#";
        if (digit.size() == 1 && (digit[0].isDigit() || digit == "*" || digit == "#"))
            control()->ActionSendDTMF(static_cast<int16_t>(digit[0].unicode()));
    }
    return false;  // the digit also enters the edit
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    if (closing_) {
        event->accept();
        emit closed();
        return;
    }
    // Closing from the window menu or the task bar keeps the desktop running: to the tray when there
    // is one, else to the task bar, so the window is never lost.
    event->ignore();
    ResetTrayIcon(false);
    if (tray_ && tray_->isVisible()) hide();
    else showMinimized();
}

CCorvane* CMainFrame::control() const
{
    return login_ ? &login_->Control() : nullptr;
}
