// Installer: the setup program. It installs the product from the signed payload "data.idt" (or a plain
// "install.xml") beside it. "--system" installs for every user: it asks for root through pkexec.

#include "installer/ui/CIInstallerApp.h"

#include "platform/folders.h"

#include <QApplication>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Starts this program again as root through pkexec, which clears the environment: the display goes along.
int RunAsRoot(const char* self)
{
    std::vector<std::string> args{"pkexec", "/usr/bin/env"};
    for (const char* name : {"DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"})
        if (const char* value = std::getenv(name)) args.push_back(std::string(name) + "=" + value);
    args.push_back(self);
    args.push_back("--system");
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    ::execvp("pkexec", argv.data());
    std::cerr << "Installer: pkexec cannot be started: " << std::strerror(errno) << std::endl;
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    const bool systemWide = argc > 1 && std::strcmp(argv[1], "--system") == 0;
    if (systemWide && ::geteuid() != 0) return RunAsRoot(argv[0]);
    const char* locale = std::setlocale(LC_ALL, "");
    const std::string localeName = locale ? locale : "";
    QApplication app(argc, argv);
    CIInstallerApp installer(SystemFolders::FromEnvironment(systemWide));  // without --system: this user's folders
    installer.InitInstance(platform::program_dir(), localeName);
    return 0;
}
