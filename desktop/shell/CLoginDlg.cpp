#include "desktop/shell/CLoginDlg.h"

#include "desktop/shell/CLoginNameHistoryDlg.h"
#include "desktop/shell/CLoginSettingsDlg.h"
#include "desktop/shell/frame/ControlEventRelay.h"
#include "desktop/shell/frame/MainFrameMessages.h"
#include "desktop/shell/frame/StateDisplay.h"

#include "desktop/browsers_dialogs/CCheckUpdate.h"
#include "desktop/browsers_dialogs/update/update_wizard.h"
#include "desktop/controls/CGradientProgressCtrl.h"
#include "desktop/controls/CMyMsgBoxDlg.h"
#include "desktop/controls/COVEditCtrl.h"
#include "desktop/controls/CXPBitmapButton.h"
#include "desktop/controls/DesktopTexts.h"
#include "desktop/controls/PopupPlacement.h"
#include "desktop/foundation/DesktopLog.h"
#include "desktop/foundation/Environment.h"
#include "desktop/foundation/Globals.h"
#include "desktop/foundation/OssSetting.h"
#include "desktop/foundation/ResourceLoader.h"
#include "desktop/foundation/Utilities.h"
#include "platform/named_mutex.h"
#include "platform/process.h"
#include "platform/qt/window_message.h"
#include "service/protocol/control_link_ids.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include <json/json.h>

#include <cstring>
#include <filesystem>
#include <utility>

namespace {

constexpr int kTemplate = 240;
constexpr int kControlId = 739;
constexpr int kWidth = 454, kHeight = 315;
constexpr int kBottomRows = 68;  // rows of "bmp_login.bmp" under the background
// COLORREF 0x0000CD on 0xCECFF4.
const QColor kProgressColour(205, 0, 0);
const QColor kProgressGround(244, 207, 206);
const QColor kPlainGround(0xF5, 0xF7, 0xFA);
constexpr const char* kSkinFolder = "CloginDlg";
constexpr const char* kBoxSection = "CMyMsgBoxDlg";
constexpr const char* kLoginSection = "CLoginDlg";
constexpr int16_t kInfoLoginError = 4, kInfoSkillGroup = 5, kInfoAppCrash = 9, kInfoServiceLost = 10,
                  kInfoEnvChange = 12, kInfoCallTip = 32, kInfoDisplayNames = 43, kInfoLoggedOut = 48,
                  kInfoChannels = 50, kInfoWebChatEnded = 51, kInfoWebChatTimeouts = 53, kInfoMessage = 106;
constexpr const char* kTalkSeparator = "|$|";  // between the fields of a web-chat talk
constexpr const char* kUpdateCheckFailed = "获取升级信息失败！";
constexpr int kStateTalking = 4, kStateForeProcess = 6;
constexpr int32_t kAutoReconnect = 2;
constexpr int16_t kServiceLost = 0, kServiceBack = 1;  // event 16  // [System] AutoReset: reconnect when the service is lost

// Marks the service puts right after a language text, and the key of the language's own mark.
constexpr std::pair<const char*, const char*> kServicePunctuation[] = {
    {"：", "COLON"}, {":", "COLON"}, {",", "SEPARATOR"}};

std::string text(const char* section, const std::string& key)
{
    return GetDesktopString(section, key);
}

// The parts before and after the first "|"; false without one.
bool split_bar(const std::string& s, std::string& before, std::string& after)
{
    const size_t bar = s.find('|');
    if (bar == std::string::npos) return false;
    before = s.substr(0, bar);
    after = s.substr(bar + 1);
    return true;
}

// The text after its first character has the separator: the part before it.
bool part_before(const std::string& s, const std::string& separator, std::string& before)
{
    const size_t at = s.empty() ? std::string::npos : s.find(separator, 1);
    if (at == std::string::npos) return false;
    before = s.substr(0, at);
    return true;
}

// A whole decimal number of at most nine digits.
bool decimal(const std::string& s, int& value)
{
    if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos) return false;
    value = std::stoi(s);
    return true;
}

void wipe(std::string& s)
{
    std::fill(s.begin(), s.end(), '\0');
    s.clear();
}

void wipe(QString& s)
{
    s.fill(QChar(0));
    s.clear();
}

// The label keeps its place; it is widened, up to the margin the window's own buttons keep from its
// right edge, when its text needs it, and wraps below that, so that no language's word is cut.
void fit_label(QLabel* label, int window_width)
{
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setAttribute(Qt::WA_TranslucentBackground);
    const int needed = label->fontMetrics().horizontalAdvance(label->text()) + 2;
    const int room = window_width - label->x() - CLoginDlg::kRightMargin;
    label->resize(std::min(std::max(label->width(), needed), room), label->height());
    label->setWordWrap(needed > room);
}

void place(QWidget* w, int x, int y, int width, int height, const char* id)
{
    w->setGeometry(x, y, width, height);
    w->setObjectName(id);
}

void skin(CXPBitmapButton* b, const char* folder, const char* normal, const char* hover, const char* pressed)
{
    ResourceLoader& r = ResourceLoader::GetInstance();
    const auto image = [&](const char* name) {
        const QImage* i = r.GetBitmap(folder, name);
        return i ? *i : QImage();
    };
    b->SetBitmaps(image(normal), image(hover), image(pressed));
}

}  // namespace

