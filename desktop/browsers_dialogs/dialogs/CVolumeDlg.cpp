/*
 * Turns the position of an upside-down slider into a volume and carries it to the mixer, the main
 * window and the configuration file. The constructor loads the stored value, applies it and places
 * the thumb. While the thumb moves, event() leads to OnVolumeChanged, which sets and reports but
 * does not store; hiding the pop-up goes through store_and_tell, which does all three.
 */
#include "desktop/browsers_dialogs/dialogs/CVolumeDlg.h"

#include "desktop/browsers_dialogs/dialogs/DialogKit.h"
#include "desktop/controls/DesktopTexts.h"
#include "desktop/controls/XBitmapSlider.h"
#include "desktop/foundation/Environment.h"
#include "desktop/foundation/mixer_helpers.h"
#include "platform/qt/window_message.h"

#include <QKeyEvent>

namespace {

constexpr int kVolumeBackground = 198;
constexpr int kThumb = 953, kChannel = 954, kFilledChannel = 955, kSliderBackground = 274;
// QRect takes the second point as inclusive, so the rectangle is 29 wide and 90 high.
const QRect kSliderRect(QPoint(10, 10), QPoint(38, 99));  // (10, 10)-(39, 100)

}  // namespace

CVolumeDlg::CVolumeDlg(design d, std::string config_path, QWidget* parent)
    : CMyBkDialog(parent), design_(std::move(d)), config_path_(std::move(config_path)), mixer_(tambra::SetMixerVolume)
{
    setObjectName(QString::number(design_.template_id));
    SetBitmap(ProgramBitmap(kVolumeBackground));
    setFixedSize(kWidth, kHeight);
    QPalette look = palette();
    look.setColor(QPalette::Window, design_.text_ground);
    setPalette(look);
    slider_ = new XBitmapSlider(this);
    slider_->setObjectName(QString::number(design_.slider_id));
    slider_->SetSliderRect(kSliderRect);
    slider_->SetRange(0, kFullScale);
    using call_dialogs::ProgramImage;
    slider_->LoadBitmaps(ProgramImage(kThumb), ProgramImage(kChannel), ProgramImage(kFilledChannel),
                         ProgramImage(kSliderBackground));
    // The part above the thumb shows the plain channel, the rest the filled one.
    slider_->SwapChannelBitmaps();
    CEnvironment stored_settings;  // only this value is read, the process's settings stay as they are
    stored_settings.Load(config_path_);
    const int stored = stored_settings.*design_.setting;
    // This already reaches the default mixer, as SetMixer can only be called on a finished object.
    apply(stored);
    // Position 0 is the top, so the value is mirrored: a stored 50000 gives position 15535, and
    // Volume() turns that back into 50000.
    slider_->SetPos(kFullScale - stored);
}

int CVolumeDlg::Volume() const { return slider_->GetRangeMax() - slider_->GetPos(); }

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

bool CVolumeDlg::event(QEvent* e)
{
    // Every platform window message ends here, also one that is not a position change; the base
    // class sees only the other events.
    if (e->type() != platform::window_message::type()) return CMyBkDialog::event(e);
    if (static_cast<platform::window_message*>(e)->message() == XBitmapSlider::kPositionChanged) OnVolumeChanged();
    return true;
}

void CVolumeDlg::showEvent(QShowEvent* event)
{
    CMyBkDialog::showEvent(event);
    slider_->setFocus();
    if (design_.store_on_show) store_and_tell();
}

void CVolumeDlg::hideEvent(QHideEvent* event)
{
    CMyBkDialog::hideEvent(event);
    store_and_tell();
}

// Escape closes the pop-up as a press outside it does; Enter does nothing.
void CVolumeDlg::keyPressEvent(QKeyEvent* event)
{
    // reject() is empty in this class, so the pop-up is hidden directly, and hideEvent then stores
    // the volume.
    if (event->key() == Qt::Key_Escape) hide();
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) return;
    CMyBkDialog::keyPressEvent(event);
}
