/*
 * These functions keep no state of their own: the caller holds the state number, the seconds and
 * the two limits. A state number indexes one table for its look, and StateWords prepares the texts
 * that DrawStateLamp tries in turn. ParseRemindTime fills the limits that OvertimeOf and
 * FirstSecondOver compare with the clock.
 */
#include "desktop/shell/frame/StateDisplay.h"

#include <QFileInfo>
#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QObject>
#include <QPainter>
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
// Pairs of old and new state, and the direction counts: 4 to 17 and 17 to 4 are both listed, but
// 16 to 15 has no way back.
constexpr std::array<std::pair<int, int>, 10> kContinuing = {
    {{4, 8}, {8, 4}, {8, 11}, {11, 8}, {11, 12}, {12, 8}, {8, 7}, {17, 4}, {4, 17}, {16, 15}}};
constexpr const char* kAlertFile = "ProcessOvertimeAlert.wav";
constexpr const char* kRemindSeparator = "#.#";
// Nine digits stay below the limit of a 32-bit int, so std::stoi cannot overflow and throw.
constexpr size_t kMaxDigits = 9;

// The position is the state number, two to a row: the third row holds states 4 and 5. Inserting or
// reordering entries would shift the look of the states after them.
constexpr std::array<StateLook, 18> kLooks = {{
    {"lamp_等待状态.bmp", "STATE_NOLOGIN", false, false},    {"lamp_等待状态.bmp", "STATE_WAITING", false, false},
    {"lamp_来电振铃.bmp", "STATE_RINGING", false, true},     {"lamp_小休状态.bmp", "STATE_PARKING", true, false},
    {"lamp_通话时长.bmp", "STATE_TALKING", true, true},      {"lamp_通话时长.bmp", "STATE_TALKING", true, true},
    {"lamp_处理时长.bmp", "STATE_PROCESS", true, false},     {"lamp_处理时长.bmp", "STATE_PROCESS", true, false},
    {"lamp_保持时长.bmp", "STATE_HOLDING", true, true},      {"lamp_保持时长.bmp", "STATE_HELD", true, true},
    {"lamp_拨号中.bmp", "STATE_DIALING", true, true},        {"lamp_拨号中.bmp", "STATE_DIALING", true, true},
    {"lamp_通话时长.bmp", "STATE_TALKING", true, true},      {"lamp_拨号中.bmp", "STATE_DIALING", false, true},
    {"lamp_拨号中.bmp", "STATE_DIALING", false, true},       {"lamp_会议时长.bmp", "STATE_CONFERENCE", true, true},
    {"lamp_会议时长.bmp", "STATE_CONFERENCE", true, true},   {"lamp_通话时长.bmp", "STATE_IVR", true, true},
}};

// The skin's lamps are 77 by 20 pixels: the light on the left, the room for the words from x 20 on.
const QSize kLampSize(77, 20);
// Kept as fractions so that the room grows with the picture: a lamp 154 pixels wide has its words
// between about 40 and 148.
constexpr double kWordsLeft = 20.0 / 77, kWordsRight = 74.0 / 77;
constexpr int kLeastPixels = 9;
const QColor kWordsColour(Qt::white);  // on the tool bar's dark band

// ARGB32 is not premultiplied, so the colours can be replaced while the alpha stays as it was, and
// the lamp's soft edges with it.
QImage greyed(QImage image)
{
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int g = qGray(row[x]);
            row[x] = qRgba(g, g, g, qAlpha(row[x]));
        }
    }
    return image;
}

// A whole decimal number, optionally negative (-1 stands for none).
bool whole_number(const std::string& s, int& value)
{
    // The sign is not counted: "-1" has one digit, while "-" and an empty text have none and are
    // refused. On refusal the value is left untouched.
    const size_t digits = s.size() - (s.rfind('-', 0) == 0 ? 1 : 0);
    if (digits == 0 || digits > kMaxDigits || s.find_first_not_of("0123456789", s.size() - digits) != std::string::npos)
        return false;
    value = std::stoi(s);
    return true;
}

