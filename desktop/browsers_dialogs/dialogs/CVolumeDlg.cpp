#include "desktop/browsers_dialogs/dialogs/CVolumeDlg.h"

#include "desktop/controls/DesktopTexts.h"
#include "desktop/foundation/Environment.h"
#include "desktop/foundation/mixer_helpers.h"
#include "platform/qt/window_message.h"

#include <QKeyEvent>
#include <QSlider>

namespace {

constexpr int kVolumeBackground = 198;
const QRect kSliderRect(QPoint(10, 10), QPoint(38, 99));  // (10, 10)-(39, 100)

// The channel filled from the bottom up to the thumb, in the style's brand colour.
constexpr const char* kSliderStyle =
    "QSlider::groove:vertical { background: #D0D7DE; width: 6px; border-radius: 3px; }"
    "QSlider::add-page:vertical { background: #1F6FEB; width: 6px; border-radius: 3px; }"
    "QSlider::sub-page:vertical { background: #D0D7DE; width: 6px; border-radius: 3px; }"
    "QSlider::handle:vertical { background: #FFFFFF; border: 1px solid #C4CCD6; height: 12px; width: 16px;"
    " margin: 0 -6px; border-radius: 4px; }"
    "QSlider::handle:vertical:hover { border-color: #1F6FEB; }";

}  // namespace

CVolumeDlg::CVolumeDlg(design d, std::string config_path, QWidget* parent)
    : CMyBkDialog(parent), design_(std::move(d)), config_path_(std::move(config_path)), mixer_(tambra::SetMixerVolume)
{
    setObjectName(QString::number(design_.template_id));
    SetBitmap(ProgramBitmap(kVolumeBackground));
    setGeometry(0, 0, kWidth, kHeight);
    QPalette look = palette();
    look.setColor(QPalette::Window, design_.text_ground);
    setPalette(look);
    slider_ = new QSlider(Qt::Vertical, this);
    slider_->setObjectName(QString::number(design_.slider_id));
    slider_->setGeometry(kSliderRect);
    slider_->setRange(0, kFullScale);
    slider_->setInvertedAppearance(true);  // position 0 at the top: the loudest
    slider_->setStyleSheet(kSliderStyle);
    CEnvironment stored_settings;  // only this value is read, the process's settings stay as they are
    stored_settings.Load(config_path_);
    const int stored = stored_settings.*design_.setting;
    apply(stored);
    slider_->setValue(kFullScale - stored);
    connect(slider_, &QSlider::valueChanged, this, &CVolumeDlg::OnVolumeChanged);
}

int CVolumeDlg::Volume() const { return kFullScale - slider_->value(); }

void CVolumeDlg::apply(int volume) const
{
    for (unsigned kind : design_.mixer_kinds) mixer_(kind, volume);
}

void CVolumeDlg::OnVolumeChanged()
{
    apply(Volume());
    platform::post_message(frame_, WM_SET_MUTE_MODE_EX, design_.device, Volume());
}

// Config.ini is read again and only this value changes in it (the save merges under the lock).
void CVolumeDlg::store_and_tell()
{
    apply(Volume());
    CEnvironment env;
    env.Load(config_path_);
    env.*design_.setting = Volume();
    env.Save(config_path_);
    platform::post_message(frame_, WM_SET_MUTE_MODE_EX, design_.device, Volume());
}

void CVolumeDlg::showEvent(QShowEvent* event)
{
    CMyBkDialog::showEvent(event);
    if (design_.store_on_show) store_and_tell();
}

void CVolumeDlg::hideEvent(QHideEvent* event)
{
    CMyBkDialog::hideEvent(event);
    store_and_tell();
}

void CVolumeDlg::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) return;
    CMyBkDialog::keyPressEvent(event);
}
