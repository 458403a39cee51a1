/*
 * Fills in CVolumeDlg's design for the microphone: the true flag makes each showing set, store and
 * report the value too, not only each hiding.
 */
#include "desktop/browsers_dialogs/dialogs/CVolumeMicDlg.h"

#include "desktop/foundation/Environment.h"

namespace {

constexpr int kSliderId = 17893;
constexpr unsigned kEveryMicrophone = 5;
constexpr intptr_t kMicrophone = 2;
const QColor kGround(241, 247, 253);

}  // namespace

CVolumeMicDlg::CVolumeMicDlg(const std::string& config_path, QWidget* parent)
    : CVolumeDlg({kTemplate, kSliderId, {kEveryMicrophone}, kMicrophone, true, &CEnvironment::Micphone, kGround},
                 config_path, parent)
{
}
