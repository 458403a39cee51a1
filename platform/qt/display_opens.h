#pragma once
// Whether a Qt program can open the display it would use, asked before its QApplication is made: Qt
// ends the process when it cannot open one, and a program that can do without windows goes on without.

#include <chrono>

namespace platform {

enum class display_answer {
    opens,
    fails,   // none named, or one that refuses
    silent,  // no answer within display_answer_bound
};

// An X server answers its socket at once; anyone can listen at an abstract socket's name and never
// answer, so a display that takes longer is taken for none.
constexpr std::chrono::milliseconds display_answer_bound{2000};

// A platform that QT_QPA_PLATFORM names (offscreen, wayland, ...) is taken as named, but X's is tried; so
// is the Wayland display WAYLAND_DISPLAY names. Else the X display DISPLAY names (not empty) is tried,
// in a child process that is given display_answer_bound to open it.
display_answer display_opens();

}  // namespace platform
