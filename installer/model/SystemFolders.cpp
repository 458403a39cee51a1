/*
 * Works out the folders an install writes to, as one plain set of paths that the other code reads.
 * FromEnvironment picks either the machine's fixed places or the user's, where the XDG variables
 * go before the usual folders below HOME. Below puts the same set under one root instead.
 */
#include "installer/model/SystemFolders.h"

#include "installer/model/RegistryStore.h"

#include <cstdlib>
#include <unistd.h>

namespace {

std::string Env(const char* name)
{
    // An unset variable gives a null pointer, which a std::string must not be built from. Unset
    // and empty look alike to the callers, so both lead to the defaults.
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace

SystemFolders SystemFolders::FromEnvironment(bool systemWide)
{
    SystemFolders f;
    const std::string home = Env("HOME");
    const std::string data = Env("XDG_DATA_HOME").empty() ? home + "/.local/share" : Env("XDG_DATA_HOME");
    const std::string config = Env("XDG_CONFIG_HOME").empty() ? home + "/.config" : Env("XDG_CONFIG_HOME");
    f.desktop = Env("XDG_DESKTOP_DIR").empty() ? home + "/Desktop" : Env("XDG_DESKTOP_DIR");
    f.systemWide = systemWide;
    // This folder exists only where systemd is the running init system.
    f.runSystemctl = ::access("/run/systemd/system", F_OK) == 0;
    if (f.systemWide) {
        f.windows = "/var/lib/Orvantel";
        f.system = "/usr/local/lib";
        f.programFiles = "/opt";
        f.programs = "/usr/local/share/applications";
        f.registry = std::getenv("ORVANTEL_REGISTRY_DIR") ? RegistryStore::DefaultFolder() : "/var/lib/Orvantel/registry";
        f.units = "/etc/systemd/system";
        f.mimeApps = "/etc/xdg/mimeapps.list";
    } else {
        f.windows = data + "/Orvantel";
        f.system = home + "/.local/lib";
        f.programFiles = home + "/.local/opt";
        f.programs = data + "/applications";
        f.registry = RegistryStore::DefaultFolder();
        f.units = config + "/systemd/user";
        f.mimeApps = config + "/mimeapps.list";
    }
    return f;
}

SystemFolders SystemFolders::Below(const std::string& root)
{
    // systemWide and runSystemctl keep their default of false, so no unit change made with these
    // folders reaches the real systemd.
    SystemFolders f;
    f.windows = root + "/state/Orvantel";
    f.system = root + "/lib";
    f.programFiles = root + "/opt";
    f.desktop = root + "/Desktop";
    f.programs = root + "/applications";
    f.registry = root + "/registry";
    f.units = root + "/units";
    f.mimeApps = root + "/config/mimeapps.list";
    return f;
}