CLoginDlg::CLoginDlg(const std::string& program_dir, std::vector<std::string> env_overrides,
                     const std::string& data_dir, AgentSession* session, QWidget* parent)
    : CBkDialog(parent),
      own_session_(session ? nullptr : std::make_unique<AgentSession>()),
      session_(session ? session : own_session_.get()),
      program_dir_(program_dir),
      env_overrides_(std::move(env_overrides)),
      data_dir_(data_dir),
      config_path_((std::filesystem::path(data_dir) / kConfigFileName).string()),
      main_frame_(std::make_unique<CMainFrame>(this, session_)),
      box_([this](const std::string& title, const std::string& body, int with_cancel) {
          return ShowOwnedMsgBox(title, body, with_cancel, box_owner());
      }),
      sessions_(&g_WebChatSessions)
{
    setObjectName(QString::number(kTemplate));
    corvane_.setObjectName(QString::number(kControlId));
    update_wizard_ = [this](const UpdateCheckResult& offer) { return RunUpdateWizard(offer, this); };
    setWindowTitle(QString::fromStdString(WindowTitle()));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    build_controls(data_dir);
    CentreOnScreen(this);
    load_settings();
    focus_field();

    answer_timer_.setSingleShot(true);
    logon_again_timer_.setSingleShot(true);
    logon_again_timer_.setInterval(static_cast<int>(kLogonAgainDelay.count()));
    progress_timer_.setSingleShot(true);
    progress_timer_.setInterval(static_cast<int>(kProgressDelay.count()));
    reconnect_timer_.setInterval(1000);
    connect(&answer_timer_, &QTimer::timeout, this, [this] {
        if (!login_pending_) return;
        login_ended();
        box("STRING_LOGIN_FAIL", text(kBoxSection, "STRING_LOGIN_NO_ANSWER"));
    });
    connect(&logon_again_timer_, &QTimer::timeout, this, [this] {
        if (main_frame_) corvane_.ActionLogonAgain();
    });
    connect(&progress_timer_, &QTimer::timeout, this, [this] { progress_->SetPos(80); });
    connect(&reconnect_timer_, &QTimer::timeout, this, &CLoginDlg::on_reconnect_tick);
    start_connect_timer_.setInterval(static_cast<int>(kStartConnectPoll.count()));
    connect(&start_connect_timer_, &QTimer::timeout, this, [this] {
        if (!isVisible()) return;
        start_connect_timer_.stop();
        OnStartConnect();
    });
    update_limit_timer_.setSingleShot(true);
    update_limit_timer_.setInterval(static_cast<int>(kUpdateCheckLimit.count()));
    connect(&update_limit_timer_, &QTimer::timeout, this, [this] {
        m_bUpdateTimedOut = true;
        enable_login_button();
    });
    webchat_check_timer_.setInterval(static_cast<int>(kWebChatCheckPeriod.count()));
    connect(&webchat_check_timer_, &QTimer::timeout, this, &CLoginDlg::CheckWebChatTimeout);
    connect(&webchat_report_timer_, &QTimer::timeout, this, &CLoginDlg::ReportWebChatTimeout);
    connect(main_frame_.get(), &CMainFrame::closed, this, &QWidget::close);

    connect(&corvane_, &CCorvane::OnLogin, this, &CLoginDlg::OnOnLogin);
    connect(&corvane_, &CCorvane::OnAgentLoginSucc, this, &CLoginDlg::OnOnAgentLoginSucc);
    connect(&corvane_, &CCorvane::OnAgentLogoutConf, this, &CLoginDlg::OnOnAgentLogoutConf);
    connect(&corvane_, &CCorvane::OnClientStateChange, this, &CLoginDlg::OnOnClientStateChange);
    connect(&corvane_, &CCorvane::OnCallDelivered, this, &CLoginDlg::OnOnCallDelivered);
    connect(&corvane_, &CCorvane::OnChatMsgDelivered, this,
            [this](std::string sender, std::string t, BOOL) { OnOnChatMsgDelivered(sender, t); });
    connect(&corvane_, &CCorvane::OnAgentLoginFailed, this, &CLoginDlg::OnOnAgentLoginFailed);
    connect(&corvane_, &CCorvane::OnServiceStateChange, this, &CLoginDlg::OnOnServiceStateChange);
    connect(&corvane_, &CCorvane::OnUserLoginInfo, this, &CLoginDlg::OnOnUserLoginInfo);
    connect(&corvane_, &CCorvane::OnNotifyAgentLoginConf, this, &CLoginDlg::OnOnNotifyAgentLoginConf);
    connect(&corvane_, &CCorvane::OnIVRReturnToAgentConf, this, [this](std::string t) {
        page_event("Type=ActionEvent&Status=IVRReturnToAgent&Param=" + t);
    });
    connect(&corvane_, &CCorvane::OnAddTalkToWebChat, this, &CLoginDlg::OnOnAddTalkToWebChat);
    relay_ = std::make_unique<ControlEventRelay>(corvane_, *session_, *main_frame_,
                                              [this](const std::string& t, const std::string& x, int c) { return box_(t, x, c); });
    wire_call_dialogs();
    wire_page_login();
}

std::string CLoginDlg::WindowTitle()
{
    return text(kLoginSection, "STRING_TITLE");
}

CLoginDlg::~CLoginDlg()
{
    update_cancel_ = true;
    if (update_thread_.joinable()) update_thread_.join();
    forget_password();
}

