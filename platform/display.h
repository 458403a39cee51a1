#pragma once
// Whether a windowed program can show itself here, and what it says when it cannot: said before Qt
// starts, since Qt aborts the process without a display.

#include <cstdlib>
#include <string>

namespace platform {

// A display server, or a Qt platform named outright (offscreen, ...).
inline bool has_display()
{
    return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr ||
           std::getenv("QT_QPA_PLATFORM") != nullptr;
}

inline std::string no_display_text(const std::string& program)
{
    return program + " needs a graphical desktop: no DISPLAY or WAYLAND_DISPLAY is set. Run it on a desktop, "
                     "under xvfb-run, or with QT_QPA_PLATFORM=offscreen.";
}

}  // namespace platform
