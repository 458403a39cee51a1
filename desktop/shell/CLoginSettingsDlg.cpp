#include "desktop/shell/CLoginSettingsDlg.h"

#include "desktop/controls/COVEditCtrl.h"
#include "desktop/controls/CXPBitmapButton.h"
#include "desktop/controls/DesktopTexts.h"
#include "desktop/foundation/Environment.h"

#include "desktop/foundation/ResourceLoader.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include <arpa/inet.h>

namespace {

constexpr int kTemplate = 414;
constexpr const char* kSkinFolder = "CLoginSettingsDlg";
constexpr int kBottomRows = 68;  // rows of "bmp_login.bmp" under the background
constexpr int kWidth = 454, kHeight = 319;
constexpr const char* kSection = "CLoginSettingsDlg";
constexpr const char* kBoxSection = "CMyMsgBoxDlg";
constexpr QRgb kEditFrame = 0x656E75;
constexpr const char* kSwitchIds[3] = {"820", "821", "822"};
constexpr const char* kLabelKeys[3] = {"STATIC_USERDEFINED_SERVER", "STATIC_USERDEFINED_WEBPAGE",
                                       "STATIC_USERDEFINED_WEBMAIN"};
constexpr const char* kInputIds[3] = {"1075", "579", "581"};
constexpr const char* kEmptyKeys[3] = {"STRING_IP_EMPTY", "STRING_WEB_IP_EMPTY", "STRING_BUSINESS_IP_EMPTY"};
constexpr const char* kLabelIds[3] = {"929", "930", "931"};
constexpr int kLabelWidths[3] = {120, 170, 210};
constexpr int kRowY[3] = {46, 121, 192};
constexpr int kLabelPixels = 14;
const QColor kTitleColour(Qt::white);  // on the skin's title band
const QColor kLabelColour(0x1F, 0x23, 0x28);
const QColor kDisabledGround(0xE6, 0xEA, 0xEF), kDisabledText(0xA0, 0xA8, 0xB3);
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

QImage image(const char* folder, const char* name)
{
    const QImage* found = ResourceLoader::GetInstance().GetBitmap(folder, name);
    return found ? *found : QImage();
}

// Normal and hover the first image, pressed (and checked) the second.
void set_images(CXPBitmapButton* button, const char* folder, const char* normal, const char* pressed)
{
    button->SetBitmaps(image(folder, normal), image(folder, pressed), image(folder, pressed));
}

// Bold 14 px on a transparent ground, widened up to the window's edge when the text needs it.
void label_look(QLabel* label, const QColor& colour)
{
    QFont bold = label->font();
    bold.setPixelSize(kLabelPixels);
    bold.setBold(true);
    label->setFont(bold);
    QPalette look = label->palette();
    look.setColor(QPalette::WindowText, colour);
    label->setPalette(look);
    const int needed = label->fontMetrics().horizontalAdvance(label->text()) + 2;
    label->resize(std::min(std::max(label->width(), needed), kWidth - label->x() - 2), label->height());
}

}  // namespace