void CLoginDlg::build_controls(const std::string& data_dir)
{
    background_ = ResourceLoader::GetInstance().GetBitmap(kSkinFolder, "LoginBG.bmp");
    bottom_ = ResourceLoader::GetInstance().GetBitmap(kSkinFolder, "bmp_login.bmp");
    const int w = background_ ? background_->width() : kWidth;
    setFixedSize(w, background_ && bottom_ ? background_->height() + bottom_->height() : kHeight);

    close_ = new CXPBitmapButton(this);
    place(close_, w - kRightMargin - 28, 2, 28, 23, "374");
    skin(close_, kSkinFolder, "登录关闭.bmp", "登录关闭_hover.bmp", "登录关闭_hover.bmp");
    minimize_ = new CXPBitmapButton(this);
    place(minimize_, w - 66, 2, 28, 23, "574");
    skin(minimize_, kSkinFolder, "登录最小化.bmp", "登录最小化1.bmp", "登录最小化1.bmp");
    settings_button_ = new CXPBitmapButton(this);
    place(settings_button_, w - 94, 2, 30, 23, "595");
    skin(settings_button_, kSkinFolder, "登录设置.bmp", "登录设置_hover.bmp", "登录设置_hover.bmp");

    account_icon_ = new CXPBitmapButton(this);
    place(account_icon_, 89, 132, 30, 30, "918");
    skin(account_icon_, kSkinFolder, "username_picture1.bmp", "username_picture2.bmp", "username_picture2.bmp");
    account_icon_->setFocusPolicy(Qt::NoFocus);
    account_ = new COVEditCtrl(this);
    place(account_, 120, 141, 200, 16, "567");
    history_button_ = new CXPBitmapButton(this);
    place(history_button_, 322, 132, 30, 30, "568");
    skin(history_button_, kSkinFolder, "LoginUp.bmp", "LoginDown.bmp", "LoginDown.bmp");
    history_ = new CLoginNameHistoryDlg(data_dir, this);
    history_->hide();
    password_icon_ = new CXPBitmapButton(this);
    place(password_icon_, 89, 181, 30, 30, "920");
    skin(password_icon_, kSkinFolder, "密码.bmp", "密码_hover.bmp", "密码_hover.bmp");
    password_icon_->setFocusPolicy(Qt::NoFocus);
    password_ = new COVEditCtrl(this);
    place(password_, 120, 190, 200, 16, "535");
    password_->setEchoMode(QLineEdit::Password);
    for (COVEditCtrl* e : {account_, password_}) e->SetColors(Qt::white, Qt::white, Qt::white, Qt::white);

    save_password_ = new CXPBitmapButton(this);
    // Beside the password's frame, close enough for "Remember password" to wrap into two whole words.
    place(save_password_, 358, 188, 16, 16, "463");
    skin(save_password_, "public", "选择框.bmp", "选择框.bmp", "选择框（选中）.bmp");
    save_password_->SetCheckMode(true);
    save_password_label_ = new QLabel(QString::fromStdString(text(kLoginSection, "STATIC_CHECKBUTTON_TEXT")), this);
    place(save_password_label_, 380, 189, 55, 50, "923");
    fit_label(save_password_label_, w);
    bound_phone_ = new CXPBitmapButton(this);
    place(bound_phone_, 89, 219, 16, 16, "583");
    skin(bound_phone_, "public", "选择框.bmp", "选择框.bmp", "选择框（选中）.bmp");
    bound_phone_->SetCheckMode(true);
    bound_phone_label_ = new QLabel(QString::fromStdString(text(kLoginSection, "STATIC_WEBCHECKBUTTON_TEXT")), this);
    place(bound_phone_label_, 109, 222, 400, 16, "922");
    fit_label(bound_phone_label_, w);

    progress_ = new CGradientProgressCtrl(this);
    place(progress_, 0, 247, w - 1, 8, "584");
    progress_->SetRange(0, 100);
    progress_->SetPos(1);
    progress_->m_clrStart = kProgressColour;
    progress_->m_clrBkGround = kProgressGround;
    progress_->hide();  // at rest its empty strip looks like an error: it shows while a login runs

    login_ = new CXPBitmapButton(this);
    place(login_, 89, 269, 271, 38, "530");
    skin(login_, kSkinFolder, "登录.bmp", "登录_hover.bmp", "登录_hover.bmp");
    login_->SetCaptionColor(Qt::white);
    login_->setText(QString::fromStdString(text(kLoginSection, "STRING_LOGIN")));

    // Enter is the login command wherever the focus is: no button of this window takes it for itself.
    for (QPushButton* b : findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) b->setAutoDefault(false);
    // Tab goes through the form first, then the window's own buttons.
    QWidget* const order[] = {account_, password_, save_password_, bound_phone_, login_,
                              history_button_, settings_button_, minimize_, close_};
    for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

    connect(login_, &QPushButton::clicked, this, &CLoginDlg::OnLogin);
    connect(history_button_, &QPushButton::clicked, this, &CLoginDlg::OnHistory);
    connect(settings_button_, &QPushButton::clicked, this, &CLoginDlg::OnLoginSettings);
    connect(history_, &CLoginNameHistoryDlg::picked, this, &CLoginDlg::pick_account);
    connect(close_, &QPushButton::clicked, this, &QWidget::close);
    connect(minimize_, &QPushButton::clicked, this, &QWidget::showMinimized);
    connect(save_password_, &QPushButton::clicked, this, [this] {
        save_password_->SetChecked(!save_password_->GetChecked());
        m_bSavePassword = save_password_->GetChecked();
        if (m_bSavePassword) m_bSaveInfo = true;
        save_password_->update();
    });
    connect(bound_phone_, &QPushButton::clicked, this, [this] {
        bound_phone_->SetChecked(!bound_phone_->GetChecked());
        m_nLoginType = bound_phone_->GetChecked() ? 1 : 0;
        bound_phone_->update();
    });
}

void CLoginDlg::load_settings()
{
    CEnvironment& env = CEnvironment::GetInstance();
    env.Load(config_path_);
    m_bSaveInfo = env.LoginSaveInfo != 0;
    m_bSavePassword = env.LoginSavePsw != 0;
    m_nLoginType = env.LoginType;
    bound_phone_->SetChecked(m_nLoginType != 0);
    if (!m_bSaveInfo) return;
    account_->setText(QString::fromStdString(env.LoginUserName));
    if (!m_bSavePassword) return;
    // The saved password comes from the user's keyring (the environment never has it in the file).
    password_->setText(QString::fromStdString(env.LoginPassWord));
    wipe(env.LoginPassWord);
    save_password_->SetChecked(true);
}

