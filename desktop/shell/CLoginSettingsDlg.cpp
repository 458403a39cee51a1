#include "desktop/shell/CLoginSettingsDlg.h"

#include "desktop/controls/COVEditCtrl.h"
#include "desktop/controls/CXPBitmapButton.h"
#include "desktop/controls/DesktopTexts.h"
#include "desktop/foundation/Environment.h"

#include <QLabel>

#include <arpa/inet.h>

namespace {

constexpr int kTemplate = 414;
constexpr int kBackground = 274;
constexpr int kWidth = 454, kHeight = 319;
constexpr const char* kSection = "CLoginSettingsDlg";
constexpr const char* kBoxSection = "CMyMsgBoxDlg";
constexpr QRgb kEditFrame = 0x656E75;
constexpr const char* kSwitchIds[3] = {"820", "821", "822"};
constexpr const char* kLabelKeys[3] = {"STATIC_USERDEFINED_SERVER", "STATIC_USERDEFINED_WEBPAGE",
                                       "STATIC_USERDEFINED_WEBMAIN"};
constexpr const char* kInputIds[3] = {"1075", "579", "581"};
constexpr const char* kEmptyKeys[3] = {"STRING_IP_EMPTY", "STRING_WEB_IP_EMPTY", "STRING_BUSINESS_IP_EMPTY"};
constexpr int kRowY[3] = {46, 121, 192};
constexpr int kInputY[3] = {71, 146, 213};

QString text(const char* section, const char* key)
{
    return QString::fromStdString(GetDesktopString(section, key));
}

// An IPv4 address the login can go to: not empty and not 0.0.0.0.
bool usable_server(const QString& s)
{
    in_addr a{};
    return ::inet_pton(AF_INET, s.trimmed().toStdString().c_str(), &a) == 1 && a.s_addr != 0;
}

}  // namespace

CLoginSettingsDlg::CLoginSettingsDlg(const std::string& config_path, message_box box,
                                     std::function<void()> settings_changed, QWidget* parent)
    : CBkDialog(parent), config_path_(config_path), box_(std::move(box)), settings_changed_(std::move(settings_changed))
{
    setObjectName(QString::number(kTemplate));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    SetBitmap(ProgramBitmap(kBackground));
    resize(kWidth, kHeight);
    auto* title = new QLabel(text(kSection, "STATIC_LOGINSETTING_TITLE"), this);
    title->setGeometry(18, 13, 200, 16);
    for (int i = 0; i < 3; ++i) {
        switches_[i] = new CXPBitmapButton(this);
        switches_[i]->setObjectName(kSwitchIds[i]);
        switches_[i]->setGeometry(58, kRowY[i], 16, 16);
        switches_[i]->SetCheckMode(true);
        switches_[i]->setText(" ");
        connect(switches_[i], &QPushButton::clicked, this, [this, i] { toggle(i); });
        auto* label = new QLabel(text(kSection, kLabelKeys[i]), this);
        label->setGeometry(78, kRowY[i] + 2, 285, 16);
        inputs_[i] = new COVEditCtrl(this);
        inputs_[i]->setObjectName(kInputIds[i]);
        inputs_[i]->setGeometry(78, kInputY[i], 285, 25);
        const QColor frame = QColor::fromRgb(kEditFrame);
        inputs_[i]->SetColors(frame, frame, frame, frame);
    }
    ok_ = new CXPBitmapButton(this);
    ok_->setObjectName("1");
    ok_->setGeometry(68, 263, 136, 38);
    ok_->setText(text("PUBLIC", "IDOK"));
    auto* cancel = new CXPBitmapButton(this);
    cancel->setObjectName("2");
    cancel->setGeometry(244, 263, 136, 38);
    cancel->setText(text("PUBLIC", "IDCANCEL"));
    auto* close = new CXPBitmapButton(this);
    close->setObjectName("926");
    close->setGeometry(kWidth - 43, 1, 28, 23);
    close->setText("X");
    connect(ok_, &QPushButton::clicked, this, &CLoginSettingsDlg::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QWidget::hide);
    connect(close, &QPushButton::clicked, this, &QWidget::hide);
}

void CLoginSettingsDlg::showEvent(QShowEvent* event)
{
    CEnvironment& env = CEnvironment::GetInstance();
    env.Load(config_path_);
    const int on[3] = {env.UseUserDefinedServer, env.UseUserDefinedWebPage, env.UseUserDefinedWebMain};
    const std::string values[3] = {env.UserDefinedLoginServerIP, env.UserDefinedFirstUrl, env.UserDefinedWebmainUrl};
    for (int i = 0; i < 3; ++i) {
        switches_[i]->SetChecked(on[i] != 0);
        inputs_[i]->setText(QString::fromStdString(values[i]));
    }
    refresh_inputs();
    CBkDialog::showEvent(event);
}

void CLoginSettingsDlg::toggle(int i)
{
    switches_[i]->SetChecked(!switches_[i]->GetChecked());
    clicked_on_[i] = switches_[i]->GetChecked();
    refresh_inputs();
}

void CLoginSettingsDlg::refresh_inputs()
{
    for (int i = 0; i < 3; ++i) {
        inputs_[i]->setEnabled(switches_[i]->GetChecked());
        switches_[i]->update();
    }
}

void CLoginSettingsDlg::OnOK()
{
    // A switch the agent turned on needs its input; the server a usable address.
    for (int i = 0; i < 3; ++i) {
        const QString value = inputs_[i]->text().trimmed();
        const bool missing = i == 0 ? !usable_server(value) : value.isEmpty();
        if (clicked_on_[i] && missing) {
            box_(GetDesktopString(kBoxSection, "STRING_ALERT"), GetDesktopString(kBoxSection, kEmptyKeys[i]), 0);
            return;
        }
    }
    CEnvironment& env = CEnvironment::GetInstance();
    env.Load(config_path_);
    env.UseUserDefinedServer = switches_[0]->GetChecked() ? 1 : 0;
    env.UseUserDefinedWebPage = switches_[1]->GetChecked() ? 1 : 0;
    env.UseUserDefinedWebMain = switches_[2]->GetChecked() ? 1 : 0;
    env.UserDefinedLoginServerIP = inputs_[0]->text().trimmed().toStdString();
    env.UserDefinedFirstUrl = inputs_[1]->text().trimmed().toStdString();
    env.UserDefinedWebmainUrl = inputs_[2]->text().trimmed().toStdString();
    env.Save(config_path_);
    if (settings_changed_) settings_changed_();
    hide();
}
