#pragma once
// Whether a Qt program can open the display it would use, asked before its QApplication is made: Qt
// ends the process when it cannot open one, and a program that can do without windows goes on without.

namespace platform {

// A platform that QT_QPA_PLATFORM names (offscreen, wayland, ...) is taken as named, but X's is tried; so
// is the Wayland display WAYLAND_DISPLAY names. Else the X display DISPLAY names (not empty) is tried.
bool display_opens();

}  // namespace platform