bool CLoginDlg::SetUp(int32_t start_flags)
{
    const std::string service = (std::filesystem::path(program_dir_) / kServiceProgram).string();
    m_bFilesPresent = std::filesystem::exists(service);
    if (!m_bFilesPresent || !corvane_.Start(service, env_overrides_)) {
        // Without the service nothing can log in: say so instead of leaving a dead button. An update
        // may bring the missing files.
        login_->setEnabled(false);
        if (box("STRING_ALERT", text(kBoxSection, "STRING_NEED_UPDATE"), 1) == 1) OnStartConnect();
        return false;
    }
    service_started_ = true;
    start_connect_timer_.start();
    // The library makes the access code; the text here is a placeholder it does not send.
    corvane_.Initialize(static_cast<int16_t>(start_flags), std::string());
    return true;
}

void CLoginDlg::OnStartConnect()
{
    if (update_thread_.joinable()) return;
    m_nUpdateStage = 1;
    const std::string version =
        m_bFilesPresent ? CCheckUpdate::GetVersionString(std::string(), "ProductVersion") : kMissingFilesVersion;
    const std::string host = CEnvironment::GetInstance().UpdateServerHost;
    const bool https = CEnvironment::GetInstance().UpdateHttps != 0;
    login_->setEnabled(false);
    update_limit_timer_.start();
    update_running_ = true;
    // The thread touches nothing of the window: its result comes back as a queued call.
    update_thread_ = std::thread([this, host, version, https] {
        UpdateCheckResult result;
        CCheckUpdate::CheckNewVersion(host, version, &result, nullptr, &update_cancel_, https);
        QMetaObject::invokeMethod(this, [this, result] { update_check_done(result); }, Qt::QueuedConnection);
    });
}

void CLoginDlg::update_check_done(const UpdateCheckResult& result)
{
    update_running_ = false;
    update_limit_timer_.stop();
    m_update = result;
    if (result.status == UpdateCheckResult::kFailed) WriteGuiLog(kUpdateCheckFailed);
    else if (!m_bFilesPresent) OnShowUpdate();
    enable_login_button();
}

// The login button comes back only where a login can run and none is under way.
void CLoginDlg::enable_login_button()
{
    if (service_started_ && !login_pending_ && !m_bLoggedOn) login_->setEnabled(true);
}

bool CLoginDlg::OnShowUpdate()
{
    if (m_bUpdateTimedOut) return false;
    if (m_update.packageName.empty()) {
        WriteGuiLog(kUpdateCheckFailed);
        return false;
    }
    m_nUpdateKind = m_update.status;
    if (m_nUpdateKind == UpdateCheckResult::kNewerOptional || m_nUpdateKind == UpdateCheckResult::kNewerForced) {
        if (!update_wizard_) WriteGuiLog("CLoginDlg::OnShowUpdate no update wizard for " + m_update.packageName);
        if (update_wizard_ && update_wizard_(m_update) == kUpdateApplied) {
            m_nUpdateStage = 3;
            if (main_frame_) main_frame_->RemoveTrayIconAndClose();  // the updater takes over
            return true;
        }
        m_nUpdateStage = 4;
    } else if (m_nUpdateKind == UpdateCheckResult::kNotNewer) {
        m_nUpdateStage = 3;
    }
    return true;
}

void CLoginDlg::OnLogin()
{
    if (!login_->isEnabled()) return;
    QString typed = password_->text();
    const bool too_long = PlatformByteCount(typed.toStdString()) > kMaxPasswordBytes;
    const std::string password = typed.trimmed().toStdString();
    wipe(typed);
    if (too_long) {
        box("STRING_ERROR", text(kBoxSection, "STRING_TOO_LONG"));
        focus_field();
        return;
    }
    m_strAccount = account_->text().trimmed().toStdString();
    if (m_strAccount.empty() || password.empty()) {
        box("STRING_TIPS", text(kBoxSection, m_strAccount.empty() ? "STRING_ENTER_ACCOUNT" : "STRING_ENTER_PASSWORD"));
        login_->setEnabled(true);
        focus_field();
        return;
    }
    forget_password();
    password_in_use_ = password;
    // The window holds the keys until the login ends: none acts on the form or its buttons.
    setFocus();
    EnableLoginControls(false);
    SaveLoginConfig();
    progress_->SetPos(20);
    progress_->show();
    set_web_base();
    login_pending_ = true;
    answer_timer_.start(static_cast<int>(answer_limit_.count()));
    // A service that ended or went silent cannot answer: a new one takes the log-on once its link is open.
    if (!corvane_.ServiceAnswers()) corvane_.RestartService();
    logon();
}

// The business pages' base before the log-on; the platform's second domain may replace it (event 18).
void CLoginDlg::set_web_base()
{
    const CEnvironment& env = CEnvironment::GetInstance();
    if (!env.WebLoginFirstUrl.empty() || !main_frame_) return;
    std::string base = env.UseUserDefinedWebPage && !env.UserDefinedFirstUrl.empty() ? env.UserDefinedFirstUrl : g_JumpPageUrl;
    if (!base.empty() && base.back() == '/') base.pop_back();
    main_frame_->m_strWebBase = base;
}

void CLoginDlg::logon()
{
    const CEnvironment& env = CEnvironment::GetInstance();
    corvane_.ActionLogon2("", m_strAccount, password_in_use_,
                          static_cast<int16_t>(kDesktopLogon + (env.UseUserDefinedServer ? 1 : 0)),
                          env.UserDefinedLoginServerIP);
}

void CLoginDlg::EnableLoginControls(bool on)
{
    for (QWidget* w : std::initializer_list<QWidget*>{login_, account_, history_button_, password_}) w->setEnabled(on);
}

// What the agent types goes to the field still to fill: the account, or the password once there is one.
void CLoginDlg::focus_field()
{
    focus_edit(account_->text().trimmed().isEmpty() ? account_ : password_);
}

// Its text selected, as Tab leaves it: what the agent types next replaces a wrong text instead of
// adding to it.
void CLoginDlg::focus_edit(COVEditCtrl* edit)
{
    edit->setFocus();
    edit->selectAll();
}

