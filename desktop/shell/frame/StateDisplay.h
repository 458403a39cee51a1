#pragma once
// The rules of the state clock: when a state change keeps the time running, when the agent has talked
// or worked after a call for too long, and the alarm's sound.

#include <QColor>

#include <string>

class QObject;

// The clock's unlit and lit segments on its white plate: the skin's disabled grey and its text colour,
// so that the time reads at a glance; red once over time.
inline const QColor kClockOff(0xE6, 0xEA, 0xEF), kClockOn(0x1F, 0x23, 0x28);
inline const QColor kOverOff(0xF0, 0xF0, 0xF0), kOverOn(0xFF, 0x00, 0x00);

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
