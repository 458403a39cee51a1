#pragma once
// The rules of the state display: the lamp and the name of each agent state, the state clock (when a
// state change keeps the time running, when the agent has talked or worked after a call for too long,
// and the alarm's sound).

#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>

#include <string>

class QFont;
class QObject;

// The clock's unlit and lit segments on its white plate: the skin's disabled grey and its text colour,
// so that the time reads at a glance; red once over time.
inline const QColor kClockOff(0xE6, 0xEA, 0xEF), kClockOn(0x1F, 0x23, 0x28);
inline const QColor kOverOff(0xF0, 0xF0, 0xF0), kOverOn(0xFF, 0x00, 0x00);

// The look of a state 0..17: its lamp picture in the package's folder "CMainFrame", the key of its
// name (section "CMainFrame"), whether the clock runs, whether a call is present.
struct StateLook {
    const char* lamp;
    const char* name_key;
    bool clock;
    bool in_call;
};
// Null for a value outside 0..17.
const StateLook* LookOf(int state);
constexpr int kNoLoginState = 0, kParkingState = 3;

// The lamp with the state's words in it, where the skin's pictures leave room for them (right of the
// light); without a picture, the words alone at the lamp's size. Logged out, the lamp is grey.
// words: what to say, fullest first; the first that fits at a readable size is drawn, in a smaller
// font where needed; when none does, the last is cut with "…" (the lamp's tip says it whole).
QImage DrawStateLamp(const QImage& lamp, const QStringList& words, const QFont& font, bool grey);
// The lamp's words: the state's name with the rest reason after it when there is one, or the
// reason alone where both do not fit.
QStringList StateWords(const QString& name, const QString& reason, const QString& colon);

// True when the change is the same call going on (hold and back, a consultation, the IVR and back):
// the clock keeps its time.
bool ClockContinues(int old_state, int new_state);

enum class Overtime { None, Talking, Handling };
// talk_limit, handle_limit: the reminder times in seconds; -1 (and 0) none.
Overtime OvertimeOf(int state, int seconds, int talk_limit, int handle_limit);
// The first second over a limit, when the balloon shows and the alarm sounds.
bool FirstSecondOver(int seconds, int talk_limit, int handle_limit);

// The reminder text the platform gives at login ("60#.#90": talking, then after-call work, in seconds):
// each number whose part is there and is a whole number replaces its value; anything else keeps it.
void ParseRemindTime(const std::string& text, int& talk_limit, int& handle_limit);

// Plays the program folder's "ProcessOvertimeAlert.wav" once, when the file exists and sound can be
// played here. True when it started.
bool PlayOvertimeAlert(QObject* owner, const std::string& program_dir);