CLoginSettingsDlg::CLoginSettingsDlg(const std::string& config_path, message_box box,
                                     std::function<void()> settings_changed, QWidget* parent)
    : CBkDialog(parent), config_path_(config_path), box_(std::move(box)), settings_changed_(std::move(settings_changed))
{
    setObjectName(QString::number(kTemplate));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    ResourceLoader& skin = ResourceLoader::GetInstance();
    background_ = skin.GetBitmap(kSkinFolder, "配置底色.bmp");
    bottom_ = skin.GetBitmap(kSkinFolder, "bmp_login.bmp");
    setFixedSize(kWidth, kHeight);
    auto* title = new QLabel(text(kSection, "STATIC_LOGINSETTING_TITLE"), this);
    title->setObjectName("877");
    title->setGeometry(18, 13, 80, 16);
    label_look(title, kTitleColour);
    for (int i = 0; i < 3; ++i) {
        switches_[i] = new CXPBitmapButton(this);
        switches_[i]->setObjectName(kSwitchIds[i]);
        switches_[i]->setGeometry(58, kRowY[i], 16, 16);
        switches_[i]->SetCheckMode(true);
        set_images(switches_[i], "public", "选择框.bmp", "选择框（选中）.bmp");
        connect(switches_[i], &QPushButton::clicked, this, [this, i] { toggle(i); });
        auto* label = new QLabel(text(kSection, kLabelKeys[i]), this);
        label->setObjectName(kLabelIds[i]);
        label->setGeometry(78, kRowY[i] + 2, kLabelWidths[i], 16);
        label_look(label, kLabelColour);
        inputs_[i] = new COVEditCtrl(this);
        inputs_[i]->setObjectName(kInputIds[i]);
        inputs_[i]->setGeometry(78, kInputY[i], 285, 25);
        const QColor frame = QColor::fromRgb(kEditFrame);
        inputs_[i]->SetColors(frame, frame, frame, frame);
        QPalette look = inputs_[i]->palette();
        look.setColor(QPalette::Disabled, QPalette::Base, kDisabledGround);
        look.setColor(QPalette::Disabled, QPalette::Text, kDisabledText);
        inputs_[i]->setPalette(look);
    }
    ok_ = new CXPBitmapButton(this);
    ok_->setObjectName("1");
    ok_->setGeometry(68, 263, 136, 38);
    // At rest the "_hover" image, under the pointer the plain one.
    ok_->SetBitmaps(image(kSkinFolder, "确定_hover.bmp"), image(kSkinFolder, "确定.bmp"),
                    image(kSkinFolder, "确定_hover.bmp"), image(kSkinFolder, "确定.bmp"));
    ok_->SetCaptionColor(Qt::white);
    ok_->setText(text("PUBLIC", "IDOK"));
    auto* cancel = new CXPBitmapButton(this);
    cancel->setObjectName("2");
    cancel->setGeometry(244, 263, 136, 38);
    cancel->SetBitmaps(image(kSkinFolder, "取消小_hover.bmp"), image(kSkinFolder, "取消小.bmp"),
                       image(kSkinFolder, "取消小_hover.bmp"), image(kSkinFolder, "取消小.bmp"));
    cancel->setText(text("PUBLIC", "IDCANCEL"));
    auto* close = new CXPBitmapButton(this);
    close->setObjectName("926");
    close->setGeometry(kWidth - 43, 1, 28, 23);
    set_images(close, "CloginDlg", "登录关闭.bmp", "登录关闭_hover.bmp");
    ok_->setDefault(true);  // Enter in an input is OK, as in the system's own dialogs
    connect(ok_, &QPushButton::clicked, this, &CLoginSettingsDlg::OnOK);
    // OK, cancel and close end the showing (finished) and hide the dialog.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

// The skin's background, and under it the bottom rows stretched over the width.
void CLoginSettingsDlg::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    if (!background_) return;
    const int top = background_->height();
    p.drawImage(QRect(0, 0, width(), top), *background_);
    if (bottom_) p.drawImage(QRect(0, top, width(), kBottomRows), *bottom_, QRect(0, 0, background_->width(), kBottomRows));
}

// The dialog is dragged by its body.
void CLoginSettingsDlg::mousePressEvent(QMouseEvent* event)
{
    drag_from_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
    CBkDialog::mousePressEvent(event);
}

void CLoginSettingsDlg::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton) move(event->globalPosition().toPoint() - drag_from_);
    CBkDialog::mouseMoveEvent(event);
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
    // Each showing starts at the first switch, not at OK (where QDialog would put a default button):
    // the agent's first Space ticks it rather than closing the dialog.
    switches_[0]->setFocus(Qt::TabFocusReason);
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
        // A switch clicked on in an earlier showing that was cancelled shows off again: it asks nothing.
        if (clicked_on_[i] && switches_[i]->GetChecked() && missing) {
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
    accept();
}