void CLoginDlg::OnHistory()
{
    // A pop-up of the account's row (its frame starts 32 pixels left of the edit and ends 8 under it).
    const QRect edit = account_->geometry();
    const QRect row(mapToGlobal(QPoint(edit.left() - 32, edit.top())), QSize(edit.width() + 32, edit.height() + 7));
    history_->move(PopupPlace(row, history_->size(), WorkAreaAt(row.center())));
    CMyBkDialog::SetAnchor(history_button_);
    history_->show();
}

void CLoginDlg::OnLoginSettings()
{
    m_strAccount = account_->text().trimmed().toStdString();
    SaveLoginConfig();
    if (!settings_) {
        settings_ = std::make_unique<CLoginSettingsDlg>(
            config_path_, [this](const std::string& t, const std::string& b, int c) { return box_(t, b, c); },
            [this] { corvane_.ActionUpdateSettings(); });
        connect(settings_.get(), &QDialog::finished, this, &CLoginDlg::settings_closed);
    }
    settings_->move(pos());
    settings_->hide();
    settings_->show();
}

// Back from the settings, the keys are in the form again, not on the settings button that opened them.
void CLoginDlg::settings_closed()
{
    activateWindow();
    focus_field();
}

// The password box gets the remembered password only when it was remembered for this account; the
// password is what the agent types next.
void CLoginDlg::pick_account(const QString& name)
{
    account_->setText(name);
    password_->clear();
    CEnvironment& env = CEnvironment::GetInstance();
    env.Load(config_path_);
    if (env.LoginSavePsw && env.LoginUserName == name.toStdString())
        password_->setText(QString::fromStdString(env.LoginPassWord));
    wipe(env.LoginPassWord);
    focus_edit(password_);
}

void CLoginDlg::SaveLoginConfig()
{
    CEnvironment& env = CEnvironment::GetInstance();
    env.Load(config_path_);
    env.LoginSaveInfo = m_bSaveInfo ? 1 : 0;
    env.LoginSavePsw = m_bSavePassword ? 1 : 0;
    env.LoginType = m_nLoginType;
    env.LoginUserName = m_strAccount;
    // The environment keeps the password in the user's keyring, and only when the agent asked for it.
    env.LoginPassWord = m_bSavePassword ? password_in_use_ : std::string();
    env.Save(config_path_);
    wipe(env.LoginPassWord);
    if (m_bSavePassword && !env.SecretsKept()) {
        // No keyring took it: the file must not claim a remembered password, and the agent is told.
        m_bSavePassword = false;
        save_password_->SetChecked(false);
        save_password_->update();
        env.LoginSavePsw = 0;
        env.Save(config_path_);
        box("STRING_TIPS", text(kBoxSection, "STRING_PASSWORD_NOT_SAVED"));
    }
    corvane_.ActionUpdateSettings();
}

std::string CLoginDlg::ReplaceLanguageTokens(const std::string& in)
{
    static const std::string open = "<LC>", close = "</LC>";
    std::string s = in;
    // The search goes on after each inserted text: a text that holds a token itself is not expanded
    // again (which would never end).
    for (size_t from = 0;;) {
        const size_t a = s.find(open, from), b = s.find(close, from);
        if (a == std::string::npos || b == std::string::npos || a >= b) return s;
        const std::string key = s.substr(a + open.size(), b - a - open.size());
        std::string replacement = GetDesktopString("IpccNotifyMsg", key);
        size_t end = b + close.size();
        // The service writes its own punctuation after a text; the language's own takes its place.
        for (const auto& [mark, own] : kServicePunctuation)
            if (s.compare(end, std::strlen(mark), mark) == 0) {
                replacement += GetDesktopString("PUBLIC", own);
                end += std::strlen(mark);
                break;
            }
        s.replace(a, end - a, replacement);
        from = a + replacement.size();
    }
}

// The login window is kept on top: while it shows, a box of a window under it (or of none) would open
// under it too. Its boxes are its own then, unless a window kept on top as well has the keys (its
// settings).
QWidget* CLoginDlg::box_owner()
{
    QWidget* active = QApplication::activeWindow();
    if (active != nullptr && active != this && active->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) return active;
    return isVisible() ? this : active;
}

int CLoginDlg::box(const std::string& title_key, const std::string& body, int with_cancel)
{
    return box_(text(kBoxSection, title_key), body, with_cancel);
}

void CLoginDlg::page_event(const std::string& t)
{
    if (main_frame_) main_frame_->PageEvent(t);
}

void CLoginDlg::forget_password()
{
    wipe(password_in_use_);
}

// The login ended without success: the controls go back to the agent and the password is dropped.
void CLoginDlg::login_ended()
{
    if (login_pending_) {
        // Event 1 may have come: an agent half logged in is not logged in.
        m_bLoggedOn = false;
        logon_again_timer_.stop();
        progress_timer_.stop();
    }
    login_pending_ = false;
    answer_timer_.stop();
    progress_->SetPos(0);
    progress_->hide();
    EnableLoginControls(true);
    focus_field();
    if (!m_bLoggedOn) forget_password();
}

