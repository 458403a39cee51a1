// Installer: the setup program. It installs the product from the signed payload "data.idt" (or a plain
// "install.xml") beside it. "--system" installs for every user: it asks for root through pkexec.

#include "installer/DisplayTexts.h"
#include "installer/ui/CIInstallerApp.h"

#include "desktop/foundation/UserLanguage.h"
#include "installer/model/SetupLock.h"

#include "platform/display.h"
#include "platform/folders.h"
#include "platform/qt/display_opens.h"
#include "service/foundation/file_version.h"
#include "service/foundation/program_arguments.h"

#include <QApplication>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

ORVANTEL_FILE_VERSION_MARKER;

namespace {

constexpr const char* kSystemOption = "--system";

constexpr const char* kUsage =
    "usage: Installer [--system]\n"
    "The setup wizard: installs the product from the signed payload data.idt (or a plain install.xml)\n"
    "beside the program.\n"
    "  --system    install for every user of the machine (asks for root through pkexec)\n"
    "  -h, --help  this text\n"
    "  --version   the program's version\n";

// -h, --help and --version are answered, and any other argument but --system refused, before a
// window is made. Returns the exit status when the program is to end now, -1 when it is to start.
int AnsweredArguments(int argc, char** argv)
{
    if (argc < 2) return -1;
    const std::string argument = argv[1];
    if (argc == 2 && argument == kSystemOption) return -1;
    if (argc == 2 && quorvex::AnswerHelpOrVersion(argument, "Installer", kUsage)) return 0;
    const std::string unknown = argument == kSystemOption ? argv[2] : argument;
    std::cerr << "Installer: unknown argument " << unknown << " (see --help)\n";
    return quorvex::kBadArguments;
}

// Starts this program again as root through pkexec, which clears the environment (the display goes
// along) and starts in root's folder with root's PATH: the program is named by its absolute path.
int RunAsRoot()
{
    std::error_code error;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe", error).string();
    if (error) {
        std::cerr << "Installer: cannot find the running program: " << error.message() << std::endl;
        return 1;
    }
    std::vector<std::string> args{"pkexec", "/usr/bin/env"};
    for (const char* name : {"DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"})
        if (const char* value = std::getenv(name)) args.push_back(std::string(name) + "=" + value);
    args.push_back(self);
    args.push_back(kSystemOption);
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
    const int answered = AnsweredArguments(argc, argv);
    if (answered >= 0) return answered;
    if (!platform::has_display()) {
        std::cerr << platform::no_display_text("Installer") << std::endl;
        return 1;
    }
    // Qt would wait on a display that does not answer for as long as whoever listens there likes, and
    // show the setup's windows on another user's.
    LoadBuiltInTexts();
    uid_t server = 0;
    const platform::display_answer display = platform::display_opens(&server);
    if (display == platform::display_answer::silent || display == platform::display_answer::foreign) {
        std::cerr << "Installer: " << DisplayRefusal("Setup", display, server) << std::endl;
        return 1;
    }
    const bool systemWide = argc == 2 && std::strcmp(argv[1], kSystemOption) == 0;
    if (systemWide && ::geteuid() != 0) return RunAsRoot();
    std::unique_ptr<QApplication> started;
    const std::string stalled = DisplayStalled("Setup");
    platform::start_display_bounded([&] { started = std::make_unique<QApplication>(argc, argv); },
                                    [&] {
                                        std::cerr << "Installer: " << stalled << std::endl;
                                        ::_exit(1);
                                    });
    // Without --system: this user's folders, and the locks of the folders setups share.
    const SystemFolders folders = SystemFolders::FromEnvironment(systemWide);
    CIInstallerApp installer(folders, SetupLock::PathsFor(folders));
    // The language as the desktop chooses it: from the locale name asked for, which need not be a
    // locale this machine has.
    installer.InitInstance(platform::program_dir(), UserLocaleName([](const char* name) { return std::getenv(name); }));
    return 0;
}
