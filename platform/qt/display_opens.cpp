#include "platform/qt/display_opens.h"

#include <cstdlib>
#include <string>
#include <xcb/xcb.h>

namespace {

std::string Variable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

bool XDisplayOpens(const std::string& name)
{
    if (name.empty()) return false;
    xcb_connection_t* connection = xcb_connect(name.c_str(), nullptr);
    const bool opened = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return opened;
}

}  // namespace

bool platform::display_opens()
{
    const std::string named = Variable("QT_QPA_PLATFORM");
    if (!named.empty() && named.rfind("xcb", 0) != 0) return true;
    if (named.empty() && !Variable("WAYLAND_DISPLAY").empty()) return true;
    return XDisplayOpens(Variable("DISPLAY"));
}