void CLoginDlg::OnOnLogin(BOOL ok, int16_t code)
{
    const std::string manager_id = corvane_.GetManagerID();  // the feature switches are the manager's
    sessions_->Remove(std::string(), true);
    if (!ok) return;
    // The login stays under way until the ACD sign-in (event 2): the answer limit and a lost service
    // still end it.
    progress_->SetPos(60);
    page_event("Type=ActionEvent&Status=AgentLogonSucc&Param=座席登录成功");
    if (code == 0) m_update.status = UpdateCheckResult::kNotNewer;
    // A check still running at the login offers nothing: its result is not there to read.
    if (isVisible() && !m_bUpdateShown && !update_running_) {
        m_bUpdateShown = true;
        OnShowUpdate();
    }
    m_bLoggedOn = true;
    m_nAgentType = corvane_.GetAgentType();
    m_strAgentAccount = corvane_.GetAgentAccount();
    if (m_strDisplayAccount.empty()) m_strDisplayAccount = m_strAgentAccount;
    m_strDepartment = corvane_.GetDeptment();
    if (m_strDisplayDepartment.empty()) m_strDisplayDepartment = m_strDepartment;
    m_strCompany = corvane_.GetCorp();
    session_->SetLoginTokens(password_in_use_);
    m_bSmsEnabled = corvane_.GetIsSMSEnabled() != 0;
    m_nIvrReturn = corvane_.GetIVRReturn();
    m_nRole = corvane_.GetRoleInCompany();
    ParseRemindTime(corvane_.GetRemindTime(), session_->m_nRemindFirst, session_->m_nRemindSecond);
    m_bCanConference = corvane_.GetCanConference() != 0;
    session_->NotifyAgent();
    platform::post_message(main_frame_.get(), frame_msg::WM_WEB_REDIRECT, 1);
    tambra::OssSetting::Instance().StartQuery(main_frame_->m_strWebBase, manager_id);
    logon_again_timer_.start();
    progress_timer_.start();
    if (settings_) settings_->hide();
}

void CLoginDlg::OnOnAgentLoginSucc(BOOL, const std::string&, int16_t)
{
    login_pending_ = false;
    answer_timer_.stop();
    if (!main_frame_) return;
    if (main_frame_->m_bWebChatEnabled) start_web_chat_timers();
    main_frame_->SetLoggedIn(true);
    dialogs_->AgentLoggedIn();
    main_frame_->UpdateAgentLabel();
    // The account as the agent typed it goes to the history; the event's text may carry more.
    if (!history_->AddLoginNameToHistory(m_strAccount)) main_frame_->ShowSystemMessage("AddLoginNameToHistory error ");
    page_event("Type=ActionEvent&Status=UserLoginSucc&Param=账号验证通过");
    // The box keeps the typed password only when the agent asked for it to be remembered.
    if (!m_bSavePassword) password_->clear();
    main_frame_->ArrangeToolbar();
    main_frame_->show();
    hide();
}

void CLoginDlg::OnOnAgentLogoutConf(int16_t)
{
    m_bLoggedOn = false;
    forget_password();
    webchat_check_timer_.stop();
    webchat_report_timer_.stop();
    page_event("Type=ActionEvent&Status=AgentLogoutSucc&Param=座席登出成功");
}

void CLoginDlg::start_web_chat_timers()
{
    const uint32_t expiry = sessions_->GetExpiryMs();
    const int report = expiry > kWebChatLongExpiryMs ? static_cast<int>(expiry / 3)
                                                      : static_cast<int>(kWebChatReportPeriod.count());
    webchat_check_timer_.start();
    webchat_report_timer_.start(report);
}

void CLoginDlg::OnOnAddTalkToWebChat(const std::string& s1, const std::string& s2, const std::string& s3,
                                     const std::string& s4, const std::string& s5, const std::string& s6,
                                     const std::string& s7)
{
    if (!main_frame_) return;
    tambra::WebChatSession talk;
    talk.callType = s1;
    talk.caller = s2;
    talk.callee = s3;
    talk.callId = s4;
    talk.callData = s5;
    talk.callerType = s6;
    talk.extra = s7;
    sessions_->Add(talk);
    const std::string sep = kTalkSeparator;
    page_event("Type=ActionEvent&Status=AddTalkToWebChat&Param=" + s1 + sep + s2 + sep + s3 + sep + s4 + sep + s5 +
               sep + s6 + sep + s7);
    if (!main_frame_->WebChatPageIsCurrent()) main_frame_->StartWebChatFlash(s6);
    platform::send_message(main_frame_.get(), frame_msg::WM_WEB_WECHAT_MSG_TRANSPORT, 1);
}

void CLoginDlg::CheckWebChatTimeout()
{
    if (!main_frame_) return;
    std::vector<tambra::WebChatSession> timed_out;
    for (const tambra::WebChatSession& talk : sessions_->CollectTimedOut(timed_out)) {
        const std::string param = talk.callId + kTalkSeparator + talk.caller + kTalkSeparator + talk.callee +
                                  kTalkSeparator + talk.callerType;
        if (talk.expired) {
            corvane_.ActionWebChatClear(talk.callId, 0);  // not quietly: the platform hangs the talk up
            page_event("Type=ActionEvent&Status=WebChatTimeout&Param=" + param);
        } else if (talk.warned) {
            page_event("Type=ActionEvent&Status=WebChatTimeoutNotify&Param=" + param);
        }
    }
}

void CLoginDlg::ReportWebChatTimeout()
{
    if (!main_frame_) return;
    std::vector<tambra::WebChatSession> talks;
    sessions_->CopyAll(talks);
    if (talks.empty()) return;
    const uint32_t now = sessions_->Now();
    Json::Value report(Json::objectValue);
    Json::Value& list = report["sessionInfo"] = Json::Value(Json::arrayValue);
    for (const tambra::WebChatSession& talk : talks) {
        Json::Value one(Json::objectValue);
        one["callID"] = talk.callId;
        one["idelTime"] = static_cast<double>(now - talk.lastActivity) * 0.001;
        list.append(one);
    }
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    corvane_.ActionWebChatReportTimeOut(Json::writeString(writer, report));
}

// "name=value," pairs: the first value says whether web chat is on, the second whether the phone is.
void CLoginDlg::set_channels(const std::string& t)
{
    main_frame_->m_bWebChatEnabled = false;
    main_frame_->m_bPhoneChannel = true;
    const size_t first = t.find('=');
    const size_t first_end = first == std::string::npos ? first : t.find(',', first + 1);
    if (first_end == std::string::npos) return;
    main_frame_->m_bWebChatEnabled = t.substr(first + 1, first_end - first - 1) == "true";
    const size_t second = t.find('=', first_end + 1);
    const size_t second_end = second == std::string::npos ? second : t.find(',', second + 1);
    if (second_end == std::string::npos) return;
    if (t.substr(second + 1, second_end - second - 1) == "false") main_frame_->m_bPhoneChannel = false;
}

