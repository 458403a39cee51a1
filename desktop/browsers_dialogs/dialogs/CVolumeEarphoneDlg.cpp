/*
 * Fills in CVolumeDlg's design for playback: one slider value goes to two mixer kinds, and the
 * false flag leaves storing to the hide alone.
 */
#include "desktop/browsers_dialogs/dialogs/CVolumeEarphoneDlg.h"

#include "desktop/foundation/Environment.h"

namespace {

constexpr int kSliderId = 17892;
constexpr unsigned kSpeakers = 0, kWaveOut = 1;
constexpr intptr_t kEarphone = 1;
const QColor kGround(241, 241, 241);

}  // namespace

CVolumeEarphoneDlg::CVolumeEarphoneDlg(const std::string& config_path, QWidget* parent)
    : CVolumeDlg({kTemplate, kSliderId, {kSpeakers, kWaveOut}, kEarphone, false, &CEnvironment::Volume, kGround},
                 config_path, parent)
{
}