// A reminder of 0 seconds would sound at the first second of every call: none.
bool set(int limit) { return limit > 0; }

}  // namespace

const StateLook* LookOf(int state)
{
    return state >= 0 && state < static_cast<int>(kLooks.size()) ? &kLooks[static_cast<size_t>(state)] : nullptr;
}

QImage DrawStateLamp(const QImage& lamp, const QStringList& words, const QFont& font, bool grey)
{
    QImage out(lamp.isNull() ? kLampSize : lamp.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    if (!lamp.isNull()) p.drawImage(0, 0, grey ? greyed(lamp) : lamp);
    const int left = lamp.isNull() ? 0 : static_cast<int>(out.width() * kWordsLeft);
    const int right = lamp.isNull() ? out.width() : static_cast<int>(out.width() * kWordsRight);
    const QRect room(left, 0, right - left, out.height());
    // The first words that fit at a readable size; else the last ones, smallest and cut.
    QFont f = font;
    // pixelSize() is -1 for a font set in points; QFontInfo then gives the size really used.
    const int largest = f.pixelSize() > 0 ? f.pixelSize() : QFontInfo(font).pixelSize();
    QString shown;
    for (const QString& w : words) {
        shown = w;
        // Starting at 12, this tries 12, 11 and 10, then ends at 9 without measuring; the test
        // after the loop decides on 9. If that fails too, the next words start again at the
        // largest size.
        for (f.setPixelSize(largest); f.pixelSize() > kLeastPixels; f.setPixelSize(f.pixelSize() - 1))
            if (QFontMetrics(f).horizontalAdvance(w) <= room.width()) break;
        if (QFontMetrics(f).horizontalAdvance(w) <= room.width()) break;
    }
    p.setFont(f);
    p.setPen(grey ? QColor(Qt::lightGray) : kWordsColour);
    // Words that fit come back from elidedText unchanged; only the last choice, still too wide at
    // the smallest size, is cut.
    p.drawText(room, Qt::AlignCenter, QFontMetrics(f).elidedText(shown, Qt::ElideRight, room.width()));
    return out;
}

QStringList StateWords(const QString& name, const QString& reason, const QString& colon)
{
    if (reason.isEmpty()) return {name};
    // Fullest first, because DrawStateLamp takes the first entry that fits.
    return {name + colon + reason, reason};
}

bool ClockContinues(int old_state, int new_state)
{
    return std::find(kContinuing.begin(), kContinuing.end(), std::make_pair(old_state, new_state)) != kContinuing.end();
}

Overtime OvertimeOf(int state, int seconds, int talk_limit, int handle_limit)
{
    // The limit itself is still in time: with 60, second 60 gives None and second 61 gives
    // Talking. Only state 4 counts as talking here, although other states share its name and lamp.
    if (set(talk_limit) && state == kTalking && talk_limit < seconds) return Overtime::Talking;
    if (set(handle_limit) && (state == kForeProcess || state == kBackProcess) && handle_limit < seconds)
        return Overtime::Handling;
    return Overtime::None;
}

bool FirstSecondOver(int seconds, int talk_limit, int handle_limit)
{
    // Equality makes this true for a single second per limit: 60 and 90 give 61 and 91. The state
    // is not looked at, and a caller that skips that second misses the moment.
    return (set(talk_limit) && seconds == talk_limit + 1) || (set(handle_limit) && seconds == handle_limit + 1);
}

void ParseRemindTime(const std::string& text, int& talk_limit, int& handle_limit)
{
    // In "60#.#90" the separator is found at 2, so "60" is the part before it and "90" starts at
    // 5. In "#.#90" the first part is empty and the talking limit keeps its value. Without a
    // separator both do.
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
    // Playing goes on after this function returns, so the effect lives on the heap and deletes
    // itself once it stops. Its owner, as the parent, deletes it if it goes first.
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
