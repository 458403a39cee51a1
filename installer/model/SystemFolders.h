#pragma once
// The machine's folders a setup writes: the user's from the environment, or the machine's (see
// PathMacros.h for the macros that stand for them).

#include <string>

struct SystemFolders {
    std::string windows;
    std::string system;
    std::string programFiles;
    std::string desktop;
    std::string programs;
    std::string registry;  // the registry store's folder
    std::string units;     // where the service units go
    std::string mimeApps;  // the "mimeapps.list" that names default handlers
    bool systemWide = false;
    bool runSystemctl = false;  // tell systemd about unit changes (not for trial roots)

    // The folders of this user from the environment, or the machine's when systemWide.
    static SystemFolders FromEnvironment(bool systemWide = false);
    // Every folder below root, as a per-user install would have them: for tests and trial runs.
    static SystemFolders Below(const std::string& root);
};
