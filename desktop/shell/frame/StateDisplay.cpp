#include "desktop/shell/frame/StateDisplay.h"

#include <QFileInfo>
#include <QObject>
#include <QUrl>
#ifdef ORVANTEL_HAVE_SOUND
#include <QSoundEffect>
#endif

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <utility>

namespace {

constexpr int kTalking = 4, kForeProcess = 6, kBackProcess = 7;
constexpr std::array<std::pair<int, int>, 10> kContinuing = {
    {{4, 8}, {8, 4}, {8, 11}, {11, 8}, {11, 12}, {12, 8}, {8, 7}, {17, 4}, {4, 17}, {16, 15}}};
constexpr const char* kAlertFile = "ProcessOvertimeAlert.wav";
constexpr const char* kRemindSeparator = "#.#";
constexpr size_t kMaxDigits = 9;

// A whole decimal number, optionally negative (-1 stands for none).
bool whole_number(const std::string& s, int& value)
{
    const size_t digits = s.size() - (s.rfind('-', 0) == 0 ? 1 : 0);
    if (digits == 0 || digits > kMaxDigits || s.find_first_not_of("0123456789", s.size() - digits) != std::string::npos)
        return false;
    value = std::stoi(s);
    return true;
}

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

void ParseRemindTime(const std::string& text, int& talk_limit, int& handle_limit)
{
    const size_t at = text.find(kRemindSeparator);
    if (at == std::string::npos) return;
    whole_number(text.substr(0, at), talk_limit);
    whole_number(text.substr(at + std::strlen(kRemindSeparator)), handle_limit);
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
