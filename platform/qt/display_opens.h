#pragma once
// Whether a Qt program can open the display it would use, asked before its QApplication is made: Qt
// ends the process when it cannot open one, and a program that can do without windows goes on without.

#include <chrono>
#include <functional>
#include <sys/types.h>

namespace platform {

enum class display_answer {
    opens,
    fails,    // none named, or one that refuses
    silent,   // no answer within display_answer_bound
    foreign,  // served by another user, who could keep the windows waiting or show them what it likes
};

// An X server answers its socket at once; anyone can listen at an abstract socket's name and never
// answer, so a display that takes longer is taken for none.
constexpr std::chrono::milliseconds display_answer_bound{2000};
// Qt's own start on a display that answered: its connection, the extensions and the screens.
constexpr std::chrono::milliseconds display_start_bound{10000};

// A platform that QT_QPA_PLATFORM names (offscreen, wayland, ...) is taken as named, but X's is tried; so
// is the Wayland display WAYLAND_DISPLAY names. Else the X display DISPLAY names (not empty) is tried:
// a local one is used only when this user or root serves it (for root, also the user who asked for
// root through pkexec or sudo), and is opened in a child process given display_answer_bound; server
// is then the user who serves it. A display reached over TCP is only opened.
display_answer display_opens(uid_t* server = nullptr);

// Runs start (the making of the program's QApplication) and returns once it did. A display can answer
// the check and keep Qt's own connection waiting: when start has not returned within
// display_start_bound, given_up runs on another thread, and must end or replace the process.
void start_display_bounded(const std::function<void()>& start, const std::function<void()>& given_up);

// Starts this program again with the same arguments and no display named, so that it asks on the
// terminal; the process's threads end with it. Returns only when it cannot be started.
void restart_without_display(char** argv);

}  // namespace platform