// "expiry|warning lead", both in seconds; anything else keeps the time-outs.
void CLoginDlg::set_web_chat_timeouts(const std::string& t)
{
    std::string expiry;
    int expiry_s = 0, lead_s = 0;
    if (part_before(t, "|", expiry) && decimal(expiry, expiry_s) && decimal(t.substr(expiry.size() + 1), lead_s))
        sessions_->SetTimeouts(expiry_s, lead_s);
    else
        WriteGuiLog("多渠道超时异常");
    WriteGuiLog("获取多渠道超时，time=" + t);
}

void CLoginDlg::OnOnClientStateChange(int16_t state)
{
    if (!main_frame_) return;
    if ((state != 0 && state != 7) || m_nState == kStateTalking) {
        // Param: milliseconds since the previous state text, 0 for the first.
        static std::chrono::steady_clock::time_point previous = std::chrono::steady_clock::now();
        const auto now = std::chrono::steady_clock::now();
        const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(now - previous).count();
        previous = now;
        main_frame_->PageEvent(std::string("Type=AgentStatus&Status=") + AgentStateName(state) + "&OldStatus=" +
                                   AgentStateName(m_nState) + "&Param=" + std::to_string(since),
                               state);
    }
    m_nPrevState = m_nState;
    m_nState = state;
    if (state == kStateTalking) session_->m_nCallPartyType = corvane_.GetCallPartyType();
    session_->NotifyState();
    platform::post_message(main_frame_.get(), frame_msg::WM_AGENT_STATE, state);
    if (m_bResetPending && (state == 1 || state == 3 || state == 7 || (m_nPrevState == 10 && state == 6))) {
        corvane_.ActionReset();
        m_bResetPending = false;
    } else if (session_->m_bToolbarDial && m_nPrevState == kStateForeProcess) {
        session_->m_bToolbarDial = false;  // that dial's after-call work is over
    }
}

void CLoginDlg::OnOnCallDelivered(const std::string& call_id, const std::string& caller, const std::string& callee,
                                   const std::string& data)
{
    m_strCaller = caller;
    m_nCallType = corvane_.GetCallType();
    if (m_nCallType == 4 && main_frame_) return;
    m_strCallee = callee;
    m_strCallId = call_id;
    session_->m_strPrivateData = corvane_.GetPrivateData();
    session_->m_strOriginalData = session_->m_bHideNumbers ? std::string() : data;
    session_->NotifyCall();
    if (main_frame_) main_frame_->OnCopyData(frame_msg::COPYDATA_CALL_DELIVERED, {"", call_id, "", "", caller});
}

void CLoginDlg::OnOnChatMsgDelivered(const std::string& sender, const std::string& t)
{
    const std::string shown = ReplaceLanguageTokens(t);
    if (!main_frame_) return;
    main_frame_->ShowSystemMessage(shown, sender);
    page_event("Type=ActionEvent&Status=ChatMsgDelivered&Param=" + sender + ":" + shown);
}

void CLoginDlg::OnOnAgentLoginFailed(const std::string& t)
{
    page_event("Type=ActionEvent&Status=AgentLoginFailed&Status=" + t);
    login_ended();
}

void CLoginDlg::OnOnServiceStateChange(int16_t state)
{
    const bool reconnect = CEnvironment::GetInstance().AutoReset == kAutoReconnect;
    if (state == kServiceLost) service_lost(reconnect);
    if (!reconnect) return;
    if (state == kServiceLost) {
        start_reconnect();
    } else if (state == kServiceBack) {
        reconnect_timer_.stop();
        reconnect_counter_ = kReconnectSeconds;
        reconnecting_ = false;
        if (m_bLoggedOn && !password_in_use_.empty()) logon();
    }
}

// Whatever AutoReset says, the agent sees at once that the service is gone: a login under way ends,
// a logged-in agent's window shows no state, no button of a call, and says why. Without the
// reconnection the agent is logged out here and the login window comes back for the next login
// (which starts a new service).
void CLoginDlg::service_lost(bool reconnect)
{
    if (login_pending_) {
        login_ended();
        box("STRING_LOGIN_FAIL",
            corvane_.AnotherServiceRuns() ? service_held_text() : text(kBoxSection, "STRING_LOGIN_NO_ANSWER"));
        return;
    }
    if (!m_bLoggedOn) return;
    m_nState = 0;
    const std::string why =
        reconnect ? QString::fromStdString(text(kLoginSection, "RESTARTCONNECT")).arg(kReconnectSeconds).toStdString()
                  : text(kBoxSection, "STRING_SERVICE_LOST");
    if (main_frame_) {
        main_frame_->SetLoggedIn(false);
        main_frame_->SetAgentState(0);
        main_frame_->ShowSystemMessage(why);
    }
    if (!reconnect) {
        m_bLoggedOn = false;
        forget_password();
        webchat_check_timer_.stop();
        webchat_report_timer_.stop();
        logon_again_timer_.stop();
        progress_->SetPos(0);
        progress_->hide();
        EnableLoginControls(true);
    }
    session_->NotifyState();
    if (reconnect) return;
    show();
    box("STRING_ERROR", why);
    // The box is the login window's, so that it opens above it whatever window had the keys; after it
    // the login window takes them, in the form.
    raise();
    activateWindow();
    focus_field();
}

// Another service holds the data folder, so that none of this desktop can start: the agent is told
// which process it is, to end it (it is not this desktop's to end).
std::string CLoginDlg::service_held_text() const
{
    const pid_t holder = platform::named_mutex(data_dir_, quorvex::kServiceLockName).holder();
    const std::string program = holder > 0 ? platform::program_name(holder) : std::string();
    if (program.empty()) return text(kBoxSection, "STRING_SERVICE_HELD");
    WriteGuiLog("the service's data folder is held by process " + std::to_string(holder) + " (" + program + ")");
    return QString::fromStdString(text(kBoxSection, "STRING_SERVICE_HELD_BY"))
        .arg(holder)
        .arg(QString::fromStdString(program))
        .toStdString();
}

