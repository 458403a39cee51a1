#include "desktop/shell/frame/StateDisplay.h"

#include <QFileInfo>
#include <QObject>
#include <QUrl>
#ifdef ORVANTEL_HAVE_SOUND
#include <QSoundEffect>
#endif

#include <algorithm>
#include <array>
#include <utility>

namespace {

constexpr int kTalking = 4, kForeProcess = 6, kBackProcess = 7;
constexpr std::array<std::pair<int, int>, 10> kContinuing = {
    {{4, 8}, {8, 4}, {8, 11}, {11, 8}, {11, 12}, {12, 8}, {8, 7}, {17, 4}, {4, 17}, {16, 15}}};
constexpr const char* kAlertFile = "ProcessOvertimeAlert.wav";

// A reminder of 0 seconds would sound at the first second of every call: none.
bool set(int limit) { return limit > 0; }

}  // namespace

bool ClockContinues(int old_state, int new_state)
{
    return std::find(kContinuing.begin(), kContinuing.end(), std::make_pair(old_state, new_state)) != kContinuing.end();
}

Overtime OvertimeOf(int state, int seconds, int talk_limit, int handle_limit)
{
    if (set(talk_limit) && state == kTalking && talk_limit < seconds) return Overtime::Talking;
    if (set(handle_limit) && (state == kForeProcess || state == kBackProcess) && handle_limit < seconds)
        return Overtime::Handling;
    return Overtime::None;
}

bool FirstSecondOver(int seconds, int talk_limit, int handle_limit)
{
    return (set(talk_limit) && seconds == talk_limit + 1) || (set(handle_limit) && seconds == handle_limit + 1);
}

bool PlayOvertimeAlert(QObject* owner, const std::string& program_dir)
{
    const QString path = QString::fromStdString(program_dir) + "/" + kAlertFile;
    if (!QFileInfo(path).isReadable()) return false;
#ifdef ORVANTEL_HAVE_SOUND
    auto* sound = new QSoundEffect(owner);
    QObject::connect(sound, &QSoundEffect::playingChanged, sound, [sound] {
        if (!sound->isPlaying()) sound->deleteLater();
    });
    sound->setSource(QUrl::fromLocalFile(path));
    sound->play();
    return true;
#else
    (void)owner;
    return false;
#endif
}