void CLoginDlg::start_reconnect()
{
    if (reconnecting_) return;
    reconnecting_ = true;
    reconnect_timer_.start();
}

void CLoginDlg::on_reconnect_tick()
{
    --reconnect_counter_;
    if (reconnect_counter_ >= 0) {
        if (main_frame_)
            main_frame_->ShowSystemMessage(
                QString::fromStdString(text(kLoginSection, "RESTARTCONNECT")).arg(reconnect_counter_).toStdString());
        return;
    }
    reconnect_timer_.stop();
    reconnecting_ = false;
    if (main_frame_) main_frame_->ShowSystemMessage(text(kLoginSection, "STARTCONNECT"));
    // A service that ended or went silent comes back only as a new one; its first beat logs on again.
    if (corvane_.ServiceAnswers()) corvane_.ActionReset();
    else corvane_.RestartService();
    reconnect_counter_ = kReconnectSeconds;
}

void CLoginDlg::OnOnUserLoginInfo(int16_t type, const std::string& raw)
{
    if (!main_frame_) return;
    const std::string t = ReplaceLanguageTokens(raw);
    std::string a, b;
    switch (type) {
    case kInfoLoginError: {
        const std::string reason = text("IpccErrorCode", t);
        login_ended();
        main_frame_->ShowSystemMessage(" " + text(kBoxSection, "STRING_LOGIN_FAIL") + text("PUBLIC", "SEPARATOR") + reason);
        if (error_box_state_ == 1) {
            error_box_state_ = -1;
            error_box_state_ = box("STRING_LOGIN_FAIL", reason);
        }
        break;
    }
    case kInfoSkillGroup:
        if (!split_bar(t, m_strSkillGroup, m_strSkillDepartment)) m_strSkillGroup.clear(), m_strSkillDepartment.clear();
        break;
    case kInfoAppCrash: box("STRING_ERROR", text(kBoxSection, "STRING_APP_CRASH")); break;
    case kInfoServiceLost:
        main_frame_->SetLoggedIn(false);
        start_reconnect();
        break;
    case kInfoEnvChange: box("STRING_TIPS", text(kBoxSection, "STRING_ENV_CHANGE")); break;
    case kInfoCallTip: m_strCallTip = t; break;
    case kInfoDisplayNames:
        if (split_bar(t, a, b)) m_strDisplayDepartment = a, m_strDisplayAccount = b;
        break;
    case kInfoLoggedOut: main_frame_->SetLoggedIn(false); break;
    case kInfoChannels: set_channels(t); break;
    case kInfoWebChatEnded:
        if (part_before(t, kTalkSeparator, a)) sessions_->Remove(a, false);
        page_event("Type=ActionEvent&Status=EndWebChatTalking&Param=" + t);
        break;
    case kInfoWebChatTimeouts: set_web_chat_timeouts(t); break;
    case kInfoMessage: box("STRING_MSG", t); break;
    default: break;
    }
    page_event("Type=ActionEvent&Status=UserLoginInfo&Param=" + t);
}

void CLoginDlg::OnOnNotifyAgentLoginConf(const std::string& t)
{
    const size_t bar = t.find('|');
    m_strNotifyLogin = t.substr(0, bar);
    page_event("Type=ActionEvent&Status=NotifyAgentLogin&Param=" + t);
}

// The skin's background, and under it the bottom rows stretched over the width; without a skin the
// plain window colour.
void CLoginDlg::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), kPlainGround);
    if (!background_) return;
    const int top = background_->height();
    p.drawImage(QRect(0, 0, width(), top), *background_);
    if (bottom_) p.drawImage(QRect(0, top, width(), kBottomRows), *bottom_, QRect(0, 0, background_->width(), kBottomRows));
}

// While a login runs no key acts, Tab included (it would reach the window's buttons).
bool CLoginDlg::event(QEvent* event)
{
    if (login_pending_ && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
        event->accept();
        return true;
    }
    return CBkDialog::event(event);
}

void CLoginDlg::keyPressEvent(QKeyEvent* event)
{
    // Alt+Down and F4 in the account open its history, as in a combo box.
    const bool alt_down = event->key() == Qt::Key_Down && event->modifiers() == Qt::AltModifier;
    if (focusWidget() == account_ && history_button_->isEnabled() && (alt_down || event->key() == Qt::Key_F4)) {
        OnHistory();
        return;
    }
    // Enter logs in and never closes the dialog; Escape does not close it either.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        OnLogin();
        return;
    }
    if (event->key() == Qt::Key_Escape) return;
    CBkDialog::keyPressEvent(event);
}

// The window opens, or comes back, with the keys in the form: on its minimise or close button the
// agent's first Space would take the window away.
void CLoginDlg::showEvent(QShowEvent* event)
{
    CBkDialog::showEvent(event);
    if (focusWidget() == minimize_ || focusWidget() == close_) focus_field();
}

// The dialog is dragged by its body.
void CLoginDlg::mousePressEvent(QMouseEvent* event)
{
    drag_from_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
    CBkDialog::mousePressEvent(event);
}

void CLoginDlg::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton) move(event->globalPosition().toPoint() - drag_from_);
    CBkDialog::mouseMoveEvent(event);
}

// Closing the login window ends the desktop: the main window goes with its tray icon (not to the
// tray), and the application object then ends the service.
void CLoginDlg::closeEvent(QCloseEvent* event)
{
    forget_password();
    if (main_frame_) {
        main_frame_->disconnect(this);
        main_frame_->RemoveTrayIconAndClose();
    }
    CBkDialog::closeEvent(event);
    emit closed();
}
